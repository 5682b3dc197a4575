# How outfling writes its destinations: beside the old file and renamed
# over it (a failed write leaves the old file whole), and never through a
# link that another user owns or could have planted.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
unshift @INC, "$lib/bin";
require DudiTools;

my $w = tempdir(CLEANUP => 1);
$ENV{BRND_LIB} = $lib;
$ENV{BRND_WORKDIR} = $w;
$ENV{BRND_RENOPTS} = "$w/render_options";
delete $ENV{BRND_KILLFILE};

sub slurp { my ($p) = @_; open(my $f, '<', $p) or return undef; local $/; my $s = <$f>; close $f; return $s; }
sub spew { my ($p, $s) = @_; open(my $f, '>', $p) or die "$p: $!"; print $f $s; close $f; }
# The names in a folder, sorted.
sub names { my ($d) = @_; opendir(my $h, $d) or return (); my @n = sort grep { !/^\.\.?\z/ } readdir $h; closedir $h; return @n; }

# outfling as the program runs it, with only the shader source row; its
# exit code and output.
sub outfling {
    my ($dest) = @_;
    my $out = `$^X $lib/bin/outfling marble "$dest" - - - - 2>&1`;
    return ($? >> 8, $out);
}

spew("$w/marble", "surface marble() { }\n");
spew("$w/codegenfile", "EndArginfo\n");
spew("$w/render_options", "setenv BRND_SHADER_TYPE \"surface\"\r\n");

# ---- the decision, from stat fields: [mode at 2, uid at 4, gid at 5]
my ($me) = ($>);
my ($mygid) = split ' ', $);
my $other = $me == 65534 ? 65533 : 65534;
my @cases = (
    [ 'own link in own private folder',       $me,    [ 040700, $me, $mygid ],    1 ],
    [ 'own link in a root folder',             $me,    [ 040755, 0, 0 ],           1 ],
    [ 'own link in own group-writable folder', $me,    [ 040775, $me, $mygid ],    1 ],
    [ "another user's link",                   $other, [ 040700, $me, $mygid ],    0 ],
    [ 'own link in a sticky shared folder',    $me,    [ 041777, 0, 0 ],           0 ],
    [ 'own link in a world-writable folder',   $me,    [ 040777, $me, $mygid ],    0 ],
    [ 'own link, folder of another group',     $me,    [ 040770, $me, $mygid + 1 ], 0 ],
    [ "own link in another user's folder",     $me,    [ 040755, $other, $mygid ], 0 ],
    [ "root's link in a root folder",          0,      [ 040755, 0, 0 ],           1 ],
    [ "root's link in a sticky root folder",   0,      [ 041777, 0, 0 ],           0 ],
);
for my $c (@cases) {
    my ($what, $linkUid, $f, $want) = @$c;
    my @link = (0, 0, 0120777, 1, $linkUid, $mygid);
    my @folder = (0, 0, $f->[0], 1, $f->[1], $f->[2]);
    is(DudiTools::may_follow_link(\@link, \@folder) ? 1 : 0, $want, $what);
}

# ---- an existing file is replaced whole, its mode kept; nothing is left beside it
my $dir = "$w/out";
mkdir $dir, 0700;
spew("$dir/a.dsl", 'old');
chmod 0640, "$dir/a.dsl";
my ($code, $out) = outfling("$dir/a.dsl");
is($code, 0, 'export over an old file') or diag($out);
is(slurp("$dir/a.dsl"), "surface marble() { }\n", 'new contents');
is((stat "$dir/a.dsl")[2] & 07777, 0640, 'the old mode stays');
is_deeply([ names($dir) ], ['a.dsl'], 'no temporary file is left');

