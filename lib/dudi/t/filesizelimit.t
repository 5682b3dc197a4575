# The tools under a file-size limit (ulimit -f) smaller than what they
# write: each write fails with its reason and the tool ends with its own
# exit code, never by a signal; what was there before stays whole.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(slurp spew names);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $w = tempdir(CLEANUP => 1);
$ENV{BRND_LIB} = $lib;
$ENV{BRND_WORKDIR} = $w;
$ENV{BRND_RENOPTS} = "$w/render_options";
delete $ENV{BRND_KILLFILE};


# Files may grow to 8 KB.
my $limit = 8 * 1024;
my $tooLarge = do { local $! = 27; "$!" };    # EFBIG

# Runs the command under the limit with standard output and error captured
# (a pipe, which the limit does not touch): the output, the exit code and
# the signal that ended it.
sub limited {
    my (@cmd) = @_;
    my $quoted = join ' ', map { "'" . s/'/'\\''/gr . "'" } @cmd;
    my $out = `bash -c 'ulimit -f 8 && exec "\$@"' limited $quoted 2>&1`;
    return ($out, $? >> 8, $? & 127);
}

spew("$w/render_options", "setenv BRND_SHADER_TYPE \"surface\"\r\n");
spew("$w/codegenfile", "EndArginfo\n");

# ---- outfling: a shader source within the limit is written; its compiled
# form, twice as long, is not, and the old compiled shader stays whole
my $source = "surface marble() {\nfloat x = 0;\n" . ("x=x+1;\n" x 1000) . "}\n";
cmp_ok(length $source, '<', $limit, 'the source fits');
spew("$w/marble", $source);
my $out = "$w/out";
mkdir $out, 0700;
spew("$out/a.dso", 'old compiled');
my ($text, $code, $signal) = limited($^X, "$lib/bin/outfling", 'marble', "$out/a.dsl", "$out/a.dso", '-', '-', '-');
is($signal, 0, 'outfling: no signal');
is($code, 1, 'outfling: a destination failed') or diag($text);
like($text, qr{^outfling: cannot write compiled shader \Q$out/a.dso: $out/a.dso: $tooLarge\E$}m, 'outfling: the reason');
is(slurp("$out/a.dsl"), $source, 'the source is written');
is(slurp("$out/a.dso"), 'old compiled', 'the old compiled shader is whole');
is_deeply([ names($out) ], [ 'a.dsl', 'a.dso' ], 'no temporary file is left');

# ---- outfling: a shader source it cannot copy for itself (its copy would
# pass the limit, or its temporary folder's disk is full) is named with the
# system's reason; nothing is exported and no copy is left
my $tmp = tempdir(CLEANUP => 1);
my $bigSource = "surface marble() {\nfloat x = 0;\n" . ("x=x+1;\n" x 2000) . "}\n";
cmp_ok(length $bigSource, '>', $limit, 'the source does not fit');
spew("$w/marble", $bigSource);
# Runs outfling with TMPDIR at $dir, under the limit or not.
sub outfling_into {
    my ($dir, $underLimit) = @_;
    local $ENV{TMPDIR} = $dir;
    my @cmd = ($^X, "$lib/bin/outfling", 'marble', "$out/b.dsl", '-', '-', '-', '-');
    return limited(@cmd) if $underLimit;
    my $quoted = join ' ', map { "'" . s/'/'\\''/gr . "'" } @cmd;
    my $text = `$quoted 2>&1`;
    return ($text, $? >> 8, $? & 127);
}
my @snapCases = ([ 'past the file-size limit', $tmp, 1, $tooLarge ]);
# A full disk needs a small file system of its own, which needs the right
# to mount one.
my $full = tempdir(CLEANUP => 1);
my $mounted = system("mount -t tmpfs -o size=16k brndtest '$full' 2>/dev/null") == 0;
if ($mounted) {
    spew("$full/fill", 'x' x (64 * 1024));    # as much as fits
    push @snapCases, [ 'a full disk', $full, 0, do { local $! = 28; "$!" } ];    # ENOSPC
}
for my $c (@snapCases) {
    my ($what, $dir, $underLimit, $reason) = @$c;
    my @before = names($dir);
    my ($text, $code, $signal) = outfling_into($dir, $underLimit);
    is($signal, 0, "outfling, $what: no signal");
    is($code, 1, "outfling, $what: it failed") or diag($text);
    like($text, qr{^outfling: cannot copy \Q$w/marble\E to \Q$dir\E/dudi\w+/in0: \Q$reason\E$}m, "outfling, $what: the file and the reason");
    unlike($text, qr{no shader source}, "outfling, $what: no guess");
    ok(!-e "$out/b.dsl", "outfling, $what: nothing exported");
    is_deeply([ names($dir) ], \@before, "outfling, $what: no copy left");
}
diag('a full disk is not tried: mounting a small tmpfs is not permitted here') unless $mounted;
system('umount', $full) if $mounted;

