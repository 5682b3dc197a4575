# How outfling writes its destinations: beside the old file and renamed
# over it (a failed write leaves the old file whole), and never through a
# link that another user owns or could have planted.
use strict;
use warnings;
use Test::More;
use File::Temp qw(tempdir);
use FindBin ();
use lib $FindBin::RealBin;
use TestFiles qw(slurp spew names);

my $lib = $ENV{DUDI_LIB_DIR} // "$FindBin::RealBin/..";
unshift @INC, "$lib/bin";
require DudiTools;

my $w = tempdir(CLEANUP => 1);
# The other user of the tests that run as root reaches the folders in it.
chmod 0755, $w if $> == 0;
$ENV{BRND_LIB} = $lib;
$ENV{BRND_WORKDIR} = $w;
$ENV{BRND_RENOPTS} = "$w/render_options";
delete $ENV{BRND_KILLFILE};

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

# ---- the decision, from stat fields: the table of cases the program's
# writer is tested with too
my ($me) = ($>);
my $other = $me == 65534 ? 65533 : 65534;
my %owner = (me => $me, other => $other, root => 0);
my $table = $ENV{BRINDLE_FIXTURES} // "$FindBin::RealBin/../../../tests/fixtures";
open(my $rule, '<', "$table/writers/link-rule.txt") or die "$table/writers/link-rule.txt: $!";
my $rules = 0;
while (my $line = <$rule>) {
    next if $line =~ /^\s*(#|$)/;
    my ($linkOwner, $names, $mode, $folderOwner, $group, $answer, $what) = split ' ', $line, 7;
    chomp $what;
    my @link = (0, 0, 0120777, $names, $owner{$linkOwner}, 0);
    my @folder = (0, 0, oct $mode, 1, $owner{$folderOwner}, 0);
    is(DudiTools::may_follow_link(\@link, \@folder, $group eq 'shared') ? 1 : 0, $answer eq 'follow' ? 1 : 0, $what);
    $rules++;
}
close $rule;
ok($rules > 0, 'the table of cases was read');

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

# As another user (root only): runs $code in a child that has become user
# and group 65534; true when it became that user and $code returned true.
sub as_other {
    my ($code) = @_;
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
        require POSIX;
        $) = "65534 65534";
        $( = 65534;
        POSIX::setgid(65534) && POSIX::setuid(65534) or POSIX::_exit(2);
        POSIX::_exit($code->() ? 0 : 1);
    }
    waitpid($pid, 0);
    return $? == 0;
}

# ---- a link where another user could have put it is never written through:
# our own link with a second name in a sticky shared folder, our own link in
# a world-writable folder that is not sticky, and (as root) another user's
# link in the sticky folder; our own link in the sticky folder is followed
my $shared = "$w/shared";
mkdir $shared;
chmod 01777, $shared;
my $open = "$w/open";
mkdir $open;
chmod 0777, $open;
my $victim = "$real/victim";
spew($victim, 'precious');
symlink($victim, "$real/own.dsl") or die $!;
link("$real/own.dsl", "$shared/planted.dsl") or die $!;
symlink($victim, "$open/planted.dsl") or die $!;
my @planted = ("$shared/planted.dsl", "$open/planted.dsl");
SKIP: {
    skip 'needs root to act as another user', 1 unless $> == 0;
    ok(as_other(sub { symlink($victim, "$shared/theirs.dsl") }), 'the other user plants a link');
    push @planted, "$shared/theirs.dsl";
}
for my $p (@planted) {
    ($code, $out) = outfling($p);
    is($code, 1, "$p fails the export");
    like($out, qr{cannot write shader source \Q$p\E: \Q$p\E: a link another user owns or can replace}, 'and says why');
    is(slurp($victim), 'precious', 'the link target is untouched');
    ok(-l $p, 'the link is left as it was');
}
is_deeply([ names($open) ], ['planted.dsl'], 'nothing is written in the open folder');
is_deeply([ grep { !/^(planted|theirs)\.dsl\z/ } names($shared) ], [], 'nor in the shared folder');
spew("$real/mine.dsl", 'old');
symlink("$real/mine.dsl", "$shared/mine.dsl") or die $!;
($code, $out) = outfling("$shared/mine.dsl");
is($code, 0, 'export through our own link in the sticky folder') or diag($out);
ok(-l "$shared/mine.dsl", 'the link stays a link');
is(slurp("$real/mine.dsl"), "surface marble() { }\n", 'its target is replaced');

