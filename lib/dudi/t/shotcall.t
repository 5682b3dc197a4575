# The render tool's sound effect: a finished render ends its output with one
# bell character unless BRND_QUIET is "1"; a failed render rings nothing.
# Its lines about what it could not read.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(spew);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
# The render tool is a compiled program: the build's, or one beside the
# other tools.
my $shotcall = $ENV{DUDI_SHOTCALL} // "$lib/bin/shotcall";
my $dir = tempdir(CLEANUP => 1);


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

# What the tool cannot read is told on standard error, and it renders all
# the same: an option's text with the value used, an options file that is
# a folder with the defaults.
sub told {
    my ($renopts) = @_;
    local $ENV{BRND_WORKDIR} = $dir;
    local $ENV{BRND_RENOPTS} = $renopts;
    local $ENV{BRND_QUIET} = '1';
    my $err = `$shotcall t 2 2>&1 >/dev/null`;
    return ($err, $? >> 8);
}
spew("$dir/odd", qq{setenv DUDI_RESOLUTION "4 4"\nsetenv DUDI_SAMPLES "abc"\n});
($out, $code) = told("$dir/odd");
is($code, 0, 'an option that is not a number: rendered');
is($out, "shotcall: render option DUDI_SAMPLES 'abc' is not a number: 4 used\n", 'its line');
mkdir("$dir/folder");
($out, $code) = told("$dir/folder");
is($code, 0, 'an options file that is a folder: rendered');
is($out, "shotcall: render options $dir/folder: a folder; the defaults used\n", 'its line');

done_testing();
