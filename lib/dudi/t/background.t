# The background tools (outfling, shotcall): they work from copies of their
# inputs and stop soon after their kill file appears. The interface tools
# (facetgen, panelwash) write their texts and report faults by exit code.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use POSIX ();
use Time::HiRes qw(time sleep);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(slurp spew);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
my $shotcall = $ENV{DUDI_SHOTCALL} // "$lib/bin/shotcall";
my $w = tempdir(CLEANUP => 1);
$ENV{BRND_LIB} = $lib;
$ENV{BRND_WORKDIR} = $w;
$ENV{BRND_RENOPTS} = "$w/render_options";


# Waits (polling, with an upper bound) until the condition holds.
sub wait_for {
    my ($cond, $bound) = @_;
    my $end = time + $bound;
    while (time < $end) { return 1 if $cond->(); sleep 0.02; }
    return $cond->();
}

# Starts a tool in the background with its output in a file.
sub start {
    my ($out, @cmd) = @_;
    my $pid = fork();
    die "fork: $!" unless defined $pid;
    if ($pid == 0) {
        open(STDIN, '<', '/dev/null');
        open(STDOUT, '>', $out);
        open(STDERR, '>&', \*STDOUT);
        { no warnings 'exec'; exec { $cmd[0] } @cmd; }
        POSIX::_exit(127);
    }
    return $pid;
}

# Waits for the end of a child, with a bound; returns its exit code or undef.
sub reap {
    my ($pid, $bound) = @_;
    my $code;
    wait_for(sub {
        my $r = waitpid($pid, POSIX::WNOHANG());
        $code = $? >> 8 if $r == $pid;
        return defined $code;
    }, $bound);
    if (!defined $code) { kill 'KILL', $pid; waitpid($pid, 0); }
    return $code;
}

# Reads a run-length RGBA SGI picture: { w, h, px } with px rows from the
# top, pixels [r, g, b, a].
sub read_sgi {
    my ($path) = @_;
    my $d = slurp($path);
    return undef unless defined $d && length $d >= 512;
    my ($magic, $storage, $bpc, $dim, $w, $h, $z) = unpack('n C C n n n n', $d);
    return undef if $magic != 474 || $storage != 1 || $z != 4;
    my @off = unpack('N*', substr($d, 512, 4 * $h * $z));
    my @len = unpack('N*', substr($d, 512 + 4 * $h * $z, 4 * $h * $z));
    my @rows;
    for my $y (0 .. $h - 1) {
        my @row = map { [ 0, 0, 0, 0 ] } 1 .. $w;
        for my $c (0 .. $z - 1) {
            my @b = unpack('C*', substr($d, $off[ $c * $h + $y ], $len[ $c * $h + $y ]));
            my ($i, $x) = (0, 0);
            while ($i < @b && $x < $w) {
                my $ctl = $b[ $i++ ];
                my $k = $ctl & 127;
                last if $k == 0;
                if ($ctl & 128) { $row[ $x++ ][$c] = $b[ $i++ ] for 1 .. $k; }
                else { $row[ $x++ ][$c] = $b[$i] for 1 .. $k; $i++; }
            }
        }
        unshift @rows, \@row;
    }
    return { w => $w, h => $h, px => \@rows };
}

# A filtered shader as sluice leaves it in the work directory.
my $code = slurp("$FindBin::RealBin/data/marble.code");
spew("$w/codegenfile", $code);
spew("$w/render_options", "setenv BRND_SHADER_TYPE \"surface\"\r\nsetenv DUDI_RESOLUTION \"64,48\"\r\n");
system($^X, "$lib/bin/tether.pl", "$w/codegenfile", '-', "$w/errors.txt", "$lib/bin/sluice", 'marble', "$w/marble");
is($? >> 8, 0, 'sample code filtered') or diag(slurp("$w/errors.txt"));

# ---- facetgen and panelwash, run as the program runs them. Tools the
# program waits for never look at the kill file: the one of the last job
# may well exist.
spew("$w/kill.0", '');
$ENV{BRND_KILLFILE} = "$w/kill.0";
system($^X, "$lib/bin/tether.pl", "$w/codegenfile", '-', "$w/errors.txt", "$lib/bin/sluice", 'marble', "$w/marble");
is($? >> 8, 0, 'sluice runs although the kill file of the last job exists');
unlink "$w/errors.txt";
system($^X, "$lib/bin/tether.pl", '-', '-', "$w/errors.txt", "$lib/bin/facetgen", 'marble', "$w/marble.tmp");
is($? >> 8, 0, 'facetgen exit 0');
my $ri = slurp("$w/marble.tmp") // '';
like($ri, qr/^Format 64 48$/m, 'render interface takes the resolution of the render options');
like($ri, qr/Surface "marble".*\n\s+"float Kd" \[0\.8\].*\n\s+"color base" \[1 0\.5 0\]/, 'render interface names the shader and its arguments');

