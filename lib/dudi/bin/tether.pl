#!/usr/bin/perl
# tether.pl - run a program with its standard streams tied to files.
#
#   perl tether.pl INFILE OUTFILE ERRFILE PROGRAM [ARG...]
#
# INFILE becomes the program's standard input, OUTFILE its standard output
# and ERRFILE its standard error; "-" in any of the three places means none
# (the null device). The program is started directly, never through a shell,
# and tether.pl ends with the program's exit code (128 + signal number when
# the program was killed by a signal). A PROGRAM that is a perl script
# without the execute permission is run with this perl.
#
# Exit codes of tether.pl itself: 2 for a usage error or a file that cannot
# be opened, 127 when the program cannot be started.
use strict;
use warnings;
use POSIX ();

my $ME = 'tether.pl';

sub fail {
    my ($code, $msg) = @_;
    print STDERR "$ME: $msg\n";
    exit $code;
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

# Programs given as perl scripts that are not executable run with this perl.
my @cmd = ($prog, @args);
if ($prog =~ m{/} && -f $prog && !-x $prog) {
    my $first = '';
    if (open(my $fh, '<', $prog)) {
        $first = <$fh> // '';
        close $fh;
    }
    @cmd = ($^X, $prog, @args) if $first =~ /^#!.*perl/;
}

# A pipe with close-on-exec reports a failed exec back to the parent.
pipe(my $rd, my $wr) or fail(2, "cannot make pipe: $!");
my $pid = fork();
fail(127, "cannot fork: $!") unless defined $pid;
if ($pid == 0) {
    close $rd;
    open(STDIN,  '<&', $ein)  or POSIX::_exit(127);
    open(STDOUT, '>&', $eout) or POSIX::_exit(127);
    open(STDERR, '>&', $eerr) or POSIX::_exit(127);
    { no warnings 'exec'; exec { $cmd[0] } @cmd; }
    my $why = "$!";
    syswrite($wr, $why);
    print STDERR "$ME: cannot run $cmd[0]: $why\n";
    POSIX::_exit(127);
}
close $wr;
close $ein;
close $eout;
my $why = '';
while (sysread($rd, my $buf, 512)) { $why .= $buf; }
close $rd;
close $eerr;

# Forward termination requests to the program and wait for it.
for my $sig (qw(INT TERM HUP)) {
    $SIG{$sig} = sub { kill $sig, $pid; };
}
my $r;
do { $r = waitpid($pid, 0); } while ($r == -1 && $!{EINTR});
my $status = $?;
if ($why ne '') {
    print STDERR "$ME: cannot run $cmd[0]: $why\n";
    exit 127;
}
exit(128 + ($status & 127)) if $status & 127;
exit($status >> 8);
