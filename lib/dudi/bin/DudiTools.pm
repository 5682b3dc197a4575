# DudiTools.pm - shared parts of the dudi renderer library's tools:
# messages, the kill-file watch of background tools, the render-options
# and settings readers, the argument information reader and the checker
# of the dudi shading language (see LANGUAGE.txt).
package DudiTools;
use strict;
use warnings;
# The modules that only the background tools need (POSIX, Time::HiRes,
# File::Temp, File::Copy) are loaded by the functions that use them, so
# that the waited tools start without them.

our $TOOL = 'dudi';

# A file that would grow past the user's file-size limit is a write that
# fails ("File too large") and is reported as such, not a signal that ends
# the tool with a partial file left behind.
$SIG{XFSZ} = 'IGNORE';

sub say_err { print STDERR "$TOOL: ", join('', @_), "\n"; }

# ---------------------------------------------------------------- files

sub read_file {
    my ($path) = @_;
    open(my $fh, '<', $path) or return undef;
    binmode $fh;
    local $/;
    my $s = <$fh>;
    close $fh;
    return $s // '';
}

# Writes $text as the whole file at $path: 1, or 0 with the reason in $!. A
# write cut short (the file-size limit, a full disk) is a failure. Room for
# the new bytes is taken before the first old byte changes, so that such a
# failure leaves the old content whole, and a file this write made is
# removed again; the file is cut to the new length once every byte is
# written. A file it makes has the mode the umask gives (see new_file_mode).
sub write_file {
    my ($path, $text) = @_;
    require Fcntl;
    require Errno;
    my $created = 0;
    my $fh;
    for (1 .. 10) {
        last if sysopen($fh, $path, Fcntl::O_WRONLY());
        return 0 unless $!{ENOENT};
        # Made exclusively with no permission for anyone else, so that
        # nobody opens it before its mode is given.
        if (sysopen($fh, $path, Fcntl::O_WRONLY() | Fcntl::O_CREAT() | Fcntl::O_EXCL(), 0600)) {
            $created = 1;
            last;
        }
        return 0 unless $!{EEXIST};
    }
    return 0 unless $fh;
    binmode $fh;
    my @made = stat $fh;
    my $length = length $text;
    my $ok = (!$created || new_file_mode($fh, dir_of($path), 0666 & ~umask()))
        && reserve($fh, $length) && seek($fh, 0, 0) && (print $fh $text) && $fh->flush && truncate($fh, $length);
    my $err = $ok ? 0 : $! + 0;
    if (!close($fh) && $ok) { $ok = 0; $err = $! + 0; }
    if (!$ok && $created) {
        my @now = lstat $path;
        unlink $path if @now && @made && $now[0] == $made[0] && $now[1] == $made[1];
    }
    $! = $err unless $ok;
    return $ok ? 1 : 0;
}

# Gives the file this write made (open as $fh) in the folder $folder the
# permission bits $mode. Where the folder has a default ACL, the file was
# made with its entries in place of the umask: unless the folder is the
# user's own (whose default ACL is the user's own choice), they go, so that
# nobody else gets what the mode does not give. Where they cannot be taken
# off (a machine whose call for it is not known here), the file stays the
# user's alone. 1, or 0 with the reason in $!.
sub new_file_mode {
    my ($fh, $folder, $mode) = @_;
    my @dir = stat $folder;
    return 0 unless @dir;
    if ($dir[4] != $>) {
        my $nr = syscall_number('fremovexattr');
        if (!defined $nr) {
            $mode &= 0700;
        } elsif (syscall($nr, fileno($fh), my $name = 'system.posix_acl_access') != 0) {
            return 0 unless $!{ENODATA} || $!{EOPNOTSUPP};
        }
    }
    chmod($mode, $fh);    # a file system that keeps no mode: the user's alone
    return 1;
}