system($^X, "$lib/bin/tether.pl", '-', '-', "$w/errors.txt", "$lib/bin/facetgen", 'nosuch', "$w/nosuch.tmp");
is($? >> 8, 1, 'facetgen without source: exit 1');
like(slurp("$w/errors.txt"), qr/^facetgen: cannot read shader source/, 'facetgen message in the error file');

my $arginfo = join('', map { "$_\n" } (split /\n/, $code)[0 .. 29]);
spew("$w/arginfo", $arginfo);
system($^X, "$lib/bin/tether.pl", "$w/arginfo", '-', "$w/errors.txt", "$lib/bin/panelwash", 'marble', "$w/marble.tmp");
is($? >> 8, 0, 'panelwash exit 0');
my $si = slurp("$w/marble.tmp") // '';
like($si, qr/argument Kd\n    \{\n        type    float\n        cast    float\n        default "0\.8"\n        range   0\.000000 1\.000000/, 'shader interface lists the float argument with its range');
like($si, qr/argument base\n    \{\n        type    color\n/, 'rgb argument has the type color');
like($si, qr/comment "diffuse\\nstrength"/, 'a comment of two lines stays one value');

spew("$w/arginfo.bad", "Help\n{\n}\nArgName x\n{\n    Stow 0\n}\nEndArginfo\n");
system($^X, "$lib/bin/tether.pl", "$w/arginfo.bad", '-', "$w/errors.txt", "$lib/bin/panelwash", 'marble', "$w/marble.tmp");
is($? >> 8, 1, 'panelwash on malformed argument information: exit 1');
like(slurp("$w/errors.txt"), qr/^panelwash: line \d+: argument information: ArgName x has no value/, 'panelwash message');

# ---- outfling: writes each destination given
delete $ENV{BRND_KILLFILE};
my $out = "$w/exports";
mkdir $out;
$ENV{BRND_KILLFILE} = "$w/kill.1";
my $pid = start("$w/outfling.log", "$lib/bin/outfling", 'marble', "$out/", "$out/marble.dso", '-', "$out/scene.rnd", '-');
is(reap($pid, 30), 0, 'outfling exit 0');
my $log = slurp("$w/outfling.log");
is(slurp("$out/marble.dsl"), slurp("$w/marble"), 'shader source copied into the folder: name and extension of the settings');
like(slurp("$out/marble.dso") // '', qr/^DSO 1 surface marble\narg float Kd 0\.8\narg color base 1 0\.5 0\ncode\n/, 'compiled shader written');
like(slurp("$out/scene.rnd") // '', qr/^Format 64 48$/m, 'render interface written to the file given');
ok(!glob("$out/*.dsi"), 'shader interface not written when its destination is "-"');
like($log, qr/outfling: marble: export done/, 'progress in the output');

# the post-save script gets the name and the written paths
spew("$w/post.pl", "open(F, '>', '$w/post.out'); print F join('|', \@ARGV); close F;\n");
$pid = start("$w/outfling.log", "$lib/bin/outfling", 'marble', '-', '-', "$out/", '-', "$w/post.pl");
is(reap($pid, 30), 0, 'outfling with post-save script: exit 0') or diag(slurp("$w/outfling.log"));
is(slurp("$w/post.out"), "marble|-|-|$out/marble.dsi|-", 'post-save script arguments');

# a failing post-save script makes the export fail
spew("$w/fail.pl", "exit 4;\n");
$pid = start("$w/outfling.log", "$lib/bin/outfling", 'marble', '-', '-', '-', '-', "$w/fail.pl");
is(reap($pid, 30), 1, 'failing post-save script: exit 1');
like(slurp("$w/outfling.log"), qr/outfling: post-save script .*fail\.pl returned 4/, 'its exit code reported');

# The tools stop within half a second of their kill file; the bounds below
# leave room for a busy machine and still catch a tool that never looks.

# stops on its kill file while the post-save script runs
spew("$w/slow.pl", "open(F, '>', '$w/slow.started.tmp'); print F \$\$; close F; rename '$w/slow.started.tmp', '$w/slow.started'; sleep 60;\n");
unlink "$w/kill.2";
$ENV{BRND_KILLFILE} = "$w/kill.2";
$pid = start("$w/outfling.log", "$lib/bin/outfling", 'marble', "$out/", '-', '-', '-', "$w/slow.pl");
ok(wait_for(sub { -e "$w/slow.started" }, 30), 'post-save script running');
spew("$w/kill.2", '');
my $t0 = time;
is(reap($pid, 30), 3, 'outfling stops with exit 3 once its kill file exists');
my $took = time - $t0;
ok($took < 5, sprintf('outfling stopped %.2f s after the kill file appeared', $took));
like(slurp("$w/outfling.log"), qr/outfling: stopped/, 'outfling reports the stop');
my $script = slurp("$w/slow.started");
ok(wait_for(sub { !kill(0, $script) }, 30), 'the post-save script was ended with it');

# stops while busy with one long step (compiling a large shader)
my $big = "surface big(\n)\n{\n" . join('', map { "    float v$_ = noise(P * $_) + 0.5 * sin(s);\n" } 1 .. 30000) . "}\n";
spew("$w/big", $big);
unlink "$w/kill.2";
$pid = start("$w/outfling-big.log", "$lib/bin/outfling", 'big', '-', "$out/big.dso", '-', '-', '-');
ok(wait_for(sub { (slurp("$w/outfling-big.log") // '') =~ /compiling/ }, 30), 'compiling a large shader');
spew("$w/kill.2", '');
$t0 = time;
is(reap($pid, 30), 3, 'outfling stops in the middle of the step');
$took = time - $t0;
ok($took < 5, sprintf('stopped %.2f s after the kill file appeared', $took));
ok(!-e "$out/big.dso", 'the compiled shader was not written');

# a kill file present at the start stops it before anything is written
unlink "$out/marble.dsl";
$pid = start("$w/outfling.log", "$lib/bin/outfling", 'marble', "$out/", '-', '-', '-', '-');
is(reap($pid, 30), 3, 'outfling with its kill file already there stops at once');
ok(!-e "$out/marble.dsl", 'nothing exported');

# ---- shotcall
unlink "$w/kill.3";
$ENV{BRND_KILLFILE} = "$w/kill.3";
$pid = start("$w/shot.log", $shotcall, 'marble', 7);
is(reap($pid, 60), 0, 'shotcall renders with exit 0');
$log = slurp("$w/shot.log");
like($log, qr/^shotcall: rendering surface shader marble, render 7: 64x48, 4 samples$/m, 'render announced');
like($log, qr/^shotcall: marble \[7\] 100%$/m, 'progress to 100%');
like($log, qr/^shotcall: marble \[7\] done in [\d.]+ s, image \Q$w\E\/marble\.7\.sgi$/m, 'end reported with the image');
{
    my $img = read_sgi("$w/marble.7.sgi");
    ok(ref $img && $img->{w} == 64 && $img->{h} == 48, 'picture of the resolution asked for');
    my ($lit, $empty) = (0, 0);
    for my $r (@{ $img->{px} }) { for my $p (@$r) { if ($p->[3] == 0) { $empty++ } elsif ($p->[0] + $p->[1] + $p->[2] > 30) { $lit++ } } }
    ok($lit > 100 && $empty > 100, "object shaded over an empty background ($lit lit, $empty empty pixels)");
}

# a long render works from its copies and stops on its kill file
spew("$w/render_options", "setenv DUDI_RESOLUTION \"4000,3000\"\r\nsetenv DUDI_SAMPLES \"16\"\r\n");
$pid = start("$w/shot8.log", $shotcall, 'marble', 8);
ok(wait_for(sub { (slurp("$w/shot8.log") // '') =~ /rendering/ }, 30), 'long render started');
spew("$w/render_options", "setenv DUDI_RESOLUTION \"1,1\"\r\n");
rename "$w/marble", "$w/marble.moved";
ok(kill(0, $pid), 'render goes on after the program rewrote its work directory');
spew("$w/kill.3", '');
$t0 = time;
is(reap($pid, 30), 3, 'shotcall stops with exit 3 once its kill file exists');
$took = time - $t0;
ok($took < 5, sprintf('shotcall stopped %.2f s after the kill file appeared', $took));
$log = slurp("$w/shot8.log");
like($log, qr/4000x3000, 16 samples/, 'render used the options as they were at its start');
like($log, qr/shotcall: marble \[8\] stopped/, 'stop reported');
rename "$w/marble.moved", "$w/marble";

# faults: missing source, faulty source, bad arguments
unlink "$w/kill.3";
$pid = start("$w/shot.log", $shotcall, 'nosuch', 1);
is(reap($pid, 30), 1, 'shotcall without source: exit 1');
spew("$w/broken", "surface broken() { Ci = nothere; }\n");
$pid = start("$w/shot.log", $shotcall, 'broken', 1);
is(reap($pid, 30), 1, 'shotcall on faulty source: exit 1');
like(slurp("$w/shot.log"), qr/shotcall: broken line 1: 'nothere' is used before it is declared/, 'fault named');
$pid = start("$w/shot.log", $shotcall, 'marble', 'x');
is(reap($pid, 30), 2, 'shotcall with a render number that is no number: exit 2');

done_testing();
