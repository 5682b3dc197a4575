# The render tool's sound effect: a finished render ends its output with one
# bell character unless BRND_QUIET is "1"; a failed render rings nothing.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
# The render tool is a compiled program: the build's, or one beside the
# other tools.
my $shotcall = $ENV{DUDI_SHOTCALL} // "$lib/bin/shotcall";
my $dir = tempdir(CLEANUP => 1);

sub spew { my ($p, $s) = @_; open(my $f, '>', $p) or die "$p: $!"; print $f $s; close $f; }

spew("$dir/t", "surface t() { Ci = color(1, 0, 0); }\n");
spew("$dir/bad", "surface bad() { Ci = nosuch; }\n");
spew("$dir/opts", qq{setenv DUDI_RESOLUTION "4 4"\nsetenv DUDI_SAMPLES "1"\nsetenv DUDI_OBJECT "plane"\n});

# Runs shotcall with BRND_QUIET set to $quiet (undef: not set); its output
# and exit code.
sub render {
    my ($name, $quiet) = @_;
    local $ENV{BRND_WORKDIR} = $dir;
    local $ENV{BRND_RENOPTS} = "$dir/opts";
    local $ENV{BRND_KILLFILE} = "$dir/kill";
    local $ENV{BRND_QUIET};
    $ENV{BRND_QUIET} = $quiet if defined $quiet;
    open(my $save, '>&', \*STDERR) or die;
    open(STDERR, '>', '/dev/null');
    my $out = `$shotcall $name 1`;
    my $st = $?;
    open(STDERR, '>&', $save);
    return ($out, $st >> 8);
}

for my $c ([ 'not set', undef, 1 ], [ '"0"', '0', 1 ], [ '"1"', '1', 0 ], [ 'empty', '', 1 ], [ '"yes"', 'yes', 1 ]) {
    my ($label, $quiet, $rings) = @$c;
    my ($out, $code) = render('t', $quiet);
    is($code, 0, "BRND_QUIET $label: rendered");
    like($out, qr/done in .*\n/, "BRND_QUIET $label: done line");
    if ($rings) {
        like($out, qr/done in [^\n]*\n\a\z/, "BRND_QUIET $label: one bell at the very end");
        is(($out =~ tr/\a//), 1, "BRND_QUIET $label: exactly one bell");
    } else {
        unlike($out, qr/\a/, "BRND_QUIET $label: no bell");
    }
}

my ($out, $code) = render('bad', undef);
is($code, 1, 'faulty source fails');
unlike($out, qr/\a/, 'a failed render rings nothing');

done_testing();