# ---- our own link in our own folder is followed; the link stays
my $real = "$w/real";
mkdir $real, 0700;
spew("$real/target.dsl", 'old target');
symlink("$real/target.dsl", "$dir/link.dsl") or die $!;
($code, $out) = outfling("$dir/link.dsl");
is($code, 0, 'export through our own link') or diag($out);
ok(-l "$dir/link.dsl", 'the link stays a link');
is(slurp("$real/target.dsl"), "surface marble() { }\n", 'its target is replaced');

# ---- a link in a sticky shared folder is never written through
my $shared = "$w/shared";
mkdir $shared;
chmod 01777, $shared;
my $victim = "$real/victim";
spew($victim, 'precious');
symlink($victim, "$shared/planted.dsl") or die $!;
($code, $out) = outfling("$shared/planted.dsl");
is($code, 1, 'a planted link fails the export');
like($out, qr{cannot write shader source \Q$shared\E/planted\.dsl: \Q$shared\E/planted\.dsl: a link another user owns or can replace}, 'and says why');
is(slurp($victim), 'precious', 'the link target is untouched');
ok(-l "$shared/planted.dsl", 'the link is left as it was');
is_deeply([ names($shared) ], ['planted.dsl'], 'nothing is written in the shared folder');

# ---- as root: a link another user owns, in a private folder
SKIP: {
    skip 'needs root to give a link to another user', 2 unless $> == 0;
    symlink($victim, "$dir/theirs.dsl") or die $!;
    system('chown', '-h', '65534:65534', "$dir/theirs.dsl");
    ($code, $out) = outfling("$dir/theirs.dsl");
    is($code, 1, "another user's link fails the export");
    is(slurp($victim), 'precious', 'its target is untouched');
}

# ---- as root: a folder link another user planted in a sticky shared folder
# is refused wherever it lies on the path; our own links on the way work
SKIP: {
    skip 'needs root to give a link to another user', 8 unless $> == 0;
    my $theirs = "$w/theirs";
    mkdir $theirs, 0755;
    chown 65534, 65534, $theirs;
    my $planted = "$shared/outdir";
    symlink($theirs, $planted) or die $!;
    system('chown', '-h', '65534:65534', $planted) == 0 or die 'chown -h failed';
    my $mine = "$w/mine";
    mkdir $mine, 0700;
    symlink($mine, "$dir/own") or die $!;
    symlink($planted, "$dir/toshared") or die $!;
    for my $c ([ "$planted/a.dsl", $planted ], [ "$dir/toshared/a.dsl", $planted ]) {
        my ($dest, $link) = @$c;
        ($code, $out) = outfling($dest);
        like($out, qr{cannot write shader source \Q$dest\E: \Q$link\E: a link another user owns or can replace}, "$dest is refused");
        is($code, 1, 'and fails the export');
    }
    is_deeply([ names($theirs) ], [], 'nothing is written in their folder');
    ($code, $out) = outfling("$dir/own/a.dsl");
    is($code, 0, 'export through our own folder link') or diag($out);
    is(slurp("$mine/a.dsl"), "surface marble() { }\n", 'lands in our folder');
    ok(-l "$dir/own", 'the link stays a link');
}

# ---- a replaced file's set-id and sticky bits never stay; our own file's
# permission bits do; a file another user owns (as root: planted in a
# sticky shared folder) gives neither its mode nor its group
{
    my $old = umask 022;
    my @cases = (
        [ 'our set-user-id file', 04755, undef, 0755 ],
        [ 'our set-group-id file', 02750, undef, 0750 ],
        [ 'our sticky file', 01640, undef, 0640 ],
        [ 'our plain file', 0604, undef, 0604 ],
        [ "another user's set-id file", 06777, 65534, 0644 ],
        [ "another user's private file", 0600, 65534, 0644 ],
    );
    my $n = 0;
    for my $c (@cases) {
        my ($what, $mode, $owner, $want) = @$c;
        SKIP: {
            skip 'needs root to give a file to another user', 3 if defined $owner && $> != 0;
            my $f = "$shared/m" . $n++ . '.dsl';
            spew($f, 'planted');
            chown $owner, $owner, $f if defined $owner;
            chmod $mode, $f;
            ($code, $out) = outfling($f);
            is($code, 0, "export over $what") or diag($out);
            my @st = stat $f;
            is(sprintf('%04o', $st[2] & 07777), sprintf('%04o', $want), "$what: mode");
            ok($st[4] == $> && (!defined $owner || $st[5] == (split ' ', $))[0]), "$what: owned by us");
        }
    }
    umask $old;
}

