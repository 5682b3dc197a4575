#!/usr/bin/perl
# tether.pl - run a program with its standard streams tied to files.
#
#   perl tether.pl INFILE OUTFILE ERRFILE PROGRAM [ARG...]
#
# INFILE becomes the program's standard input, OUTFILE its standard output
# and ERRFILE its standard error; "-" in any of the three places means none
# (the null device). The program is started directly, never through a shell,
# and tether.pl ends with the program's exit code (128 + signal number when
# the program was killed by a signal).
#
# A PROGRAM that is a perl script (a path whose first line is "#!...perl"
# without switches) runs in this perl itself instead of a second
# interpreter or a forked copy: the wrapper ties the three streams, sets $0
# and @ARGV and runs the script, and from then on the process is the
# script's. "exit", "die" and signals end it as they end a perl of its own,
# with the same messages and exit codes; a script killed by a signal takes
# the wrapper with it, which its caller sees as 128 + signal number as it
# does for a program the wrapper waits for. Only the start of a second perl
# (or a fork, which costs as much on some machines) is saved. A perl script
# with switches on its "#!" line that is not executable runs with this perl
# by exec; every other program is exec'd.
#
# Exit codes of tether.pl itself: 2 for a usage error or a file that cannot
# be opened, 127 when the program cannot be started.
#
# The wrapper loads no module at all, so that the script it runs starts as
# it would in a perl of its own. It is written to compile under strict and
# warnings (the tool tests check that). Its own subroutines live in a
# package of their own, so that a script run here defines its subroutines
# in package main as it would alone.
package Tether;

my $ME = 'tether.pl';

# The wrapper's own messages fail rather than end it at the file-size
# limit; the program it runs gets the action the wrapper was given.
my $xfsz = $SIG{XFSZ} // 'DEFAULT';
$SIG{XFSZ} = 'IGNORE';

sub fail {
    my ($code, $msg) = @_;
    print STDERR "$ME: $msg\n";
    exit $code;
}

# Ends the forked child of an exec at once, without running anything of
# this process's exit work (buffers, END blocks) a second time.
sub child_exit {
    require POSIX;
    POSIX::_exit($_[0]);
}

# In the child of a failed exec: the reason goes to the parent through the
# pipe and to the program's error file.
sub exec_failed {
    my ($wr, $what) = @_;
    my $reason = "$!";
    syswrite($wr, $reason);
    print STDERR "$ME: cannot run $what: $reason\n";
    child_exit(127);
}

fail(2, 'usage: tether.pl INFILE OUTFILE ERRFILE PROGRAM [ARG...]') if @ARGV < 4;
my ($in, $out, $err, $prog, @args) = @ARGV;
fail(2, 'empty program name') if $prog eq '';

my $null = '/dev/null';

# Open the three files here, in the parent, so that every failure is
# reported before anything runs. The error file is opened first: later
# messages go there.
my ($ein, $eout, $eerr);
if (!open($eerr, '>', $err eq '-' ? $null : $err)) {
    fail(2, "cannot write error file $err: $!");
}
if (!open($ein, '<', $in eq '-' ? $null : $in)) {
    print $eerr "$ME: cannot read input file $in: $!\n";
    close $eerr;
    fail(2, "cannot read input file $in: $!");
}
if (!open($eout, '>', $out eq '-' ? $null : $out)) {
    print $eerr "$ME: cannot write output file $out: $!\n";
    close $eerr;
    fail(2, "cannot write output file $out: $!");
}

# A perl script is known by its first line. Scripts run in this perl when
# their "#!" line names perl alone; the path must be one that "do" takes as
# it is (absolute or starting with "./" or "../"), so that the script sees
# the same file name as it would when started on its own.
my @cmd = ($prog, @args);
my $inPerl = 0;
if ($prog =~ m{/} && -f $prog) {
    my $first = '';
    if (open(my $fh, '<', $prog)) {
        $first = <$fh>;
        $first = '' unless defined $first;
        close $fh;
    }
    if ($first =~ m{^#!\s*(?:\S*/)?perl[\d.]*\s*$} || $first =~ m{^#!\s*\S*/env\s+perl\s*$}) {
        $inPerl = 1 if $prog =~ m{^(?:/|\./|\.\./)};
    }
    @cmd = ($^X, $prog, @args) if !$inPerl && !-x $prog && $first =~ /^#!.*perl/;
}

my $pid;
my $why = '';
if ($inPerl) {
    # The process becomes the script's: nothing of the wrapper runs after it.
    open(STDIN,  '<&', $ein)  or exit 127;
    open(STDOUT, '>&', $eout) or exit 127;
    open(STDERR, '>&', $eerr) or exit 127;
    close $ein;
    close $eout;
    close $eerr;
    $SIG{XFSZ} = $xfsz;
    run_script($prog, @args);
} else {
    # A pipe with close-on-exec reports a failed exec back to the parent.
    pipe(my $rd, my $wr) or fail(2, "cannot make pipe: $!");
    $pid = fork();
    fail(127, "cannot fork: $!") unless defined $pid;
    if ($pid == 0) {
        close $rd;
        open(STDIN,  '<&', $ein)  or child_exit(127);
        open(STDOUT, '>&', $eout) or child_exit(127);
        open(STDERR, '>&', $eerr) or child_exit(127);
        $SIG{XFSZ} = $xfsz;
        exec { $cmd[0] } @cmd or exec_failed($wr, $cmd[0]);
    }
    close $wr;
    while (sysread($rd, my $buf, 512)) { $why .= $buf; }
    close $rd;
}
close $ein;
close $eout;
close $eerr;

# Forward termination requests to the program and wait for it.
for my $sig (qw(INT TERM HUP)) {
    $SIG{$sig} = sub { kill $sig, $pid; };
}
my $r;
do { $r = waitpid($pid, 0); } while ($r == -1 && $! == 4);    # EINTR
my $status = $?;
if ($why ne '') {
    print STDERR "$ME: cannot run $cmd[0]: $why\n";
    exit 127;
}
exit(128 + ($status & 127)) if $status & 127;
exit($status >> 8);

# Runs a perl script in this process as perl would run it on its own: $0
# and @ARGV set, the script's "exit" ending the process. A die that leaves
# the script is reported and ends the process the way perl ends a program
# that dies: the message on standard error, the exit code from $!, else
# from $? >> 8, else 255. Never returns.
sub run_script {
    my ($path, @argv) = @_;
    $0 = $path;
    @ARGV = @argv;
    my $done;
    {
        # The script is compiled in package main, as perl compiles a program.
        package main;
        $done = do $path;
    }
    my $errno = $! + 0;
    my $error = $@;
    if (!defined $done && ref($error) eq '' && $error eq '') {
        # No error and nothing returned: either the script's last value
        # was undefined, or the file could not be read at all.
        if ($errno && !-r $path) {
            print STDERR "$ME: cannot run $path: $!\n";
            exit 127;
        }
    }
    if (ref($error) ne '' || $error ne '') {
        $SIG{__DIE__} = 'DEFAULT';
        $! = $errno;
        die $error;
    }
    exit 0;
}