# ---- the tools the program runs through the wrapper, writing a file of
# the work directory, or their standard output into one
my $big = 'x' x (2 * $limit);
spew("$w/large.def", "# a box definition\n$big\n");
(my $code2 = slurp("$FindBin::RealBin/data/marble.code")) =~ s{/\* generated \*/}{/* $big */};
spew("$w/large.code", $code2);
my @cases = (
    # what, input, output, program and arguments, exit code, message
    [ 'dorn', '-', "$w/large.out", [ "$lib/bin/dorn", "$w/large.def" ], 1,
        "dorn: cannot write standard output: $tooLarge" ],
    [ 'sluice', "$w/large.code", '-', [ "$lib/bin/sluice", 'marble', "$w/large" ], 2,
        "sluice: cannot write $w/large: $tooLarge" ],
);
for my $c (@cases) {
    my ($what, $in, $to, $prog, $want, $message) = @$c;
    unlink "$w/errors.txt";
    # What the tool writes over holds its last result, which stays whole.
    my $written = $to eq '-' ? $prog->[-1] : $to;
    spew($written, "the last result\n");
    my ($text, $code, $signal) = limited($^X, "$lib/bin/tether.pl", $in, $to, "$w/errors.txt", @$prog);
    is($signal, 0, "$what: no signal");
    is($code, $want, "$what: its exit code") or diag($text);
    is(slurp("$w/errors.txt"), "$message\n", "$what: the reason");
    is(slurp($written), "the last result\n", "$what: the last result stays whole") if $to eq '-';
}

# ---- the tools' writer of work files: under the limit, on a full tmpfs and
# on a full ext2 (which has no fallocate), the old content stays whole and a
# new file is not left
{
    my $old = 'o' x 5000;    # more than a page: a write with no room for the second has written the first
    my $new = 'n' x 16384;
    my @places = ([ 'the file-size limit', "$w/wf-limit", 0 ]);
    mkdir "$w/wf-limit";
    my @mounts;
    for my $kind ('tmpfs', 'ext2') {
        my $dir = "$w/wf-$kind";
        mkdir $dir;
        my $made = $> == 0 && ($kind eq 'tmpfs'
            ? system("mount -t tmpfs -o size=64k brndtest '$dir' 2>/dev/null") == 0
            : system("mkfs.ext2 -q -F -m 0 -b 1024 -N 32 '$dir.img' 256 >/dev/null 2>&1") == 0
              && system("mount -t ext2 -o loop '$dir.img' '$dir' >/dev/null 2>&1") == 0);
        if ($made) {
            push @places, [ "a full $kind", $dir, 1 ];
            push @mounts, $dir;
        } else {
            diag("a full $kind is not tried: mounting it is not permitted here (or mkfs.ext2 is missing)");
        }
    }
    my $noRoom = do { local $! = 28; "$!" };    # ENOSPC
    for my $p (@places) {
        my ($what, $dir, $disk) = @$p;
        spew("$dir/old.txt", $old);
        if ($disk) {
            open(my $fill, '>', "$dir/filler") or die "$dir/filler: $!";
            for (my $n = 1024; $n > 0;) { $n = int($n / 2) unless syswrite($fill, 'f' x $n); }
            close $fill;
        }
        my @before = names($dir);
        for my $name ('old.txt', 'new.txt') {
            my @cmd = ($^X, "-I$lib/bin", '-e', 'require DudiTools; DudiTools::write_file($ARGV[0], $ARGV[1]) and exit 0; print "$!\n"; exit 1',
                       "$dir/$name", $new);
            my ($text, $code, $signal);
            if ($disk) {
                my $quoted = join ' ', map { "'" . s/'/'\\''/gr . "'" } @cmd;
                $text = `$quoted 2>&1`;
                ($code, $signal) = ($? >> 8, $? & 127);
            } else {
                ($text, $code, $signal) = limited(@cmd);
            }
            is($signal, 0, "write_file, $what, $name: no signal");
            is($code, 1, "write_file, $what, $name: it fails");
            is($text, ($disk ? $noRoom : $tooLarge) . "\n", "write_file, $what, $name: the reason");
            is(slurp("$dir/old.txt"), $old, "write_file, $what, $name: the old content stays whole");
            is_deeply([ names($dir) ], \@before, "write_file, $what, $name: nothing new is left");
        }
    }
    system('umount', $_) for @mounts;
}

done_testing();
