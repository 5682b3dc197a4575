# The SGI images made from icons/images.txt decode, as the desk's reader
# decodes them, back to the pictures of the source.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $out = tempdir(CLEANUP => 1);
system($^X, "$lib/icons/mksgi.pl", "$lib/icons/images.txt", $out);
is($? >> 8, 0, 'mksgi.pl runs');

# Reads the source again: palette and pictures.
my (%pal, @images);
open(my $in, '<', "$lib/icons/images.txt") or die $!;
while (my $l = <$in>) {
    chomp $l;
    $pal{$1} = [ $2, $3, $4, $5 ] if $l =~ /^palette (\S) (\d+) (\d+) (\d+) (\d+)/;
    if ($l =~ /^image (\S+) (\d+)/) {
        my %img = (name => $1, scale => $2, rows => []);
        while (my $r = <$in>) { chomp $r; last if $r eq 'end'; push @{ $img{rows} }, $r; }
        push @images, \%img;
    }
}
close $in;

# Decoder following the reader of the program: 512-byte header, offset and
# length tables, run-length rows, bottom row first.
sub decode {
    my ($path) = @_;
    open(my $f, '<', $path) or return "cannot open";
    binmode $f;
    local $/;
    my $d = <$f>;
    close $f;
    return 'short header' if length $d < 512;
    my ($magic, $storage, $bpc, $dim, $w, $h, $z) = unpack('n C C n n n n', $d);
    return "magic $magic" if $magic != 474;
    return "storage $storage" if $storage != 1;
    return "bpc $bpc" if $bpc != 1;
    return "dim $dim z $z" if $dim != 3 || ($z != 3 && $z != 4);
    my @off = unpack('N*', substr($d, 512, 4 * $h * $z));
    my @len = unpack('N*', substr($d, 512 + 4 * $h * $z, 4 * $h * $z));
    my @px;
    for my $y (0 .. $h - 1) {
        for my $c (0 .. $z - 1) {
            my $row = substr($d, $off[ $c * $h + $y ], $len[ $c * $h + $y ]);
            return 'row too long' if length $row > 4096;
            my @b = unpack('C*', $row);
            my $x = 0;
            my $i = 0;
            while (1) {
                return "row $y channel $c: no end" if $i >= @b;
                my $ctl = $b[ $i++ ];
                my $n = $ctl & 127;
                last if $n == 0;
                if ($ctl & 128) { for (1 .. $n) { $px[$y][ $x++ ][$c] = $b[ $i++ ]; } }
                else { my $v = $b[ $i++ ]; for (1 .. $n) { $px[$y][ $x++ ][$c] = $v; } }
                return "row $y channel $c: too many pixels" if $x > $w;
            }
            return "row $y channel $c: $x pixels, not $w" if $x != $w;
        }
    }
    return { w => $w, h => $h, px => \@px };
}

for my $img (@images) {
    my $r = decode("$out/$img->{name}.sgi");
    ok(ref $r, "$img->{name}: decodes") or do { diag($r); next; };
    my $s = $img->{scale};
    my @rows = @{ $img->{rows} };
    is($r->{w}, length($rows[0]) * $s, "$img->{name}: width");
    is($r->{h}, @rows * $s, "$img->{name}: height");
    my $bad = '';
    for my $y (0 .. $r->{h} - 1) {
        my $src = $rows[ @rows - 1 - int($y / $s) ];
        for my $x (0 .. $r->{w} - 1) {
            my $want = join(',', @{ $pal{ substr($src, int($x / $s), 1) } });
            my $got = join(',', @{ $r->{px}[$y][$x] });
            if ($want ne $got) { $bad = "pixel $x,$y is $got, not $want"; last; }
        }
        last if $bad;
    }
    is($bad, '', "$img->{name}: pixels as drawn (bottom row first)");
}

# Every operator's icon exists.
my @ops = map { (split m{/\d{4}\.}, $_)[-1] } grep { -f && !/_SEPARATOR_$/i } glob("$lib/menu/*/* $lib/extras/*/*");
ok(@ops >= 12, 'operators found');
for my $op (@ops) {
    ok(-f "$out/icons/$op.sgi", "icon of $op");
}
ok(-f "$out/images/wallpaper.sgi", 'wallpaper');

# A picture with a character outside the palette is refused.
open(my $b, '>', "$out/bad.txt") or die;
print $b "palette . 0 0 0 0\nimage x 1\n.z\nend\n";
close $b;
system("$^X $lib/icons/mksgi.pl $out/bad.txt $out 2>/dev/null");
isnt($? >> 8, 0, 'unknown palette character refused');

done_testing();
