#!/usr/bin/perl
# mksgi.pl - makes the library's SGI images from their text source.
#
#   perl mksgi.pl SOURCE OUTDIR
#
# SOURCE holds palette lines "palette C R G B A" (one character, four
# numbers 0-255) and pictures:
#     image NAME SCALE
#     <rows of palette characters, all of one width, top row first>
#     end
# Each picture is written to OUTDIR/NAME.sgi (NAME may hold a folder) as a
# run-length encoded RGBA SGI image, every character SCALE x SCALE pixels.
# "#" starts a comment line outside pictures.
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Path qw(make_path);

die "usage: mksgi.pl SOURCE OUTDIR\n" unless @ARGV == 2;
my ($src, $outdir) = @ARGV;
open(my $in, '<', $src) or die "mksgi.pl: cannot read $src: $!\n";
my %pal;
my $n = 0;
while (my $l = <$in>) {
    $n++;
    chomp $l;
    $l =~ s/\r$//;
    next if $l =~ /^\s*(#.*)?$/;
    if ($l =~ /^palette (\S) (\d+) (\d+) (\d+) (\d+)\s*$/) {
        $pal{$1} = [ $2, $3, $4, $5 ];
        next;
    }
    if ($l =~ /^image (\S+) (\d+)\s*$/) {
        my ($name, $scale) = ($1, $2);
        my @rows;
        while (my $r = <$in>) {
            $n++;
            chomp $r;
            $r =~ s/\r$//;
            last if $r eq 'end';
            push @rows, $r;
        }
        die "mksgi.pl: $src: image $name has no rows\n" unless @rows;
        my $w = length $rows[0];
        for my $i (0 .. $#rows) {
            die "mksgi.pl: $src: image $name: row " . ($i + 1) . " is not $w wide\n" if length $rows[$i] != $w;
            for my $c (split //, $rows[$i]) {
                die "mksgi.pl: $src: image $name: character '$c' not in the palette\n" unless $pal{$c};
            }
        }
        write_sgi("$outdir/$name.sgi", \@rows, $scale);
        next;
    }
    die "mksgi.pl: $src:$n: cannot read '$l'\n";
}
close $in;
exit 0;

# One channel row, run-length encoded: runs of equal bytes as (count, byte),
# other bytes as (0x80 | count, bytes...), a zero byte at the end.
sub rle {
    my (@b) = @_;
    my $out = '';
    my $i = 0;
    while ($i < @b) {
        my $j = $i;
        $j++ while $j < @b && $b[$j] == $b[$i] && $j - $i < 127;
        if ($j - $i >= 3 || $j == @b) {
            $out .= pack('C2', $j - $i, $b[$i]);
            $i = $j;
            next;
        }
        # literal run up to the next run of three equal bytes
        my $k = $i;
        while ($k < @b && $k - $i < 127) {
            last if $k + 2 < @b && $b[$k] == $b[ $k + 1 ] && $b[$k] == $b[ $k + 2 ];
            $k++;
        }
        $out .= pack('C', 0x80 | ($k - $i)) . pack('C*', @b[ $i .. $k - 1 ]);
        $i = $k;
    }
    return $out . "\0";
}

sub write_sgi {
    my ($path, $rows, $scale) = @_;
    my $w = length($rows->[0]) * $scale;
    my $h = @$rows * $scale;
    my $z = 4;
    my $head = pack('n C C n n n n N N N', 474, 1, 1, 3, $w, $h, $z, 0, 255, 0);
    $head .= pack('a80', 'dudi');
    $head .= pack('N', 0);
    $head .= "\0" x (512 - length $head);
    my (@off, @len);
    my $data = '';
    my $base = 512 + 2 * 4 * $h * $z;
    # rows in the file run from the bottom of the picture up
    for my $c (0 .. $z - 1) {
        for my $y (0 .. $h - 1) {
            my $src = $rows->[ @$rows - 1 - int($y / $scale) ];
            my @bytes = map { ($pal{$_}[$c]) x $scale } split //, $src;
            my $enc = rle(@bytes);
            $off[ $c * $h + $y ] = $base + length $data;
            $len[ $c * $h + $y ] = length $enc;
            $data .= $enc;
        }
    }
    make_path(dirname($path));
    open(my $out, '>', $path) or die "mksgi.pl: cannot write $path: $!\n";
    binmode $out;
    print $out $head, pack('N*', @off), pack('N*', @len), $data;
    close $out or die "mksgi.pl: cannot write $path: $!\n";
}
