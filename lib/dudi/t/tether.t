# The stream wrapper: files and "-" for the three streams, exit codes, no shell.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $tether = "$lib/bin/tether.pl";
my $dir = tempdir(CLEANUP => 1);

sub slurp { my ($p) = @_; open(my $f, '<', $p) or return undef; local $/; my $s = <$f>; close $f; return $s; }
sub spew { my ($p, $s) = @_; open(my $f, '>', $p) or die "$p: $!"; print $f $s; close $f; }
# tether.pl's own messages also go to its standard error; keep them out of
# the test output.
sub run {
    open(my $save, '>&', \*STDERR) or die;
    open(STDERR, '>', '/dev/null');
    system($^X, $tether, @_);
    my $st = $?;
    open(STDERR, '>&', $save);
    return $st & 127 ? -1 : $st >> 8;
}

spew("$dir/in", "line one\nline two\n");

# stdin from a file, stdout and stderr to files
is(run("$dir/in", "$dir/out", "$dir/err", $^X, '-e', 'print <STDIN>; print STDERR "oops\n"; exit 0'), 0, 'exit 0');
is(slurp("$dir/out"), "line one\nline two\n", 'standard input read from the input file, output in the output file');
is(slurp("$dir/err"), "oops\n", 'standard error in the error file');

# "-" means none: no input (end of file at once), output and error dropped
is(run('-', '-', "$dir/err2", $^X, '-e', 'my @l = <STDIN>; print STDERR scalar(@l), "\n"; print "dropped\n"'), 0, '"-" streams');
is(slurp("$dir/err2"), "0\n", '"-" input gives end of file at once');
is(run('-', "$dir/o3", '-', $^X, '-e', 'print "x"; print STDERR "gone"'), 0, '"-" error file');
is(slurp("$dir/o3"), 'x', 'output still written when errors are dropped');

# exit codes pass through
for my $code (0, 1, 3, 42, 255) {
    is(run('-', '-', '-', $^X, '-e', "exit $code"), $code, "exit code $code passes through");
}
# a program killed by a signal gives 128 + signal
is(run('-', '-', '-', $^X, '-e', 'kill 9, $$; sleep 5'), 137, 'killed by signal 9 gives 137');

# no shell: shell syntax reaches the program as plain words
is(run('-', "$dir/o4", '-', $^X, '-e', 'print join("|", @ARGV)', 'a b', '$(echo no)', ';', '*'), 0, 'words with shell syntax');
is(slurp("$dir/o4"), 'a b|$(echo no)|;|*', 'arguments are passed unchanged, without a shell');

# a program that cannot be started: 127 and a message in the error file
is(run('-', '-', "$dir/e5", "$dir/no-such-program"), 127, 'missing program gives 127');
like(slurp("$dir/e5"), qr/^tether\.pl: cannot run .*no-such-program/m, 'message names the program');

# files that cannot be opened: 2, nothing run
my $marker = "$dir/ran";
is(run("$dir/missing-input", '-', "$dir/e6", $^X, '-e', "open(F, '>', '$marker')"), 2, 'unreadable input file gives 2');
like(slurp("$dir/e6"), qr/tether\.pl: cannot read input file/, 'input file message');
ok(!-e $marker, 'program not run when the input file is missing');
is(run('-', "$dir/no/such/dir/out", "$dir/e7", $^X, '-e', '1'), 2, 'unwritable output file gives 2');
is(run('-', '-', "$dir/no/such/dir/err", $^X, '-e', '1'), 2, 'unwritable error file gives 2');
is(run('-', '-'), 2, 'too few arguments give 2');

# output files are truncated, not appended to
spew("$dir/o8", "old contents that are longer\n");
run('-', "$dir/o8", '-', $^X, '-e', 'print "new\n"');
is(slurp("$dir/o8"), "new\n", 'output file truncated');

# a perl script without the execute permission runs with perl
spew("$dir/script", '#!/usr/bin/perl' . "\n" . 'print "script @ARGV\n"; exit 5;' . "\n");
chmod 0644, "$dir/script";
is(run('-', "$dir/o9", '-', "$dir/script", 'arg'), 5, 'non-executable perl script runs, exit code kept');
is(slurp("$dir/o9"), "script arg\n", 'its output');

done_testing();