# ---- a second name of a loose file of ours at the export's name (as root:
# one another user made) hands on neither mode nor group: the new file has
# the mode a new file gets, and the file behind the other name stays
{
    my $old = umask 022;
    my $loose = "$w/loose";
    spew($loose, 'loose');
    chown 0, 65534, $loose if $> == 0;
    chmod 0666, $loose;
    my $hard = "$shared/hard.dsl";
    if ($> == 0) { ok(as_other(sub { link($loose, $hard) }), 'the other user plants a hard link'); }
    else { link($loose, $hard) or die $!; }
    ($code, $out) = outfling($hard);
    is($code, 0, 'export over a second name') or diag($out);
    my @st = stat $hard;
    is(sprintf('%04o', $st[2] & 07777), '0644', 'the mode a new file gets');
    ok($st[3] == 1 && $st[4] == $> && $st[5] == (split ' ', $))[0], 'one name, ours, our group');
    is(slurp($loose), 'loose', 'the file behind the other name stays');
    is(sprintf('%04o', (stat $loose)[2] & 07777), '0666', 'and keeps its mode');
    SKIP: {
        skip 'needs root to act as another user', 1 unless $> == 0;
        ok(as_other(sub { !open(my $f, '>>', $hard) && $!{EACCES} }), 'the other user cannot write the export');
    }
    # Our own file with one name keeps its mode and its group (one root may
    # give it), as the program's writer keeps them.
    SKIP: {
        skip 'needs root to give a file another group', 2 unless $> == 0;
        my $alone = "$dir/alone.dsl";
        spew($alone, 'old');
        chown 0, 65534, $alone;
        chmod 0660, $alone;
        ($code, $out) = outfling($alone);
        is((stat $alone)[5], 65534, 'our file keeps its group') or diag($out);
        is(sprintf('%04o', (stat $alone)[2] & 07777), '0660', 'and its mode');
    }
    umask $old;
}

# ---- a path that ends in "/" (over a file, a folder or nothing) or names a
# folder is no file: the write is refused, says so, and makes or replaces
# nothing; so is a link that names a folder
{
    my $o = "$w/names";
    mkdir $o;
    mkdir "$o/folder";
    spew("$o/file.txt", 'old file');
    symlink('folder/', "$o/slashlink") or die $!;
    symlink('folder', "$o/folderlink") or die $!;
    symlink('/', "$o/rootlink") or die $!;
    my @before = names($o);
    for my $p ("$o/file.txt/", "$o/folder/", "$o/newname/", "$o/folder", "$o/folder/.", "$o/folder/..",
               "$o/slashlink", "$o/folderlink", "$o/rootlink") {
        my ($ok, $why) = DudiTools::write_export($p, "written\n");
        ok(!$ok, "$p is refused");
        is($why, "$p: names a folder, not a file", 'and says it names a folder');
        is_deeply([ names($o) ], \@before, 'nothing is made beside it');
        is_deeply([ names("$o/folder") ], [], 'nor in the folder');
        is(slurp("$o/file.txt"), 'old file', 'the file is untouched');
    }
}

# ---- ".." goes back to the folder the walk came from: a folder on the way
# moved elsewhere while exports go through it never takes the export out of
# the folder the path names; and our own private file of two names stays
# private
{
    my ($in, $out) = ("$w/dd-in", "$w/dd-out");
    mkdir $_ for $in, $out, "$in/moved";
    my $mover = fork // die $!;
    if ($mover == 0) {
        my $end = time + 60;
        while (time < $end) {
            rename("$in/moved", "$out/moved") and rename("$out/moved", "$in/moved");
        }
        require POSIX;
        POSIX::_exit(0);
    }
    my $written = 0;
    for (1 .. 300) {
        last if -e "$out/victim";
        my ($ok) = DudiTools::write_export("$in/moved/../victim", "written\n");
        $written += $ok ? 1 : 0;
    }
    kill 'KILL', $mover;
    waitpid($mover, 0);
    ok(!-e "$out/victim", 'nothing is written outside the folder the path names');
    ok($written > 0, 'and exports through the moved folder are written');
    is(slurp("$in/victim"), "written\n", 'into the folder the path names');

    my $doc = "$w/dd-private";
    spew($doc, 'private');
    chmod 0600, $doc;
    link($doc, "$w/dd-second") or die $!;
    my $old = umask 022;
    my ($ok, $why) = DudiTools::write_export($doc, "new\n");
    umask $old;
    ok($ok, 'our private file of two names is written') or diag($why);
    is(sprintf('%04o', (stat $doc)[2] & 07777), '0600', 'and stays private');
}