# ---- as root: another user exchanges their folder on the export's path
# with their link to a private folder of ours, again and again, during many
# exports into their folder: each lands in the folder it checked (theirs)
# or is refused, never in the private folder, and no temporary file is left
SKIP: {
    my $renameat2 = eval { require 'sys/syscall.ph'; &SYS_renameat2 };
    skip 'needs root to act as another user', 5 unless $> == 0;
    skip 'no renameat2 number known here', 5 unless $renameat2;
    my $priv = "$w/private";
    mkdir $priv, 0700;
    my $race = "$w/race";
    mkdir $race;
    chmod 01777, $race;
    mkdir "$race/out", 0755;
    chown 65534, 65534, "$race/out";
    symlink($priv, "$race/swap") or die $!;
    system('chown', '-h', '65534:65534', "$race/swap") == 0 or die 'chown -h failed';
    require Fcntl;
    sysopen(my $rd, $race, Fcntl::O_RDONLY() | Fcntl::O_DIRECTORY()) or die "$race: $!";
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
        require POSIX;
        my ($fd, $a, $b) = (fileno $rd, 'out', 'swap');
        POSIX::setgid(65534) && POSIX::setuid(65534) or POSIX::_exit(2);
        # RENAME_EXCHANGE; ends at once (seen as ended) when it cannot.
        syscall($renameat2, $fd, $a, $fd, $b, 2) == 0 or POSIX::_exit(3);
        syscall($renameat2, $fd, $a, $fd, $b, 2) while 1;
    }
    close $rd;
    my $landed = sub { my @n = names($priv); return scalar @n; };
    for (1 .. 80) {
        outfling("$race/out/export.dsl");
        last if $landed->();
    }
    is_deeply([ names($priv) ], [], 'no outfling run lands in the private folder');
    unlink map { "$priv/$_" } names($priv);
    for (1 .. 600) {
        DudiTools::write_export("$race/out/export.dsl", "exported\n");
        last if $landed->();
    }
    is_deeply([ names($priv) ], [], 'no write lands in the private folder');
    require POSIX;
    ok(waitpid($pid, POSIX::WNOHANG()) == 0, 'the other user kept exchanging the names');
    kill 'KILL', $pid;
    waitpid($pid, 0);
    my $theirs = -l "$race/out" ? "$race/swap" : "$race/out";
    is_deeply([ grep { $_ ne 'export.dsl' } names($theirs) ], [], 'no temporary file is left in their folder');
    is_deeply([ names($race) ], [ 'out', 'swap' ], 'nor beside it');
}

# ---- a full disk: the old file stays whole (a small file system of our own)
my $mounted;
END { system('umount', $mounted) if $mounted; }
SKIP: {
    my $small = "$w/small";
    mkdir $small, 0700;
    skip 'needs a small file system of our own (root)', 3
        unless $> == 0 && system("mount -t tmpfs -o size=64k tmpfs $small 2>/dev/null") == 0;
    $mounted = $small;
    spew("$small/a.dsl", 'old file');
    spew("$w/marble", 'x' x (256 * 1024));
    ($code, $out) = outfling("$small/a.dsl");
    is($code, 1, 'export on a full disk fails');
    is(slurp("$small/a.dsl"), 'old file', 'the old file is whole');
    is_deeply([ names($small) ], ['a.dsl'], 'no temporary file is left');
    $mounted = undef if system('umount', $small) == 0;
}

done_testing();
