# The stream wrapper: files and "-" for the three streams, exit codes, no shell.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(slurp spew);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $tether = "$lib/bin/tether.pl";
my $dir = tempdir(CLEANUP => 1);

# tether.pl's own messages also go to its standard error; keep them out of
# the test output. run_status gives the wrapper's wait status; run gives the
# exit code its callers see (128 + signal number for a signal).
sub run_status {
    open(my $save, '>&', \*STDERR) or die;
    open(STDERR, '>', '/dev/null');
    system($^X, $tether, @_);
    my $st = $?;
    open(STDERR, '>&', $save);
    return $st;
}
sub run {
    my $st = run_status(@_);
    return $st & 127 ? 128 + ($st & 127) : $st >> 8;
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
# a program the wrapper waits for and that is killed by a signal: the
# wrapper itself ends with 128 + signal
is(run_status('-', '-', '-', $^X, '-e', 'kill 9, $$; sleep 5'), 137 << 8, 'killed by signal 9: the wrapper exits with 137');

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

# Perl scripts run in the wrapper's own perl; what they leave behind must be
# what a perl of their own leaves: files, standard error and exit code (a
# signal as its callers see it). Each script is run both ways: through the
# wrapper and alone.
sub alone {
    my ($script, $in, $out, $err, @args) = @_;
    my $pid = fork();
    die "fork: $!" unless defined $pid;
    if ($pid == 0) {
        open(STDIN, '<', $in) or exit 120;
        open(STDOUT, '>', $out) or exit 120;
        open(STDERR, '>', $err) or exit 120;
        exec($^X, $script, @args) or exit 121;
    }
    waitpid($pid, 0);
    my $st = $?;
    return $st & 127 ? 128 + ($st & 127) : $st >> 8;
}
my @scripts = (
    [ 'plain run', 'print "in: ", <STDIN>; print STDERR "note\n"; print "args: @ARGV\n";', 0 ],
    [ 'exit 3', 'print "before\n"; exit 3; print "after\n";', 3 ],
    [ 'die with a message', 'print "partial\n"; die "broken here\n";', 255 ],
    [ 'die with a line', 'die "no newline"', 255 ],
    [ 'die after a failed open', 'open(my $f, "<", "/no/such/file") or die "cannot open: $!\n";', 2 ],
    [ 'die after a failed command', 'system($^X, "-e", "exit 7"); die "command failed\n";', 7 ],
    [ 'die inside a sub with a handler', '$SIG{__DIE__} = sub { print STDERR "handler: $_[0]" }; sub f { die "in f\n" } f();', 255 ],
    [ 'killed by a signal', '$| = 1; print "going\n"; kill "TERM", $$; sleep 5;', 128 + 15 ],
    [ 'END blocks and buffered output', 'END { print "end block\n"; } print "body\n"; exit 4;', 4 ],
    [ 'subroutines of its own', 'sub fail { return "mine" } sub run_script { 1 } print fail(), "\n";', 0 ],
    [ 'last value false', 'print "x\n"; 0;', 0 ],
);
my $k = 0;
for my $c (@scripts) {
    my ($name, $body, $want) = @$c;
    my $script = "$dir/s" . $k++;
    spew($script, "#!/usr/bin/perl\nuse strict;\nuse warnings;\n$body\n");
    chmod 0755, $script;
    is(run("$dir/in", "$script.o1", "$script.e1", $script, 'one', 'two words'), $want, "$name: exit code through the wrapper");
    is(alone($script, "$dir/in", "$script.o2", "$script.e2", 'one', 'two words'), $want, "$name: exit code alone");
    is(slurp("$script.o1"), slurp("$script.o2"), "$name: same output");
    is(slurp("$script.e1"), slurp("$script.e2"), "$name: same error text");
}

# A perl script runs in the wrapper's own perl and process (no second
# interpreter, no fork); a script with switches on its first line and any
# other program are exec'd.
spew("$dir/which", "#!/usr/bin/perl\nprint defined(&Tether::fail) ? 'in-process' : 'exec', \" \$0 \", getppid() == \$ARGV[0] ? 'own' : 'child', \"\\n\";\n");
is(run('-', "$dir/w1", '-', "$dir/which", $$), 0, 'perl script run');
is(slurp("$dir/w1"), "in-process $dir/which own\n", 'a perl script runs in the wrapper\'s process, with its own name in $0');
spew("$dir/which2", "#!/usr/bin/perl -w\nprint defined(&Tether::fail) ? 'in-process' : 'exec', \"\\n\";\n");
is(run('-', "$dir/w2", '-', "$dir/which2"), 0, 'perl script with switches run');
is(slurp("$dir/w2"), "exec\n", 'a perl script with switches is exec\'d');
spew("$dir/shell", "#!/bin/sh\necho \"sh \$1\"; exit 6\n");
chmod 0755, "$dir/shell";
is(run('-', "$dir/w3", '-', "$dir/shell", 'arg'), 6, 'non-perl program: exit code');
is(slurp("$dir/w3"), "sh arg\n", 'non-perl program: its output');
spew("$dir/notexec", "#!/bin/sh\necho no\n");
chmod 0644, "$dir/notexec";
is(run('-', '-', "$dir/w4", "$dir/notexec"), 127, 'a program without the execute permission gives 127');
like(slurp("$dir/w4"), qr/^tether\.pl: cannot run .*notexec: Permission denied/m, 'and says why');

# The shipped preprocessor through the wrapper gives, for every shipped box
# definition, what it gives run alone.
my @defs = grep { -f } glob("$lib/menu/*/* $lib/extras/*/*");
ok(@defs >= 10, 'shipped definitions found');
for my $def (@defs) {
    my $r1 = run('-', "$dir/d1", "$dir/de1", "$lib/bin/dorn", $def);
    my $r2 = alone("$lib/bin/dorn", '/dev/null', "$dir/d2", "$dir/de2", $def);
    my $short = $def =~ s{^.*/((?:menu|extras)/)}{$1}r;
    ok($r1 == 0 && $r2 == 0 && slurp("$dir/d1") eq slurp("$dir/d2") && slurp("$dir/de1") eq slurp("$dir/de2"),
       "$short: same preprocessed text through the wrapper");
}

# The wrapper and the preprocessor load no module when they run, but are
# kept clean under strict and warnings.
for my $tool ('tether.pl', 'dorn') {
    my $res = `$^X -Mstrict -Mwarnings -c $lib/bin/$tool 2>&1`;
    is($res, "$lib/bin/$tool syntax OK\n", "$tool compiles cleanly under strict and warnings");
}

done_testing();