# ---- a device or FIFO at the name is never replaced by the export, also
# through our own link
{
    my $o = "$w/devices";
    mkdir $o;
    require POSIX;
    POSIX::mkfifo("$o/fifo", 0600) or die $!;
    symlink('/dev/null', "$o/nulllink") or die $!;
    my @before = names($o);
    for my $c (["$o/fifo", "$o/fifo"], ["$o/nulllink", '/dev/null'], ['/dev/null', '/dev/null']) {
        my ($p, $named) = @$c;
        my ($ok, $why) = DudiTools::write_export($p, "written\n");
        ok(!$ok, "$p is refused");
        is($why, "$named: not a regular file; not replaced", 'and says why');
        ok(-p "$o/fifo" && -c '/dev/null', 'the FIFO and the device stay');
        is_deeply([ names($o) ], \@before, 'nothing is made beside it');
    }
}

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
    # A child reaped here is gone, and its pid may be another process's by
    # now: only one still running is stopped.
    my $running = waitpid($pid, POSIX::WNOHANG()) == 0;
    ok($running, 'the other user kept exchanging the names');
    if ($running) {
        kill 'KILL', $pid;
        waitpid($pid, 0);
    }
    my $theirs = -l "$race/out" ? "$race/swap" : "$race/out";
    is_deeply([ grep { $_ ne 'export.dsl' } names($theirs) ], [], 'no temporary file is left in their folder');
    is_deeply([ names($race) ], [ 'out', 'swap' ], 'nor beside it');
}

# ---- as root: a link root made in the user's own folder (~/shaders ->
# data, made with sudo) is followed as the user's own; a third user's link
# there is not (the user here is the other user, 65534)
SKIP: {
    skip 'needs root to make a link in another user\'s folder', 4 unless $> == 0;
    my $home = "$w/home";
    for my $f ($home, "$home/data") {
        mkdir $f, 0755 or die "$f: $!";
        chown 65534, 65534, $f;
    }
    symlink('data', "$home/shaders") or die $!;
    symlink('data', "$home/theirs") or die $!;
    system('chown', '-h', '65533:65533', "$home/theirs") == 0 or die 'chown -h failed';
    ok(as_other(sub { (DudiTools::write_export("$home/shaders/a.dsl", "exported\n"))[0] }), "root's link is followed");
    is(slurp("$home/data/a.dsl"), "exported\n", 'the export lands behind it');
    ok(as_other(sub {
        my ($ok, $why) = DudiTools::write_export("$home/theirs/b.dsl", "exported\n");
        return !$ok && $why eq "$home/theirs: a link another user owns or can replace; not written through";
    }), "a third user's link is refused");
    ok(!-e "$home/data/b.dsl", 'and nothing lands behind it');
}