# Takes room for the first $length bytes of the open file, growing it to
# that length when it is shorter: 1, or 0 with the reason in $! (the file
# then keeps its old length). Where the file system or the machine has no
# reservation of its own (fallocate; ext2 and vfat have none), the file is
# grown past its old end by writing zeros there: the old bytes stay, and
# what overwrites them needs no room they do not have.
sub reserve {
    my ($fh, $length) = @_;
    require Errno;
    return 1 unless $length > 0;
    my $old = -s $fh;
    return 0 unless defined $old;
    my $nr = syscall_number('fallocate');
    if (defined $nr) {
        return 1 if syscall($nr, fileno($fh), 0, 0, $length) == 0;
        if (!$!{EOPNOTSUPP} && !$!{ENOSYS}) {
            my $err = $! + 0;
            truncate($fh, $old) if (-s $fh // $old) != $old;
            $! = $err;
            return 0;
        }
    }
    return 1 if $length <= $old;
    my $ok = defined sysseek($fh, $old, 0);
    for (my $left = $length - $old; $ok && $left > 0;) {
        my $n = syswrite($fh, "\0" x ($left < 65536 ? $left : 65536));
        $ok = defined $n && $n > 0;
        $! = &Errno::ENOSPC() if defined $n && $n == 0;
        $left -= $n if $ok;
    }
    return 1 if $ok;
    my $err = $! + 0;
    truncate($fh, $old);
    $! = $err;
    return 0;
}

# The shape of the names of the files written beside their targets: the
# program's writer makes the same, and removes those a killed write left.
our $TEMP_TEMPLATE = '.brXXXXXX';
our $TEMP_SUFFIX = '.brtmp';

# Writes an export as the program saves a document: into a new file beside
# the target (an unpredictable name, made exclusively), renamed over it once
# complete, so that a failed write (a full disk) leaves the old file whole.
# The path is walked a name at a time by entering each folder (see
# enter_export_folder), and the new file is made and renamed inside the
# folder entered last: what was checked is what is written into. Every link
# met on the way (a folder of the path, or one inside what an earlier link
# names) is followed only as may_follow_link allows; the file a followed
# link names is replaced and the link stays. A path that ends in "/" or
# names a folder is refused. The new file has the permission bits (never
# the set-id or sticky bits) and, where permitted, the group of an old file
# of the user's own with no other name, and over any other file (or none)
# the mode a new file gets. The walk and the write run in a child process,
# the only one whose current folder moves. Returns 1, or (0, reason).
sub write_export {
    my ($path, $text) = @_;
    pipe(my $from, my $to) or return (0, "$path: $!");
    my $pid = fork();
    if (!defined $pid) {
        my $err = "$!";
        close $from;
        close $to;
        return (0, "$path: $err");
    }
    if ($pid == 0) {
        close $from;
        my ($ok, $why) = eval { write_in_place($path, $text) };
        ($ok, $why) = (0, "$path: " . ($@ =~ s/\n\z//r)) if $@;
        print $to ($ok ? '1' : "0$why");
        close $to;
        require POSIX;
        POSIX::_exit(0);
    }
    close $to;
    my $answer = do { local $/; <$from> } // '';
    close $from;
    waitpid($pid, 0);
    return 1 if $answer eq '1';
    return (0, $answer eq '' ? "$path: the write was ended before it finished" : substr($answer, 1));
}

# The writing half of write_export, in its child.
sub write_in_place {
    my ($path, $text) = @_;
    my ($folder, $name) = enter_export_folder($path);
    return (0, $name) unless defined $folder;
    my $target = $folder eq '' ? $name : $folder eq '/' ? "/$name" : "$folder/$name";
    require File::Temp;
    my ($fh, $tmp) = eval { File::Temp::tempfile($TEMP_TEMPLATE, DIR => '.', SUFFIX => $TEMP_SUFFIX, UNLINK => 0) };
    return (0, ($folder eq '' ? '.' : $folder) . ': ' . ($@ =~ s/ at .*//sr)) unless $fh;
    # A second name of the old file may be another user's hard link to a
    # file of ours, whose loose mode would then let them write the export;
    # such a file of ours gives no looser a mode than its own.
    my @old = lstat $name;
    my $ours = @old && -f _ && $old[4] == $>;
    my $mode = 0666 & ~umask() & ($ours ? $old[2] : 0777);
    if ($ours && $old[3] == 1) {
        chown(-1, $old[5], $fh);    # not a member of that group: ours stays
        $mode = $old[2] & 0777;
    }
    binmode $fh;
    my $ok = new_file_mode($fh, '.', $mode) && (print $fh $text) && $fh->flush && $fh->sync;
    my $err = $ok ? '' : "$!";
    if (!close($fh) && $ok) { $ok = 0; $err = "$!"; }
    if ($ok && !rename($tmp, $name)) { $ok = 0; $err = $!; }
    if (!$ok) {
        unlink $tmp;
        return (0, "$target: $err");
    }
    return 1;
}

# Makes the folder that an export to $path writes into the current folder,
# walking the path a name at a time from the root (or the current folder)
# without following a link unchecked: a name that lstat shows as a folder is
# entered and the folder entered must be that one (else another user put
# something else in its place meanwhile and the export fails); a link is
# followed only as may_follow_link allows it in the current folder, which
# no one else can then change. Returns (the folder's path for messages, ''
# for the current folder; the file's name in it), or (undef, reason).
sub enter_export_folder {
    my ($path) = @_;
    my $why = sub { my ($what, $errno) = @_; local $! = $errno; return (undef, "$what: $!"); };
    my $aFolder = sub { return (undef, "$path: names a folder, not a file"); };
    require Errno;
    return $why->($path, &Errno::ENOENT()) if $path eq '';
    return $aFolder->() if $path =~ m{/\z};
    # The names of a path in order; a path (a link) that ends in "/" names a
    # folder, so its last name is followed by "." and never ends the walk as
    # a file.
    my $names = sub { my ($p) = @_; return ((grep { $_ ne '' } split m{/}, $p), ($p =~ m{/\z} ? ('.') : ())); };
    # The names still to walk, the next one last; $done is the folder
    # entered ('' for the current folder).
    my @todo = reverse $names->($path);
    my $done = '';
    # The folders walked through (their identities), the last one
    # entered last: ".." goes back to the one before, which must be the one
    # the walk came from, so that another user who moves a folder of theirs
    # after it was entered cannot turn ".." elsewhere.
    my @above;
    my $replaced = sub { return (undef, "$_[0]: replaced while the export entered it; not written"); };
    if ($path =~ m{^/}) {
        chdir '/' or return $why->('/', $! + 0);
        $done = '/';
    }
    my $hops = 0;
    # The links under /proc met on the way, the last one met last, each with
    # how many names were still to walk after it and what it leads to: once
    # the walk is back to that many, its text has been walked, and what it
    # reached must be what the link leads to. A link of a process in another
    # mount namespace, or of a file on a file system since unmounted, has a
    # text that names some other file here.
    my @procLinks;
    my $reached = sub {
        my ($left, @st) = @_;
        while (@procLinks && $procLinks[-1][0] == $left) {
            my ($after, $dev, $ino, $link) = @{ pop @procLinks };
            return "$link: its text names another file or folder than the one it leads to; not written through"
                unless @st && $st[0] == $dev && $st[1] == $ino;
        }
        return undef;
    };
    while (@todo) {
        if (@procLinks && $procLinks[-1][0] == @todo) {
            my $other = $reached->(scalar @todo, stat '.');
            return (undef, $other) if defined $other;
        }
        my $name = pop @todo;
        my $next = $done eq '' ? $name : $done eq '/' ? "/$name" : "$done/$name";
        if ($name eq '..' && @above) {
            return $aFolder->() unless @todo;
            my ($dev, $ino) = @{ pop @above };
            chdir '..' or return $why->($next, $! + 0);
            my @here = stat '.';
            return $replaced->($next) unless @here && $here[0] == $dev && $here[1] == $ino;
            $done = $next;
            next;
        }
        my @st = lstat $name;
        if (!@st) {
            # A file that does not exist yet is made in the folder; a link
            # under /proc that names it leads to something that exists.
            if (!@todo && $!{ENOENT}) {
                my $other = $reached->(0);
                return defined $other ? (undef, $other) : ($done, $name);
            }
            return $why->($next, $! + 0);
        }
        if (-l _) {
            return $why->($path, &Errno::ELOOP()) if ++$hops > 40;
            my @folder = stat '.';
            return (undef, "$next: a link another user owns or can replace; not written through")
                unless @folder && may_follow_link(\@st, \@folder, group_writers_besides('.', \@folder));
            my $to = readlink $name;
            return $why->($next, $! + 0) unless defined $to;
            if (on_proc('.')) {
                # Where the system itself takes the link.
                my @leads = stat $name;
                return $why->($next, $! + 0) unless @leads;
                return (undef, "$next: leads to a file or folder that was removed; not written through")
                    if leads_to_removed_file(\@leads, $to);
                push @procLinks, [ scalar @todo, $leads[0], $leads[1], $next ];
            }
            if ($to =~ m{^/}) {
                chdir '/' or return $why->('/', $! + 0);
                $done = '/';
                @above = ();
            }
            push @todo, reverse $names->($to);
            next;
        }
        if (!@todo) {
            return $aFolder->() if -d _;
            # A device, FIFO or socket is never replaced by a file.
            return (undef, "$next: not a regular file; not replaced") unless -f _;
            my $other = $reached->(0, @st);
            return defined $other ? (undef, $other) : ($done, $name);
        }
        return $why->($next, &Errno::ENOTDIR()) unless -d _;
        my @from = stat '.';
        chdir $name or return $why->($next, $! + 0);
        my @here = stat '.';
        return $replaced->($next) unless @here && $here[0] == $st[0] && $here[1] == $st[1];
        push @above, [ $from[0], $from[1] ] if $name ne '.' && $name ne '..' && @from;
        $done = $next;
    }
    # Nothing but folders (a link to "/"): no file name to write.
    return $aFolder->();
}

# The user and group lookups of the rule, which a test may replace: the
# entries as getpwuid, getgrgid and getpwent give them (an empty list when
# there is none, or when the lookup failed).
our %LOOKUP = (
    user       => sub { return getpwuid $_[0]; },
    group      => sub { return getgrgid $_[0]; },
    # Calls the sub with each user's entry until it returns false: 0, or
    # the errno of a list that could not be read to its end.
    each_user  => sub {
        my ($visit) = @_;
        my $err = 0;
        setpwent();
        while (1) {
            # The end of the list leaves errno alone (or says ENOENT);
            # anything else it says is a failure.
            local $! = 0;
            my @pw = getpwent();
            if (!@pw) {
                $err = $!{ENOENT} ? 0 : $! + 0;
                last;
            }
            last unless $visit->(@pw);
        }
        endpwent();
        return $err;
    },
);

# Whether a user other than the user may be in the group $gid: for every
# group but the user's own private group (the user's primary group, named
# as the user, no other user's primary group, listing no member but the
# user). A group can be given to a process at run time without any database
# showing it, so no other group is taken for the user's alone; neither is
# one whose lookup failed, nor any when the user list cannot be read.
sub others_in_group {
    my ($gid) = @_;
    my @me = $LOOKUP{user}->($>);
    return 1 unless @me && $me[3] == $gid;
    my @group = $LOOKUP{group}->($gid);
    return 1 unless @group && $group[0] eq $me[0];
    for my $member (split ' ', $group[3] // '') {
        return 1 if $member ne $me[0];
    }
    my $others = 0;
    my $err = $LOOKUP{each_user}->(sub { $others = $_[3] == $gid && $_[2] != $>; return !$others; });
    return ($err || $others) ? 1 : 0;
}

# The number of a system call that Perl has no function for, on this
# machine's architecture; undef where it is not known.
sub syscall_number {
    my ($name) = @_;
    require Config;
    my %numbers = (
        x86_64  => { getxattr => 191, fallocate => 285, fremovexattr => 199, statfs => 137 },
        aarch64 => { getxattr => 8, fallocate => 47, fremovexattr => 16, statfs => 43 },
    );
    my ($arch) = (do { no warnings 'once'; $Config::Config{archname} } // '') =~ /^([^-]+)/;
    return $numbers{$arch // ''}{$name};
}

# Whether the access ACL of the folder at $path, whose group is $gid, lets
# anyone but the user (and root) write it: a named user other than the user
# and root, a named group or the folder's own group other than the user's
# own private group, each as far as the ACL's mask lets them, or everyone.
# Entries that give write to no one but the user and root make nobody else
# a writer, whatever the mask allows. An ACL that cannot be read or
# understood is taken to let others write; undef where the folder has none.
sub acl_lets_others_write {
    my ($path, $gid) = @_;
    my $nr = syscall_number('getxattr');
    return 1 unless defined $nr;
    require Errno;
    my $acl;
    for (my $size = 256; ; $size *= 2) {
        my $buf = "\0" x $size;
        my $n = syscall($nr, $path, my $name = 'system.posix_acl_access', $buf, $size);
        if ($n >= 0) { $acl = substr($buf, 0, $n); last; }
        return undef if $!{ENODATA} || $!{EOPNOTSUPP};
        return 1 unless $!{ERANGE} && $size < (1 << 20);
    }
    # A version word, then entries of a tag, permissions and an id, all
    # little-endian.
    return 1 if length($acl) < 4 || (length($acl) - 4) % 8 || unpack('V', $acl) != 2;
    my @entries = map { [ unpack 'vvV', substr($acl, 4 + 8 * $_, 8) ] } 0 .. (length($acl) - 4) / 8 - 1;
    my $mask = 07;
    $mask = $_->[1] for grep { $_->[0] == 0x10 } @entries;
    for my $e (@entries) {
        my ($tag, $perm, $id) = @$e;
        return 1 if $tag == 0x20 && ($perm & 2);
        next unless $perm & $mask & 2;
        return 1 if $tag == 0x02 && $id != $> && $id != 0;
        return 1 if $tag == 0x04 && others_in_group($gid);
        return 1 if $tag == 0x08 && others_in_group($id);
    }
    return 0;
}

# Whether a user other than the user may write the folder at $path (stat
# fields $folder) through its group or its access ACL. With an ACL the
# group bits show its mask: where they hold no write, no entry grants it;
# otherwise its entries tell.
sub group_writers_besides {
    my ($path, $folder) = @_;
    return 0 unless $folder->[2] & 020;
    my $acl = acl_lets_others_write($path, $folder->[5]);
    return $acl if defined $acl;
    return others_in_group($folder->[5]);
}

# Whether the folder at $path lies on the system's /proc, whose links
# (/proc/self/fd/N, /proc/PID/cwd) lead where the system keeps them,
# whatever their text says. Where that cannot be told, it may.
sub on_proc {
    my ($path) = @_;
    my $nr = syscall_number('statfs');
    return 1 unless defined $nr;
    my $buf = "\0" x 256;
    return 1 unless syscall($nr, my $p = $path, $buf) == 0;
    return unpack('q', $buf) == 0x9fa0 ? 1 : 0;
}

# Whether a link of the system's under /proc, which holds $to and leads to
# what stat says in @$leads, leads to a file or folder that no longer has
# the name it gives: one that was removed, whose text the system ends with
# " (deleted)". Walking that text would make a new file of that name, or
# reach whatever now has it.
sub leads_to_removed_file {
    my ($leads, $to) = @_;
    return 1 if $leads->[3] == 0;
    return 0 unless $to =~ m{^/} && $to =~ / \(deleted\)\z/;
    my @named = stat $to;
    return !(@named && $named[0] == $leads->[0] && $named[1] == $leads->[1]);
}

# Whether a user other than the user (and root) may put a name in a folder
# (stat fields): the folder is not the user's or root's, or everyone may
# write it, or its group bits let write and $othersMayWrite holds (the
# answer of group_writers_besides for the folder).
sub others_may_add_names {
    my ($folder, $othersMayWrite) = @_;
    return 1 if $folder->[4] != $> && $folder->[4] != 0;
    return 1 if $folder->[2] & 002;
    return 0 unless $folder->[2] & 020;
    return $othersMayWrite ? 1 : 0;
}

# Whether a write may follow a link (lstat fields) in a folder (stat
# fields), as the program's writer decides it: only where no other user
# could have made or changed it. The link is the user's own or root's, and
# either no other user may put names in the folder (others_may_add_names),
# or the folder is the user's or root's and sticky (as /tmp: no one else
# can rename or replace the link) and the link has no other name (a second
# name may be one another user made of it elsewhere and moved here).
sub may_follow_link {
    my ($link, $folder, $othersMayWrite) = @_;
    return 0 if $link->[4] != $> && $link->[4] != 0;
    return 1 unless others_may_add_names($folder, $othersMayWrite);
    my $ownersFolder = $folder->[4] == $> || $folder->[4] == 0;
    return ($ownersFolder && ($folder->[2] & 01000) && $link->[3] == 1) ? 1 : 0;
}

# The folder part of a path, as File::Basename's dirname gives it.
sub dir_of {
    my ($path) = @_;
    $path =~ s{/+\z}{} if $path =~ m{[^/]};
    return '/' if $path =~ m{^/+\z};
    return '.' unless $path =~ m{/};
    $path =~ s{/+[^/]*\z}{};
    return $path eq '' ? '/' : $path;
}

# The library directory: BRND_LIB when it names a directory, else the
# folder above bin/.
sub lib_dir {
    my $lib = $ENV{BRND_LIB};
    return $lib if defined $lib && $lib ne '' && -d $lib;
    my $dir = dir_of(__FILE__) . '/..';
    if ($dir !~ m{^/}) {
        require Cwd;
        $dir = Cwd::getcwd() . "/$dir";
    }
    return $dir;
}

# ---------------------------------------------------------------- kill file

# Background tools stop once the file named by BRND_KILLFILE exists.
sub killed {
    my $k = $ENV{BRND_KILLFILE};
    return defined $k && $k ne '' && -e $k;
}

# Sleeps for up to $secs seconds in slices of 50 ms; returns 1 as soon as
# the kill file exists, 0 when the time ran out.
sub nap {
    my ($secs) = @_;
    require Time::HiRes;
    my $end = Time::HiRes::time() + $secs;
    while (1) {
        return 1 if killed();
        my $left = $end - Time::HiRes::time();
        return 0 if $left <= 0;
        Time::HiRes::sleep($left < 0.05 ? $left : 0.05);
    }
}

# Runs the work of a background tool in a child process (with a process
# group of its own, so that programs it starts belong to it) while this
# process watches the kill file every 50 ms. Returns the child's exit code,
# or undef when the kill file appeared: the child and its group have then
# been ended. However long a single step of the work takes, the tool stops
# within the half second.
sub run_watched {
    my ($work) = @_;
    require POSIX;
    require Time::HiRes;
    return undef if killed();
    my $pid = fork();
    die "cannot fork: $!\n" unless defined $pid;
    if ($pid == 0) {
        setpgrp(0, 0);
        $| = 1;
        my $code = eval { $work->() };
        if (!defined $code) { print STDERR "$TOOL: $@" if $@; $code = 1; }
        POSIX::_exit($code);
    }
    # Both processes make the group, whichever runs first.
    setpgrp($pid, $pid);
    while (1) {
        my $r = waitpid($pid, POSIX::WNOHANG());
        if ($r == $pid) {
            my $st = $?;
            return ($st & 127) ? 128 + ($st & 127) : $st >> 8;
        }
        if (killed()) {
            kill 'TERM', -$pid;
            my $end = Time::HiRes::time() + 0.2;
            while (waitpid($pid, POSIX::WNOHANG()) != $pid) {
                if (Time::HiRes::time() > $end) { kill 'KILL', -$pid; waitpid($pid, 0); last; }
                Time::HiRes::sleep(0.01);
            }
            return undef;
        }
        Time::HiRes::sleep(0.05);
    }
}

# Copies the named files into a private folder, so that the program may
# rewrite its work directory while a background tool runs. Returns a hash
# of original path to copy (a missing file maps to undef) and keeps the
# folder until the process ends. When the folder cannot be made or a file
# cannot be copied whole (a full disk, the file-size limit), nothing is
# kept: undef and the reason, which names the file and the system's word.
my @keep;
sub snapshot {
    my (@paths) = @_;
    require File::Temp;
    require File::Copy;
    my $dir = eval { File::Temp->newdir('dudiXXXXXX', TMPDIR => 1, CLEANUP => 1) };
    if (!$dir) {
        (my $why = $@) =~ s/ at \S+ line \d+\.?\s*\z//;
        $why =~ s/^Error in tempdir\(\) using [^:]*: Could not create directory /cannot create folder /;
        return (undef, $why);
    }
    my %copy;
    my $n = 0;
    for my $p (@paths) {
        next unless defined $p && $p ne '';
        if (-f $p) {
            my $c = "$dir/in" . $n++;
            if (!File::Copy::copy($p, $c)) {
                my $why = "$!";
                unlink $c;
                return (undef, "cannot copy $p to $c: $why");
            }
            $copy{$p} = $c;
        } else {
            $copy{$p} = undef;
        }
    }
    push @keep, $dir;
    return \%copy;
}

# ---------------------------------------------------------------- render options

# The render-options file: lines "setenv NAME VALUE" with the value in
# double quotes, backslash escaping the next character.
sub read_renopts {
    my ($path) = @_;
    my %opt;
    return \%opt unless defined $path && $path ne '';
    my $text = read_file($path);
    return \%opt unless defined $text;
    for my $line (split /\r?\n/, $text) {
        next unless $line =~ /^\s*setenv\s+(\S+)\s*(.*?)\s*$/;
        my ($name, $rest) = ($1, $2);
        $opt{$name} = unquote($rest);
    }
    return \%opt;
}

sub unquote {
    my ($s) = @_;
    return $s unless $s =~ /^"/;
    my $out = '';
    my $i = 1;
    while ($i < length $s) {
        my $c = substr($s, $i, 1);
        if ($c eq '\\' && $i + 1 < length $s) { $out .= substr($s, $i + 1, 1); $i += 2; next; }
        last if $c eq '"';
        $out .= $c;
        $i++;
    }
    return $out;
}

# ---------------------------------------------------------------- settings

# What the tools need of the library's brnd.def: the plain "ext." keys,
# the shader interface extensions per shader type and the declaration
# heads of the data types.
sub read_settings {
    my ($libdir) = @_;
    my %s = (ext => {}, iface => {}, types => {
        float => 'float', xyz => 'point', rgb => 'color', string => 'string' });
    my $text = read_file("$libdir/brnd.def");
    return \%s unless defined $text;
    my @lines = split /\r?\n/, $text;
    for (my $i = 0; $i < @lines; $i++) {
        my $l = $lines[$i];
        if ($l =~ /^\s*ext\.shaderiface\s+(\S+)\s+(\S+)/) {
            $s{iface}{$1} = $2;
        } elsif ($l =~ /^\s*(ext\.\w+)\s+(\S+)/) {
            $s{ext}{$1} = $2;
        } elsif ($l =~ /^\s*datatype\.add\b/) {
            my ($name, $head) = ('', '');
            for ($i++; $i < @lines && $lines[$i] !~ /^\}/; $i++) {
                (my $c = $lines[$i]) =~ s/#.*//;
                $name = $1 if $c =~ /^\s*name\s+(\S+)/;
                $head = unquote($1) if $c =~ /^\s*declarehead\s+(.*?)\s*$/;
            }
            ($head = $head) =~ s/\s+$//;
            $s{types}{$name} = $head if $name ne '';
        }
    }
    return \%s;
}

# The language type of an argument from the cast name the program wrote.
sub cast_type {
    my ($settings, $cast) = @_;
    my $t = $cast;
    $t =~ s/^generic:?//;
    my $head = $settings->{types}{$t};
    return $head if defined $head && $head ne '';
    return $t;
}

# ---------------------------------------------------------------- arginfo

# Reads the argument information block from an array of lines (without
# line ends). Returns a hash: help (array of lines), args (array of hashes
# with name, cast, value, min, max, box, button, comments, line), end (index
# of the first line after "EndArginfo"), or error and line on a fault.
sub parse_arginfo {
    my ($lines) = @_;
    my %r = (help => [], args => [], end => 0);
    my $i = 0;
    $i++ while $i < @$lines && $lines->[$i] =~ /^\s*$/;
    return \%r if $i >= @$lines || $lines->[$i] ne 'Help';
    my $fail = sub { $r{error} = $_[0]; $r{line} = $_[1] + 1; return \%r; };
    $i++;
    return $fail->("argument information: expected '{' after Help", $i) unless ($lines->[$i] // '') eq '{';
    for ($i++; $i < @$lines && $lines->[$i] ne '}'; $i++) {
        (my $h = $lines->[$i]) =~ s/^>//;
        push @{ $r{help} }, $h;
    }
    return $fail->('argument information: help text is not closed', $i) if $i >= @$lines;
    my %known = map { $_ => 1 } qw(Stow Lock Pin BoxTitle ButtonTitle Comments MinMax);
    for ($i++; $i < @$lines; $i++) {
        my $l = $lines->[$i];
        next if $l =~ /^\s*$/;
        if ($l eq 'EndArginfo') { $r{end} = $i + 1; return \%r; }
        return $fail->("argument information: unexpected line '$l'", $i) unless $l =~ /^ArgName (.*)$/;
        my %a = (name => $1, line => $i + 1, comments => '');
        $i++;
        return $fail->("argument information: expected '{' after ArgName $a{name}", $i)
            unless ($lines->[$i] // '') eq '{';
        my $last = '';
        for ($i++; $i < @$lines && $lines->[$i] ne '}'; $i++) {
            my $k = $lines->[$i];
            if ($k =~ /^    (\S+)\s(.*)$/ || $k =~ /^    (\S+)()$/) {
                my ($key, $val) = ($1, $2);
                $val =~ s/^\s+//;
                if ($known{$key}) {
                    if ($key eq 'MinMax') { @a{qw(min max)} = split ' ', $val; }
                    elsif ($key eq 'BoxTitle') { $a{box} = $val; }
                    elsif ($key eq 'ButtonTitle') { $a{button} = $val; }
                    elsif ($key eq 'Comments') { $a{comments} = $val; }
                    else { $a{lc $key} = $val; }
                    $last = $key;
                    next;
                }
                if (!defined $a{cast} && $key =~ /^(float|xyz|rgb|rgba|string|generic\S*)$/) {
                    $a{cast} = $key;
                    $a{value} = $val;
                    $a{valueline} = $i + 1;
                    $last = $key;
                    next;
                }
            }
            # A comment holding a line feed continues on the next line.
            if ($last eq 'Comments') { $a{comments} .= "\n$k"; next; }
            return $fail->("argument information: unexpected line '$k' in ArgName $a{name}", $i);
        }
        return $fail->("argument information: ArgName $a{name} is not closed", $i) if $i >= @$lines;
        return $fail->("argument information: ArgName $a{name} has no value", $i) unless defined $a{cast};
        push @{ $r{args} }, \%a;
    }
    return $fail->('argument information: EndArginfo missing', $i - 1);
}

# ---------------------------------------------------------------- language

our %TYPES = map { $_ => 1 } qw(float point color color4 string matrix);
our %SHADERKW = map { $_ => 1 } qw(shader surface displacement light volume imager);
our %KEYWORDS = map { $_ => 1 } qw(if else while for return break continue void);
our %GLOBALS = map { $_ => 1 } qw(P N Ng I E L Cl Ol Cs Os Ci Oi s t u v du dv time PI);
our %BUILTINS = map { $_ => 1 } qw(
    sin cos tan asin acos atan pow exp log sqrt abs sign floor ceil round mod
    min max clamp mix step smoothstep noise snoise cellnoise length normalize
    distance dot cross faceforward reflect transform ntransform vtransform
    texture environment comp setcomp xcomp ycomp zcomp luminance diffuse
    specular ambient printf format concat rotate translate scale identity);

# Splits source text into tokens. Each token: [kind, text, line, pos, end]
# with kind one of id num str op; line counted from $line0. Returns
# (tokens, error, errline).
sub tokenize {
    my ($text, $line0) = @_;
    my @t;
    my $line = $line0 // 1;
    my $len = length $text;
    my $i = 0;
    while ($i < $len) {
        my $c = substr($text, $i, 1);
        if ($c eq "\n") { $line++; $i++; next; }
        if ($c =~ /[ \t\r\f\v]/) { $i++; next; }
        my $rest = substr($text, $i, 2);
        if ($rest eq '//') {
            my $e = index($text, "\n", $i);
            $i = $e < 0 ? $len : $e;
            next;
        }
        if ($rest eq '/*') {
            my $e = index($text, '*/', $i + 2);
            return (\@t, 'comment opened here is never closed', $line) if $e < 0;
            $line += (substr($text, $i, $e - $i) =~ tr/\n//);
            $i = $e + 2;
            next;
        }
        if ($c eq '"') {
            my $j = $i + 1;
            while ($j < $len) {
                my $d = substr($text, $j, 1);
                last if $d eq '"' || $d eq "\n";
                $j += $d eq '\\' ? 2 : 1;
            }
            return (\@t, 'string is not closed on its line', $line)
                if $j >= $len || substr($text, $j, 1) ne '"';
            push @t, ['str', substr($text, $i, $j - $i + 1), $line, $i, $j + 1];
            $i = $j + 1;
            next;
        }
        if ($c eq '$') {
            pos($text) = $i;
            my $v = $text =~ /\G(\$\{[^}\n]*\}?|\$\w*)/gc ? $1 : '$';
            return (\@t, "unexpanded variable '$v'", $line);
        }
        pos($text) = $i;
        if ($text =~ /\G((?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/gc) {
            my $n = $1;
            return (\@t, "malformed number '$n" . substr($text, $i + length $n, 1) . "'", $line)
                if substr($text, $i + length $n, 1) =~ /[A-Za-z_]/;
            push @t, ['num', $n, $line, $i, $i + length $n];
            $i += length $n;
            next;
        }
        pos($text) = $i;
        if ($text =~ /\G([A-Za-z_]\w*)/gc) {
            push @t, ['id', $1, $line, $i, $i + length $1];
            $i += length $1;
            next;
        }
        if ($rest =~ /^(==|!=|<=|>=|&&|\|\||\+=|-=|\*=|\/=)$/) {
            push @t, ['op', $rest, $line, $i, $i + 2];
            $i += 2;
            next;
        }
        if ($c =~ /^[(){}\[\];,=+\-*\/%<>!?:.^]$/) {
            push @t, ['op', $c, $line, $i, $i + 1];
            $i++;
            next;
        }
        my $shown = $c =~ /[[:print:]]/ ? $c : sprintf('\\x%02x', ord $c);
        return (\@t, "unexpected character '$shown'", $line);
    }
    return (\@t, undef, $line);
}

# Brackets outside strings and comments must pair up.
sub check_brackets {
    my ($toks) = @_;
    my %close = (')' => '(', ']' => '[', '}' => '{');
    my @stack;
    for my $t (@$toks) {
        next unless $t->[0] eq 'op';
        if ($t->[1] =~ /^[(\[{]$/) { push @stack, $t; next; }
        next unless $close{ $t->[1] };
        if (!@stack) { return ("'$t->[1]' has no opening bracket", $t->[2]); }
        my $o = pop @stack;
        if ($o->[1] ne $close{ $t->[1] }) {
            return ("'$t->[1]' does not match '$o->[1]' opened on line $o->[2]", $t->[2]);
        }
    }
    if (@stack) { my $o = $stack[-1]; return ("'$o->[1]' is never closed", $o->[2]); }
    return;
}

# The checker: a recursive-descent reading of the whole program that
# verifies the shader header and its argument block, the statements and
# that every name is declared before it is used. Dies with "LINE\tmessage"
# on the first fault.
{
    package DudiTools::Checker;

    sub new {
        my ($class, $toks, %opt) = @_;
        my $self = bless { t => $toks, i => 0, scopes => [ {} ], funcs => {},
            args => $opt{args} // [], shader => undef, lastline => $opt{lastline} // 1 }, $class;
        return $self;
    }

    sub peek { my ($s, $k) = @_; return $s->{t}[ $s->{i} + ($k // 0) ]; }
    sub line { my ($s) = @_; my $t = $s->peek; return $t ? $t->[2] : $s->{lastline}; }
    sub err { my ($s, $msg, $line) = @_; die(($line // $s->line) . "\t$msg\n"); }
    sub shown { my ($t) = @_; return $t ? "'$t->[1]'" : 'the end of the code'; }
    sub is { my ($s, $v, $k) = @_; my $t = $s->peek($k); return $t && $t->[0] ne 'str' && $t->[1] eq $v; }
    sub next_tok { my ($s) = @_; return $s->{t}[ $s->{i}++ ]; }

    sub expect {
        my ($s, $v, $what) = @_;
        my $t = $s->peek;
        $s->err("expected '$v'" . ($what ? " $what" : '') . ", found " . shown($t)) unless $s->is($v);
        return $s->next_tok;
    }

    sub ident {
        my ($s, $what) = @_;
        my $t = $s->peek;
        $s->err("expected $what, found " . shown($t)) unless $t && $t->[0] eq 'id';
        $s->err("'$t->[1]' is a reserved word and cannot be $what")
            if $DudiTools::TYPES{ $t->[1] } || $DudiTools::KEYWORDS{ $t->[1] } || $DudiTools::SHADERKW{ $t->[1] };
        return $s->next_tok;
    }

    sub declare {
        my ($s, $t) = @_;
        my $scope = $s->{scopes}[-1];
        $s->err("'$t->[1]' is declared twice (first on line $scope->{$t->[1]})", $t->[2])
            if exists $scope->{ $t->[1] };
        $scope->{ $t->[1] } = $t->[2];
    }

    sub known_var {
        my ($s, $name) = @_;
        return 1 if $DudiTools::GLOBALS{$name};
        for my $sc (reverse @{ $s->{scopes} }) { return 1 if exists $sc->{$name}; }
        return 0;
    }

    sub program {
        my ($s) = @_;
        while (my $t = $s->peek) {
            if ($t->[0] eq 'id' && $DudiTools::SHADERKW{ $t->[1] }) { $s->shader_def; next; }
            if ($t->[0] eq 'id' && ($DudiTools::TYPES{ $t->[1] } || $t->[1] eq 'void')) { $s->function_def; next; }
            $s->err("unexpected " . shown($t) . " outside any function");
        }
        $s->err('no shader header (shader NAME( arguments ) { ... }) in the code') unless $s->{shader};
    }

    sub function_def {
        my ($s) = @_;
        $s->next_tok;
        my $name = $s->ident('a function name');
        $s->err("function '$name->[1]' is defined twice") if $s->{funcs}{ $name->[1] } || $DudiTools::BUILTINS{ $name->[1] };
        $s->{funcs}{ $name->[1] } = 1;
        $s->expect('(', "after function name '$name->[1]'");
        push @{ $s->{scopes} }, {};
        while (!$s->is(')')) {
            my $ty = $s->peek;
            $s->err("expected a parameter type, found " . shown($ty))
                unless $ty && $ty->[0] eq 'id' && $DudiTools::TYPES{ $ty->[1] };
            $s->next_tok;
            $s->declare($s->ident('a parameter name'));
            while ($s->is(',')) {
                $s->next_tok;
                if ($s->peek && $DudiTools::TYPES{ $s->peek->[1] }) { last; }
                $s->declare($s->ident('a parameter name'));
            }
            $s->next_tok if $s->is(';');
        }
        $s->expect(')');
        $s->block(1);
        pop @{ $s->{scopes} };
    }

    sub shader_def {
        my ($s) = @_;
        my $kw = $s->next_tok;
        $s->err("second shader header; the first is on line $s->{shader}") if $s->{shader};
        $s->{shader} = $kw->[2];
        my $name = $s->ident('the shader name');
        $s->{shadername} = $name->[1];
        $s->{headerkw} = $kw;
        $s->{open} = $s->expect('(', "after the shader name");
        push @{ $s->{scopes} }, {};
        # Arguments from the argument information come first.
        for my $a (@{ $s->{args} }) {
            $s->declare([ 'id', $a->{name}, $a->{line} ]);
        }
        # Then the argument block of the code: TYPE NAME = DEFAULT ; ...
        while (!$s->is(')')) {
            my $ty = $s->peek;
            $s->err("malformed argument block: expected an argument type, found " . shown($ty))
                unless $ty && $ty->[0] eq 'id' && $DudiTools::TYPES{ $ty->[1] };
            $s->next_tok;
            my $n = $s->ident('an argument name');
            $s->err("malformed argument block: argument '$n->[1]' needs a default value ('= value')")
                unless $s->is('=');
            $s->next_tok;
            $s->expr;
            $s->declare($n);
            if ($s->is(';')) { $s->next_tok; next; }
            $s->err("malformed argument block: expected ';' or ')' after argument '$n->[1]', found " . shown($s->peek))
                unless $s->is(')');
        }
        $s->{close} = $s->expect(')');
        $s->block(1);
        pop @{ $s->{scopes} };
    }

    sub block {
        my ($s, $samescope) = @_;
        # The outermost block of a function shares the parameters' scope.
        $s->expect('{');
        push @{ $s->{scopes} }, {} unless $samescope;
        while (!$s->is('}')) {
            $s->err("'{' is never closed") unless $s->peek;
            $s->statement;
        }
        $s->next_tok;
        pop @{ $s->{scopes} } unless $samescope;
    }

    sub declaration {
        my ($s) = @_;
        $s->next_tok;
        while (1) {
            my $n = $s->ident('a variable name');
            if ($s->is('=')) { $s->next_tok; $s->expr; }
            $s->declare($n);
            last unless $s->is(',');
            $s->next_tok;
        }
    }

    sub statement {
        my ($s) = @_;
        my $t = $s->peek;
        if ($s->is('{')) { $s->block; return; }
        if ($s->is(';')) { $s->next_tok; return; }
        if ($t->[0] eq 'id' && $DudiTools::TYPES{ $t->[1] } && !$s->is('(', 1)) {
            $s->declaration;
            $s->expect(';', 'after the declaration');
            return;
        }
        if ($t->[0] eq 'id' && ($t->[1] eq 'if' || $t->[1] eq 'while')) {
            $s->next_tok;
            $s->expect('(', "after '$t->[1]'");
            $s->expr;
            $s->expect(')');
            $s->statement;
            if ($t->[1] eq 'if' && $s->is('else')) { $s->next_tok; $s->statement; }
            return;
        }
        if ($t->[0] eq 'id' && $t->[1] eq 'for') {
            $s->next_tok;
            $s->expect('(', "after 'for'");
            push @{ $s->{scopes} }, {};
            if (!$s->is(';')) {
                my $u = $s->peek;
                if ($u->[0] eq 'id' && $DudiTools::TYPES{ $u->[1] }) { $s->declaration; } else { $s->expr; }
            }
            $s->expect(';', "in 'for'");
            $s->expr unless $s->is(';');
            $s->expect(';', "in 'for'");
            $s->expr unless $s->is(')');
            $s->expect(')');
            $s->statement;
            pop @{ $s->{scopes} };
            return;
        }
        if ($t->[0] eq 'id' && $t->[1] eq 'return') {
            $s->next_tok;
            $s->expr unless $s->is(';');
            $s->expect(';', "after 'return'");
            return;
        }
        if ($t->[0] eq 'id' && ($t->[1] eq 'break' || $t->[1] eq 'continue')) {
            $s->next_tok;
            $s->expect(';', "after '$t->[1]'");
            return;
        }
        if ($t->[0] eq 'id' && $t->[1] eq 'else') { $s->err("'else' without 'if'"); }
        $s->expr;
        $s->expect(';', 'at the end of the statement');
    }

    my %PREC = ('||' => 1, '&&' => 2, '==' => 3, '!=' => 3, '<' => 4, '>' => 4, '<=' => 4,
        '>=' => 4, '+' => 5, '-' => 5, '*' => 6, '/' => 6, '%' => 6, '.' => 6, '^' => 7);

    sub expr {
        my ($s) = @_;
        my $start = $s->{i};
        $s->ternary;
        my $t = $s->peek;
        if ($t && $t->[0] eq 'op' && $t->[1] =~ /^(=|\+=|-=|\*=|\/=)$/) {
            my $lhs = $s->{t}[$start];
            $s->err("cannot assign to " . shown($lhs), $t->[2])
                unless $s->{i} - $start == 1 && $lhs->[0] eq 'id' || $s->{t}[ $s->{i} - 1 ][1] eq ']';
            $s->next_tok;
            $s->expr;
        }
    }

    sub ternary {
        my ($s) = @_;
        $s->binary(1);
        if ($s->is('?')) {
            $s->next_tok;
            $s->expr;
            $s->expect(':', "in '? :'");
            $s->ternary;
        }
    }

    sub binary {
        my ($s, $min) = @_;
        $s->unary;
        while (1) {
            my $t = $s->peek;
            last unless $t && $t->[0] eq 'op' && $PREC{ $t->[1] } && $PREC{ $t->[1] } >= $min;
            $s->next_tok;
            $s->binary($PREC{ $t->[1] } + 1);
        }
    }

    sub unary {
        my ($s) = @_;
        if ($s->is('-') || $s->is('!') || $s->is('+')) { $s->next_tok; $s->unary; return; }
        $s->primary;
        while ($s->is('[')) { $s->next_tok; $s->expr; $s->expect(']'); }
    }

    sub primary {
        my ($s) = @_;
        my $t = $s->peek;
        $s->err('expected a value, found the end of the code') unless $t;
        if ($t->[0] eq 'num' || $t->[0] eq 'str') { $s->next_tok; return; }
        if ($s->is('(')) { $s->next_tok; $s->expr; $s->expect(')'); return; }
        if ($t->[0] eq 'id') {
            $s->next_tok;
            if ($s->is('(')) {
                $s->err("'$t->[1]' is not a function", $t->[2])
                    if $DudiTools::KEYWORDS{ $t->[1] } || $DudiTools::SHADERKW{ $t->[1] };
                $s->err("function '$t->[1]' is used before it is declared", $t->[2])
                    unless $DudiTools::BUILTINS{ $t->[1] } || $DudiTools::TYPES{ $t->[1] } || $s->{funcs}{ $t->[1] };
                $s->next_tok;
                if (!$s->is(')')) {
                    $s->expr;
                    while ($s->is(',')) { $s->next_tok; $s->expr; }
                }
                $s->expect(')', "after the arguments of '$t->[1]'");
                return;
            }
            $s->err("'$t->[1]' cannot stand here", $t->[2])
                if $DudiTools::TYPES{ $t->[1] } || $DudiTools::KEYWORDS{ $t->[1] } || $DudiTools::SHADERKW{ $t->[1] };
            $s->err("'$t->[1]' is used before it is declared", $t->[2]) unless $s->known_var($t->[1]);
            return;
        }
        $s->err("expected a value, found " . shown($t));
    }
}

# Checks a whole program. $args are the arguments of the argument
# information (declared first in the shader's scope). Returns a hash with
# error and line on a fault, else with the header tokens (headerkw, name,
# open, close) and the token list.
sub check_program {
    my ($text, $line0, $args) = @_;
    my ($toks, $err, $eline) = tokenize($text, $line0);
    return { error => $err, line => $eline } if defined $err;
    my ($berr, $bline) = check_brackets($toks);
    return { error => $berr, line => $bline } if defined $berr;
    my $lastline = $line0 + ($text =~ tr/\n//) - ($text =~ /\n\z/ ? 1 : 0);
    my $c = DudiTools::Checker->new($toks, args => $args, lastline => $lastline);
    my $ok = eval { $c->program; 1 };
    if (!$ok) {
        my ($l, $m) = split /\t/, $@, 2;
        chomp $m;
        return { error => $m, line => $l };
    }
    return { toks => $toks, headerkw => $c->{headerkw}, name => $c->{shadername},
        open => $c->{open}, close => $c->{close} };
}

# The shader header of finished source: type, name and the arguments as
# [type, name, default text] in order. Returns undef when the source has
# no header.
sub shader_signature {
    my ($text) = @_;
    my ($toks, $err) = tokenize($text, 1);
    return undef if defined $err;
    for (my $i = 0; $i + 2 < @$toks; $i++) {
        my $t = $toks->[$i];
        next unless $t->[0] eq 'id' && $SHADERKW{ $t->[1] } && $toks->[ $i + 1 ][0] eq 'id'
            && $toks->[ $i + 2 ][1] eq '(';
        my %sig = (type => $t->[1], name => $toks->[ $i + 1 ][1], args => []);
        my $j = $i + 3;
        while ($j < @$toks && $toks->[$j][1] ne ')') {
            my ($ty, $nm) = ($toks->[$j][1], $toks->[ $j + 1 ][1] // '');
            $j += 3;
            my ($from, $depth) = ($j, 0);
            while ($j < @$toks) {
                my $v = $toks->[$j][1];
                $depth++ if $v eq '(';
                if ($v eq ')') { last if $depth == 0; $depth--; }
                last if $v eq ';' && $depth == 0;
                $j++;
            }
            my $def = $j > $from ? substr($text, $toks->[$from][3], $toks->[ $j - 1 ][4] - $toks->[$from][3]) : '';
            push @{ $sig{args} }, [ $ty, $nm, $def ];
            $j++ if $j < @$toks && $toks->[$j][1] eq ';';
        }
        return \%sig;
    }
    return undef;
}

# ---------------------------------------------------------------- interfaces

# Destination of an export or interface file: a folder (ending in "/" or
# "\" or an existing folder) receives NAME + extension, anything else is the
# file itself.
sub destination {
    my ($path, $name, $ext) = @_;
    $path =~ s{\\}{/}g;
    if ($path =~ m{/$} || -d $path) {
        $path .= '/' unless $path =~ m{/$};
        return $path . $name . ($ext // '');
    }
    return $path;
}

sub shader_type {
    my ($opts) = @_;
    my $t = $opts->{BRND_SHADER_TYPE} // '';
    return ($SHADERKW{$t} && $t ne 'shader') ? $t : 'surface';
}

sub resolution {
    my ($opts) = @_;
    my ($w, $h) = (320, 240);
    if (($opts->{DUDI_RESOLUTION} // '') =~ /^\s*(\d+)\s*\D\s*(\d+)/) { ($w, $h) = ($1, $2); }
    $w = 1 if $w < 1;
    $h = 1 if $h < 1;
    return ($w, $h);
}

sub num_opt {
    my ($opts, $key, $def) = @_;
    my $v = $opts->{$key};
    return $def unless defined $v && $v =~ /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/;
    return $1 + 0;
}

# The render interface: a scene description for the dudi renderer that
# places the shader on the chosen object with the render options.
sub render_interface {
    my ($name, $source, $opts) = @_;
    my $sig = shader_signature($source);
    return (undef, "no shader header in the source of $name") unless $sig;
    my ($w, $h) = resolution($opts);
    my $samples = num_opt($opts, 'DUDI_SAMPLES', 4);
    my $rate = num_opt($opts, 'DUDI_SHADINGRATE', 1);
    my @cam = map { num_opt($opts, $_, 0) } qw(DUDI_CAMX DUDI_CAMY DUDI_CAMZ);
    $cam[2] = -5 unless defined $opts->{DUDI_CAMZ};
    my $object = $opts->{DUDI_OBJECT} // 'sphere';
    $object = 'sphere' unless $object =~ /^(sphere|plane|cube)$/;
    my %call = (surface => 'Surface', displacement => 'Displacement', light => 'LightSource',
        volume => 'Atmosphere', imager => 'Imager');
    my @o;
    push @o, "# dudi render interface of $name", '# written by facetgen';
    push @o, "Display \"$name.sgi\" \"rgba\"";
    push @o, "Format $w $h";
    push @o, "PixelSamples $samples";
    push @o, "ShadingRate $rate";
    push @o, "Preview " . ((($opts->{DUDI_PREVIEW} // '') =~ /^(yes|1|true)$/i) ? 'on' : 'off');
    push @o, "Camera $cam[0] $cam[1] $cam[2]";
    my $bg = $opts->{DUDI_BACKGROUND} // '';
    push @o, 'Background ' . quote($bg) if $bg ne '';
    push @o, 'WorldBegin';
    my $line = "    $call{$sig->{type}} \"$sig->{name}\"";
    for my $a (@{ $sig->{args} }) {
        $line .= " \\\n        \"$a->[0] $a->[1]\" [" . literal_values($a->[2]) . ']';
    }
    push @o, $line;
    push @o, '    Object "' . $object . '"';
    push @o, 'WorldEnd';
    return (join("\n", @o) . "\n", undef);
}

# The numbers or the string of a default value, as the scene takes them.
sub literal_values {
    my ($text) = @_;
    return $1 if $text =~ /^\s*("(?:[^"\\]|\\.)*")\s*$/;
    my @n = $text =~ /([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/g;
    return @n ? join(' ', @n) : quote($text);
}

sub quote {
    my ($s) = @_;
    $s =~ s/(["\\])/\\$1/g;
    $s =~ s/\n/\\n/g;
    return "\"$s\"";
}

# The shader interface: the shader's arguments with what a user interface
# needs to offer them (type, default, range, labels, comments, flags).
sub shader_interface {
    my ($name, $info, $settings, $opts) = @_;
    my $type = shader_type($opts);
    my @o = ("# dudi shader interface of $name", '# written by panelwash', "shaderinterface $name", '{');
    push @o, "    type $type";
    push @o, '    help', '    {', (map { "    >$_" } @{ $info->{help} }), '    }';
    for my $a (@{ $info->{args} }) {
        my $t = cast_type($settings, $a->{cast});
        push @o, "    argument $a->{name}", '    {';
        push @o, "        type    $t";
        push @o, "        cast    $a->{cast}";
        push @o, '        default ' . quote($a->{value});
        push @o, "        range   $a->{min} $a->{max}" if defined $a->{min} && defined $a->{max};
        push @o, '        label   ' . quote(join(' ', grep { defined && $_ ne '' } $a->{box}, $a->{button}));
        push @o, '        comment ' . quote($a->{comments} // '');
        push @o, '        flags   stow ' . ($a->{stow} // 0) . ' lock ' . ($a->{lock} // 0) . ' pin ' . ($a->{pin} // 0);
        push @o, '    }';
    }
    push @o, '}';
    return join("\n", @o) . "\n";
}

# The compiled form of checked source: a header, the arguments, then the
# token stream of the code, one statement per line.
sub compile_source {
    my ($name, $source) = @_;
    my $r = check_program($source, 1, []);
    return (undef, "line $r->{line}: $r->{error}") if $r->{error};
    my $sig = shader_signature($source);
    my @o = ("DSO 1 $sig->{type} $name");
    push @o, map { "arg $_->[0] $_->[1] " . literal_values($_->[2]) } @{ $sig->{args} };
    push @o, 'code';
    my $cur = '';
    for my $t (@{ $r->{toks} }) {
        $cur .= ($cur eq '' ? '' : ' ') . $t->[1];
        if ($t->[1] eq ';' || $t->[1] eq '{' || $t->[1] eq '}') { push @o, $cur; $cur = ''; }
    }
    push @o, $cur if $cur ne '';
    push @o, 'end';
    return (join("\n", @o) . "\n", undef);
}

1;