# ---- as root: a folder its group or an ACL lets write is the user's alone
# only when no one else may write it; elsewhere a write through the user's
# own link there is refused. The rows are the table the program's writer is
# tested with too; each runs as the user 65534, whose folder it is, with
# lookups of the test's own.
SKIP: {
    skip 'needs root to act as another user', 1 unless $> == 0;
    my $data = "$w/shared-data";
    mkdir $data, 0700 or die $!;
    my $target = "$data/target";
    spew($target, 'precious');
    chown 65534, 65534, $data, $target;
    my ($daemon, $runTime) = (1, 43210);
    my %id = (me => 65534, private => 65534, root => 0, other => $daemon, runtime => $runTime);
    my %users = (0 => [ 'root', 'x', 0, 0 ], $daemon => [ 'daemon', 'x', $daemon, $daemon ],
                 65534 => [ 'nobody', 'x', 65534, 65534 ]);
    my %groups = (0 => [ 'root', 'x', 0, '' ], $daemon => [ 'daemon', 'x', $daemon, '' ],
                  65534 => [ 'nobody', 'x', 65534, '' ]);
    my %ok = (
        user      => sub { return @{ $users{ $_[0] } // [] }; },
        group     => sub { return @{ $groups{ $_[0] } // [] }; },
        each_user => sub { my ($visit) = @_; for (sort keys %users) { last unless $visit->(@{ $users{$_} }); } return 0; },
    );
    my %lookups = (
        ok         => \%ok,
        groupfails => { %ok, group => sub { $! = 5; return (); } },
        listfails  => { %ok, each_user => sub { return 5; } },
    );
    # The ACL of a row as the system stores it.
    my $aclBytes = sub {
        my ($text) = @_;
        my (@entries, $named);
        for my $item (split /,/, $text) {
            my ($tag, $who, $perms) = split /:/, $item, -1;
            my $perm = ($perms =~ /r/ ? 4 : 0) | ($perms =~ /w/ ? 2 : 0) | ($perms =~ /x/ ? 1 : 0);
            my $t = { u => $who eq '' ? 1 : 2, g => $who eq '' ? 4 : 8, m => 0x10, o => 0x20 }->{$tag};
            $named ||= $who ne '';
            push @entries, [ $t, $perm, $who eq '' ? 0xffffffff : $id{$who} ];
        }
        for my $d ([ 1, 7 ], [ 4, 7 ], [ 0x20, 5 ], $named ? ([ 0x10, 7 ]) : ()) {
            push @entries, [ $d->[0], $d->[1], 0xffffffff ] unless grep { $_->[0] == $d->[0] } @entries;
        }
        @entries = sort { $a->[0] <=> $b->[0] || $a->[2] <=> $b->[2] } @entries;
        return pack('V', 2) . join '', map { pack 'vvV', @$_ } @entries;
    };
    require Config;
    my $setxattr = { x86_64 => 188, aarch64 => 5 }->{ (do { no warnings 'once'; $Config::Config{archname} } =~ /^([^-]+)/)[0] };
    skip 'no setxattr number known here', 1 unless defined $setxattr;
    open(my $rows, '<', "$table/writers/shared-folder.txt") or die "$table/writers/shared-folder.txt: $!";
    my $n = 0;
    while (my $line = <$rows>) {
        next if $line =~ /^\s*(#|$)/;
        my ($group, $acl, $lookup, $answer, $what) = split ' ', $line, 5;
        chomp $what;
        spew($target, 'precious');
        my $f = "$w/group" . $n++;
        mkdir $f or die $!;
        chown 65534, $id{$group}, $f;
        chmod 0775, $f;
        if ($acl ne '-') {
            my $bytes = $aclBytes->($acl);
            if (syscall($setxattr, my $p = $f, my $name = 'system.posix_acl_access', $bytes, length $bytes, 0) != 0) {
                fail("$what: no ACL can be set here: $!");
                next;
            }
        }
        symlink($target, "$f/mylink") or die $!;
        system('chown', '-h', '65534:65534', "$f/mylink") == 0 or die 'chown -h failed';
        my $alone = $answer eq 'alone';
        ok(as_other(sub {
            no warnings 'once';
            local %DudiTools::LOOKUP = %{ $lookups{$lookup} };
            my ($ok, $why) = DudiTools::write_export("$f/mylink", "exported\n");
            return $alone ? $ok : !$ok && $why eq "$f/mylink: a link another user owns or can replace; not written through";
        }), "$what: " . ($alone ? 'written' : 'refused'));
        is(slurp($target), $alone ? "exported\n" : 'precious', "$what: the link's target");
    }
    close $rows;
    ok($n > 0, 'the table of shared folders was read');
}

# ---- a link under /proc to a file that was removed, or replaced by a save
# beside it, is refused and nothing is made: not a file of the name the
# link gives
{
    my $gone = "$w/gone.dsl";
    my $replaced = "$w/replaced.dsl";
    spew($_, 'old') for $gone, $replaced;
    open(my $g, '<', $gone) or die $!;
    open(my $r, '<', $replaced) or die $!;
    unlink $gone;
    my ($ok, $why) = DudiTools::write_export($replaced, "saved\n");
    ok($ok, 'a save beside the file replaces it') or diag($why);
    my @before = names($w);
    for my $fh ($g, $r) {
        my $link = '/proc/self/fd/' . fileno($fh);
        ($ok, $why) = DudiTools::write_export($link, "written\n");
        ok(!$ok, "$link is refused");
        like($why // '', qr{: leads to a file or folder that was removed; not written through\z}, 'and says why');
        is_deeply([ names($w) ], \@before, 'nothing is made');
    }
    is(slurp($replaced), "saved\n", 'the saved file stays');
}

# ---- as root: a link under /proc is followed only to what it leads to:
# the current folder of a process in a mount namespace of its own names
# another folder here, and the export is refused
SKIP: {
    skip 'needs root to mount', 3 unless $> == 0;
    my $place = "$w/nsplace";
    mkdir $place or die $!;
    my $pid = open(my $ns, '-|', 'unshare', '-m', '--propagation', 'private', 'sh', '-c',
                   "mount -t tmpfs brndtest '$place' && cd '$place' && echo ready && exec sleep 120");
    my $ready = $pid ? <$ns> : undef;
    if (!defined $ready || $ready ne "ready\n") {
        kill 'KILL', $pid if $pid;
        skip 'no mount namespace of its own here (unshare -m)', 3;
    }
    my $link = "/proc/$pid/cwd";
    my ($code, $out) = outfling("$link/a.dsl");
    is($code, 1, "$link/a.dsl fails the export");
    like($out, qr{\Q$link\E: its text names another file or folder than the one it leads to; not written through}, 'and says why');
    is_deeply([ names($place) ], [], 'nothing is made in the folder of that name here');
    kill 'KILL', $pid;
    close $ns;
}

# ---- as root: a folder's default ACL gives nobody what the umask would
# not: with one naming daemon in the user's own folder and in another
# user's, both writers give a new file the mode the umask gives and a
# replaced file of the user's its old mode; in the other user's folder the
# file keeps none of the ACL's entries, in the user's own it keeps them
SKIP: {
    skip 'needs root for a folder of another user', 1 unless $> == 0;
    require Config;
    my $arch = (do { no warnings 'once'; $Config::Config{archname} } =~ /^([^-]+)/)[0];
    my ($setxattr, $getxattr, $removexattr) = @{ { x86_64 => [ 188, 191, 197 ], aarch64 => [ 5, 8, 14 ] }->{$arch} // [] };
    skip 'no xattr call numbers known here', 1 unless defined $setxattr;
    my $acl = pack('V', 2) . join '', map { pack 'vvV', @$_ }
        [ 1, 7, 0xffffffff ], [ 2, 7, 1 ], [ 4, 5, 0xffffffff ], [ 0x10, 7, 0xffffffff ], [ 0x20, 5, 0xffffffff ];
    my $hasAcl = sub {
        my $buf = "\0" x 256;
        return syscall($getxattr, my $p = $_[0], my $name = 'system.posix_acl_access', $buf, 256) > 0;
    };
    my %writers = (
        export     => sub { return (DudiTools::write_export($_[0], "new\n"))[0]; },
        'work file' => sub { return DudiTools::write_file($_[0], "new\n"); },
    );
    for my $f ([ "the user's own folder", 0, 1 ], [ "another user's folder", 65534, 0 ]) {
        my ($what, $owner, $keeps) = @$f;
        my $folder = "$w/dacl-$owner";
        mkdir $folder, 0755 or die $!;
        chown $owner, $owner, $folder;
        if (syscall($setxattr, my $p = $folder, my $name = 'system.posix_acl_default', $acl, length $acl, 0) != 0) {
            skip "no default ACL can be set here: $!", 1;
        }
        for my $mask (022, 027, 077) {
            my $old = umask $mask;
            for my $wn (sort keys %writers) {
                my $where = sprintf('%s, %s, umask %04o', $what, $wn, $mask);
                my $made = sprintf('%s/new-%o-%s', $folder, $mask, $wn);
                ok($writers{$wn}->($made), "$where: a new file is written");
                is(sprintf('%04o', (stat $made)[2] & 07777), sprintf('%04o', 0666 & ~$mask), "$where: its mode");
                is($hasAcl->($made) ? 1 : 0, $keeps, "$where: the ACL's entries " . ($keeps ? 'stay' : 'go'));
                my $replaced = sprintf('%s/old-%o-%s', $folder, $mask, $wn);
                umask 077;
                spew($replaced, 'old');
                umask $mask;
                syscall($removexattr, my $q = $replaced, my $n2 = 'system.posix_acl_access');
                chmod 0640, $replaced;
                ok($writers{$wn}->($replaced), "$where: our file is replaced");
                is(sprintf('%04o', (stat $replaced)[2] & 07777), '0640', "$where: it keeps its mode");
                ok(!$hasAcl->($replaced), "$where: with no ACL entries") unless $keeps;
            }
            umask $old;
        }
    }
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
