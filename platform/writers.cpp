#include "platform/writers.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <vector>

static bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// What the link `name` in the folder `dir` (as readlinkat takes them; lstat
// gave `st`) holds, whole; FALSE with errno in err.
bool ReadLinkAt(int dir, const char* name, const struct stat& st, std::string& link, int& err)
{
    // The size lstat gives is where the reading starts, no more: the
    // system's own links (/proc/self/fd/N, /proc/self/cwd) say 64 or 0
    // whatever they hold. A result that fills the buffer may have been cut.
    std::size_t size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1;
    for (;;) {
        link.assign(size, '\0');
        ssize_t n = ::readlinkat(dir, name, link.data(), link.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        if (static_cast<std::size_t>(n) < size) {
            link.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (size > (std::size_t{1} << 20)) {
            err = ENAMETOOLONG;
            return false;
        }
        size *= 2;
    }
}

// `folder` and `name` joined as a path for messages ("" is the current folder).
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

// The names of a path, in order; empty names (from "//" or a trailing "/")
// are left out.
std::vector<std::string> NamesOf(const std::string& p)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= p.size()) {
        std::size_t slash = p.find('/', at);
        if (slash == std::string::npos)
            slash = p.size();
        if (slash > at)
            names.push_back(p.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

// The message of a failure for `what`, the system's text for `err`; errno
// is left at err, so that a caller can give the system's text alone.
std::string Reason(const std::string& what, int err)
{
    std::string text = what + ": " + std::strerror(err);
    errno = err;
    return text;
}

// A write refused by the writers' rule, said by `text`; errno is left at
// EACCES.
std::string Refused(std::string text)
{
    errno = EACCES;
    return text;
}

// Why a file cannot be written at `path` when the path ends in "/" or names
// a folder: what every writer says then.
std::string NamesAFolder(const std::string& path)
{
    errno = EISDIR;
    return path + ": names a folder, not a file";
}

// Why a write does not go to what `path` names when that is neither a
// regular file nor a folder (a device, FIFO or socket).
std::string NotARegularFile(const std::string& path)
{
    errno = EINVAL;
    return path + ": not a regular file; not replaced";
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            Reset(o.m_fd);
            o.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Hands the descriptor on; this one then holds none.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The access ACL of the folder held open as `fd` (an O_PATH descriptor),
// as the system stores it; FALSE with the reason in `err` when it cannot be
// read (ENODATA: the folder has none).
bool ReadAccessAcl(int fd, std::string& acl, int& err)
{
    static const char kName[] = "system.posix_acl_access";
    // An O_PATH descriptor reads no attributes itself; its name under /proc
    // does, whatever the folder's read permission. Without /proc, the
    // folder is opened for reading.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    Fd opened;
    for (std::size_t size = 256;; size *= 2) {
        acl.assign(size, '\0');
        ssize_t n = opened.Get() >= 0 ? ::fgetxattr(opened.Get(), kName, acl.data(), acl.size())
                                      : ::getxattr(proc.c_str(), kName, acl.data(), acl.size());
        if (n < 0 && errno == ENOENT && opened.Get() < 0) {
            opened.Reset(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (opened.Get() < 0) {
                err = errno;
                return false;
            }
            size /= 2;
            continue;
        }
        if (n >= 0) {
            acl.resize(static_cast<std::size_t>(n));
            return true;
        }
        err = errno;
        if (err != ERANGE || size > (std::size_t{1} << 20))
            return false;
    }
}

// What the access ACL of a folder says of who else may write it.
enum class AclWriters { none, others, noAcl };

// Whether the access ACL of the folder held open as `fd` (what stat says of
// it in `folder`) lets anyone but uid (and root) write it: a named user
// other than uid and root, a named group or the folder's own group other
// than uid's own private group, each as far as the ACL's mask lets them, or
// everyone. Entries that give write to no one but uid and root (the
// owner's own entry, one naming uid or root) make nobody else a writer,
// whatever the mask allows. An ACL that cannot be read or understood is
// taken to let others write; noAcl where the folder has none.
AclWriters AclLetsOthersWrite(int fd, const struct stat& folder, uid_t uid)
{
    std::string acl;
    int err = 0;
    if (!ReadAccessAcl(fd, acl, err))
        return err == ENODATA || err == EOPNOTSUPP ? AclWriters::noAcl : AclWriters::others;
    // A version word, then entries of a tag, permissions and an id, all
    // little-endian.
    auto word = [&acl](std::size_t at, std::size_t bytes) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(acl[at + i])) << (8 * i);
        return v;
    };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || word(0, 4) != 2)
        return AclWriters::others;
    enum : std::uint32_t { kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20, kWrite = 0x02 };
    std::uint32_t mask = 07;
    for (std::size_t at = 4; at < acl.size(); at += 8)
        if (word(at, 2) == kMask)
            mask = word(at + 2, 2);
    for (std::size_t at = 4; at < acl.size(); at += 8) {
        const std::uint32_t tag = word(at, 2), perm = word(at + 2, 2), id = word(at + 4, 4);
        if (tag == kOther && (perm & kWrite))
            return AclWriters::others;
        if (!(perm & mask & kWrite))
            continue;
        if ((tag == kUser && id != uid && id != 0) ||
            (tag == kOwningGroup && OthersInGroup(folder.st_gid, uid)) ||
            (tag == kGroup && OthersInGroup(static_cast<gid_t>(id), uid)))
            return AclWriters::others;
    }
    return AclWriters::none;
}

// Whether a user other than uid may write the folder held open as `fd`
// (what stat says of it in `folder`) through its group or its access ACL.
// With an ACL the group bits show its mask: where they hold no write, no
// entry of the ACL grants it; otherwise its entries tell.
bool GroupWritersBesides(int fd, const struct stat& folder, uid_t uid)
{
    if (!(folder.st_mode & S_IWGRP))
        return false;
    switch (AclLetsOthersWrite(fd, folder, uid)) {
    case AclWriters::none:
        return false;
    case AclWriters::others:
        return true;
    case AclWriters::noAcl:
        break;
    }
    return OthersInGroup(folder.st_gid, uid);
}

// Whether the folder held open as `folder` lies on the system's /proc,
// whose links (/proc/self/fd/N, /proc/PID/cwd) lead where the system keeps
// them, whatever their text says.
bool OnProc(int folder)
{
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether a link of the system's under /proc, which holds `text` and leads
// to what stat says in `leads`, leads to a file or folder that no longer
// has the name it gives: one that was removed, whose text the system ends
// with " (deleted)". Walking that text would make a new file of that name,
// or reach whatever now has it.
bool LeadsToARemovedFile(const struct stat& leads, const std::string& text)
{
    if (leads.st_nlink == 0)
        return true;
    // Removed under one name while it keeps another: the name given must
    // still lead there.
    static const std::string kDeleted = " (deleted)";
    if (text.size() < kDeleted.size() || text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
        return false;
    struct stat named {};
    return ::stat(text.c_str(), &named) != 0 || named.st_dev != leads.st_dev || named.st_ino != leads.st_ino;
}

// Where a write puts its file: a folder held open and the file's name in
// it, and the folder's path for messages ("" for the current folder).
struct WritePlace {
    Fd folder;
    std::string folderPath;
    std::string name;
    std::string Path() const { return JoinPath(folderPath, name); }
    std::string FolderText() const { return folderPath.empty() ? std::string(".") : folderPath; }
};

// Where a write of the file at `path` goes. The path is walked a name at a
// time through open folders, each name opened without following a link, so
// that what was checked is what is written into: a folder exchanged for a
// link after its check cannot turn the write aside. Every link met on the
// way (a folder of the path, or one inside what an earlier link names, or
// the file itself) is followed only when MayWriteThroughLink allows it in
// the folder that holds it; the file a followed link names is the one
// replaced, and the link stays. A path that ends in "/" or names a folder
// (itself or through its links) is no place for a file, and neither is a
// device, FIFO or socket at the name; without `linkAtName`, a link at the
// file's name either. FALSE with `error` saying which path failed and why.
bool FindWritePlace(const std::string& path, bool linkAtName, WritePlace& place, std::string& error)
{
    if (path.empty()) {
        error = Reason(path, ENOENT);
        return false;
    }
    if (path.back() == '/') {
        error = NamesAFolder(path);
        return false;
    }
    // The names still to walk, the next one last. A link that ends in "/"
    // names a folder: its last name is then followed by ".", so that it can
    // never end the walk as a file.
    std::vector<std::string> todo;
    auto push = [&todo](const std::string& p) {
        std::vector<std::string> names = NamesOf(p);
        if (!p.empty() && p.back() == '/')
            names.push_back(".");
        todo.insert(todo.end(), names.rbegin(), names.rend());
    };
    // The folders walked through, held open, the last one entered last:
    // ".." goes back to the one before, as the walk reached it, so that
    // another user who moves a folder of theirs after it was entered cannot
    // turn ".." elsewhere.
    std::vector<Fd> above;
    auto openRoot = [&place, &above](bool absolute) {
        above.clear();
        place.folder.Reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        place.folderPath = absolute ? "/" : "";
        return place.folder.Get() >= 0;
    };
    if (!openRoot(path[0] == '/')) {
        error = Reason(path[0] == '/' ? "/" : ".", errno);
        return false;
    }
    push(path);
    const uid_t uid = ::geteuid();
    int hops = 0;
    // The links under /proc met on the way, the last one met last, each with
    // what it leads to and how many names were still to walk after it: once
    // the walk is back to that many, its text has been walked, and what it
    // reached must be what the link leads to. A link of a process in another
    // mount namespace, or of a file on a file system since unmounted, has a
    // text that names some other file here.
    struct ProcLink {
        std::size_t after;
        dev_t dev;
        ino_t ino;
        std::string path;
    };
    std::vector<ProcLink> procLinks;
    // FALSE with `error` set when a /proc link whose text the walk has just
    // walked (all those after which `left` names remain) reached something
    // else than `reached`.
    auto reachedWhereLinksLead = [&](std::size_t left, const struct stat& reached) {
        for (; !procLinks.empty() && procLinks.back().after == left; procLinks.pop_back()) {
            if (reached.st_dev != procLinks.back().dev || reached.st_ino != procLinks.back().ino) {
                error = Refused(procLinks.back().path +
                                ": its text names another file or folder than the one it leads to; not written through");
                return false;
            }
        }
        return true;
    };
    while (!todo.empty()) {
        if (!procLinks.empty() && procLinks.back().after == todo.size()) {
            struct stat reached {};
            if (::fstat(place.folder.Get(), &reached) != 0) {
                error = Reason(place.FolderText(), errno);
                return false;
            }
            if (!reachedWhereLinksLead(todo.size(), reached))
                return false;
        }
        const std::string name = todo.back();
        todo.pop_back();
        const std::string next = JoinPath(place.folderPath, name);
        if (name == ".." && !above.empty()) {
            if (todo.empty())
                break;  // a folder
            place.folder = std::move(above.back());
            place.folderPath = next;
            above.pop_back();
            continue;
        }
        Fd here(::openat(place.folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (here.Get() < 0 || ::fstat(here.Get(), &st) != 0) {
            const int err = errno;
            // A file that does not exist yet is made in the folder; a link
            // under /proc that names it leads to something that exists.
            if (err == ENOENT && todo.empty()) {
                const struct stat none {};
                if (!procLinks.empty() && !reachedWhereLinksLead(0, none))
                    return false;
                place.name = name;
                return true;
            }
            error = Reason(next, err);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > 40) {
                error = Reason(path, ELOOP);
                return false;
            }
            struct stat folder;
            if (::fstat(place.folder.Get(), &folder) != 0 ||
                !MayWriteThroughLink(st, folder, uid, GroupWritersBesides(place.folder.Get(), folder, uid))) {
                error = Refused(next + ": a link another user owns or can replace; not written through");
                return false;
            }
            if (todo.empty() && !linkAtName) {
                error = Reason(next, ELOOP);
                return false;
            }
            // The link read is the one checked (held open itself).
            std::string link;
            int err = 0;
            if (!ReadLinkAt(here.Get(), "", st, link, err)) {
                error = Reason(next, err);
                return false;
            }
            if (OnProc(place.folder.Get())) {
                // Where the system itself takes the link.
                struct stat leads {};
                if (::fstatat(place.folder.Get(), name.c_str(), &leads, 0) != 0) {
                    error = Reason(next, errno);
                    return false;
                }
                if (LeadsToARemovedFile(leads, link)) {
                    error = next + ": leads to a file or folder that was removed; not written through";
                    errno = ENOENT;
                    return false;
                }
                procLinks.push_back({todo.size(), leads.st_dev, leads.st_ino, next});
            }
            if (!link.empty() && link[0] == '/' && !openRoot(true)) {
                error = Reason("/", errno);
                return false;
            }
            push(link);
            continue;
        }
        if (todo.empty()) {
            if (S_ISDIR(st.st_mode)) {
                error = NamesAFolder(path);
                return false;
            }
            // A device, FIFO or socket is never replaced by a file.
            if (!S_ISREG(st.st_mode)) {
                error = NotARegularFile(next);
                return false;
            }
            if (!reachedWhereLinksLead(0, st))
                return false;
            place.name = name;
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = Reason(next, ENOTDIR);
            return false;
        }
        if (name != "." && name != "..")
            above.push_back(std::move(place.folder));
        place.folder = std::move(here);
        place.folderPath = next;
    }
    // Nothing but folders (a link to "/"): no file name to write.
    error = NamesAFolder(path);
    return false;
}

// The shape of the names of the files written beside their targets
// (".brXXXXXX.brtmp", where the library's export tool makes them too): a
// prefix, six random letters, digits or "_", a suffix.
constexpr char kTempPrefix[] = ".br";
constexpr std::size_t kTempRandom = 6;
constexpr char kTempSuffix[] = ".brtmp";

bool IsTempFileName(const std::string& n)
{
    const std::size_t prefix = sizeof kTempPrefix - 1;
    const std::size_t suffix = sizeof kTempSuffix - 1;
    if (n.size() != prefix + kTempRandom + suffix || n.compare(0, prefix, kTempPrefix) != 0 ||
        n.compare(prefix + kTempRandom, suffix, kTempSuffix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + kTempRandom; ++i)
        if (!std::isalnum(static_cast<unsigned char>(n[i])) && n[i] != '_')
            return false;
    return true;
}

// Makes a new file of a short unpredictable name (of the shape above)
// exclusively in the folder, never through a link; its descriptor, or -1
// with errno set.
int MakeTempFile(int folder, std::string& name)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A request of up to 256 bytes comes whole, but a signal may end
        // the wait for the system's random source to be ready.
        static_assert(kTempRandom <= 256);
        unsigned char random[kTempRandom];
        ssize_t got;
        while ((got = ::getrandom(random, sizeof random, 0)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof random))
            return -1;
        name = kTempPrefix;
        for (unsigned char r : random)
            name += kChars[r % (sizeof kChars - 1)];
        name += kTempSuffix;
        int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The mode a newly created file gets: 0666 less the process's umask.
mode_t DefaultFileMode()
{
    // Read without changing it, where the system tells.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(0666 & ~mask);
            }
        }
        std::fclose(f);
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace


bool OthersMayAddNames(const struct stat& folder, uid_t uid, bool othersMayWrite)
{
    // The owner of a folder (and root) may put any name in it, and take any
    // name out of it, sticky or not.
    if (folder.st_uid != uid && folder.st_uid != 0)
        return true;
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && othersMayWrite);
}

bool MayWriteThroughLink(const struct stat& link, const struct stat& folder, uid_t uid, bool othersMayWrite)
{
    // Only the user and root make links that a write follows.
    if (link.st_uid != uid && link.st_uid != 0)
        return false;
    if (!OthersMayAddNames(folder, uid, othersMayWrite))
        return true;
    // In a folder others can write, only the sticky bit keeps others from
    // renaming a name of ours (or root's) there or putting their own in its
    // place; a second name of the link may be one another user made
    // elsewhere of it and then moved here.
    const bool ownersFolder = folder.st_uid == uid || folder.st_uid == 0;
    return ownersFolder && (folder.st_mode & S_ISVTX) && link.st_nlink == 1;
}

namespace {

// RemoveStaleTempFiles on a folder opened for reading (closed here).
std::vector<std::string> RemoveStaleTempFilesIn(int dfd, std::time_t now)
{
    std::vector<std::string> removed;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return removed;
    }
    const uid_t me = ::geteuid();
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!IsTempFileName(name))
            continue;
        struct stat st;
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me || now - st.st_mtime <= 24 * 60 * 60)
            continue;
        if (::unlinkat(dfd, name.c_str(), 0) == 0)
            removed.push_back(name);
    }
    ::closedir(dir);
    return removed;
}

// The hook of SetWriteHook.
std::function<void()>& WriteHook()
{
    static std::function<void()> hook;
    return hook;
}

void RunWriteHook()
{
    if (const std::function<void()>& hook = WriteHook())
        hook();
}

// Gives a file this write made, held open as `fd` in the folder that stat
// describes in `folder`, the permission bits `mode`. Where the folder has a
// default ACL, the file was made with its entries in place of the umask:
// unless the folder is the user's own (whose default ACL is the user's own
// choice), they go, so that nobody else gets what the mode does not give.
// FALSE with errno set when they cannot go. The file is made with no
// permission for anyone but the user (the ACL's mask then none), so nobody
// else can open it before this.
bool GiveNewFileMode(int fd, const struct stat& folder, mode_t mode)
{
    if (folder.st_uid != ::geteuid() && ::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP)
        return false;
    if (::fchmod(fd, mode) != 0) {
        // A file system that keeps no such mode (vfat): the file stays
        // the user's alone.
    }
    return true;
}

// Writes the file at its place beside the old one: a new file in the held
// folder, renamed over the name there. `old` is what lstat said of the name
// (null: nothing there).
bool WriteBeside(const WritePlace& place, const std::string& bytes, std::string* error, const struct stat* old)
{
    auto fail = [&](const std::string& what, int err) {
        if (error)
            *error = Reason(what, err);
        return false;
    };
    const int dir = place.folder.Get();
    struct stat folder {};
    if (::fstat(dir, &folder) != 0)
        return fail(place.FolderText(), errno);
    // The new file is made beside the old one under a short name nobody can
    // guess or plant ahead (created exclusively, never through a link), so
    // that a long document name still fits and a crash or a full disk never
    // leaves a truncated document.
    std::string tmp;
    int fd = MakeTempFile(dir, tmp);
    if (fd < 0)
        return fail(place.FolderText(), errno);

    // Our own old file gives its permission bits (never set-id or sticky)
    // and, where we may, its group, when it has no other name: a second
    // name may be another user's hard link to a file of ours, whose loose
    // mode would then let them write what we put there. Any other file, or
    // none, gives the mode a newly created file would get; our own file of
    // more names no looser a mode than its own (what a private file holds
    // stays private).
    const bool ours = old && S_ISREG(old->st_mode) && old->st_uid == ::geteuid();
    mode_t mode = DefaultFileMode();
    if (ours && old->st_nlink == 1) {
        if (::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
            // Not a member of that group: the file keeps ours.
        }
        mode = old->st_mode & 0777;
    } else if (ours) {
        mode &= old->st_mode & 0777;
    }
    bool ok = GiveNewFileMode(fd, folder, mode);
    int err = errno;
    if (ok) {
        RunWriteHook();
        ok = WriteAll(fd, bytes);
        err = errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dir, tmp.c_str(), dir, place.name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return fail(place.Path(), err);
    }
    // The rename itself reaches the disk only with its folder; then what an
    // earlier write killed before its rename left there goes.
    int rfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rfd >= 0) {
        ::fsync(rfd);
        RemoveStaleTempFilesIn(rfd, std::time(nullptr));
    }
    return true;
}

// Writes the file at its place: a new file beside the old one in the held
// folder, renamed over it there.
bool WriteAtPlace(const WritePlace& place, const std::string& bytes, std::string* error)
{
    struct stat old {};
    const bool there = ::fstatat(place.folder.Get(), place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    return WriteBeside(place, bytes, error, there ? &old : nullptr);
}

// Writes the file at its place in place: opened in the held folder without
// following a link and without waiting, checked, given room for the new
// bytes, written over the old ones, then cut to the new length. Where
// others may add names to the folder, no file there is written into: the
// new content goes beside it and is renamed over the name.
bool WriteInPlaceAt(const WritePlace& place, const std::string& bytes, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string path = place.Path();
    const int dir = place.folder.Get();
    const uid_t uid = ::geteuid();
    struct stat folder {};
    if (::fstat(dir, &folder) != 0)
        return fail(Reason(place.FolderText(), errno));
    if (OthersMayAddNames(folder, uid, GroupWritersBesides(dir, folder, uid))) {
        // A file there may be one another user put there to read what we
        // write into it, or their hard link to a private file of ours, which
        // they may take away again once its names were counted: no check
        // of an opened file tells what it is once we write into it. A new
        // file renamed over the name is ours alone, and they cannot turn a
        // rename aside.
        struct stat old {};
        if (::fstatat(dir, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(Reason(path, errno));
            return WriteBeside(place, bytes, error, nullptr);
        }
        if (S_ISDIR(old.st_mode))
            return fail(NamesAFolder(path));
        if (!S_ISREG(old.st_mode))
            return fail(NotARegularFile(path));
        if (old.st_uid != uid)
            return fail(Refused(path + ": another user's file where others may add names; not written into"));
        if (old.st_nlink > 1)
            return fail(Refused(path + ": a hard link another user may have made; not written through"));
        return WriteBeside(place, bytes, error, &old);
    }
    // A file that grows past the file-size limit fails before anything is
    // made or changed.
    const off_t length = static_cast<off_t>(bytes.size());
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur)
        return fail(Reason(path, EFBIG));
    // Opened for reading too where permitted: where the file system takes
    // no reservation, the one made by writing reads what it reserves. A FIFO
    // (put where the walk saw a file) is refused below before a byte
    // reaches it, a device with it. A file that is not there yet is made
    // exclusively.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd fd;
    bool created = false;
    for (int attempt = 0; attempt < 10 && fd.Get() < 0; ++attempt) {
        fd.Reset(::openat(dir, place.name.c_str(), flags | O_RDWR));
        if (fd.Get() < 0 && errno == EACCES)
            fd.Reset(::openat(dir, place.name.c_str(), flags | O_WRONLY));
        if (fd.Get() >= 0 || errno != ENOENT)
            break;
        fd.Reset(::openat(dir, place.name.c_str(), flags | O_RDWR | O_CREAT | O_EXCL, 0600));
        created = fd.Get() >= 0;
        if (fd.Get() < 0 && errno != EEXIST)
            break;
    }
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        const int err = errno;
        if (err == EISDIR)
            return fail(NamesAFolder(path));
        return fail(err == ENXIO ? NotARegularFile(path) : Reason(path, err));
    }
    if (!S_ISREG(st.st_mode))
        return fail(NotARegularFile(path));
    // A file this write made is not left when the write fails.
    auto failMade = [&](int err) {
        struct stat now {};
        if (created && ::fstatat(dir, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dir, place.name.c_str(), 0);
        return fail(Reason(path, err));
    };
    if (created && !GiveNewFileMode(fd.Get(), folder, DefaultFileMode()))
        return failMade(errno);
    const int now = ::fcntl(fd.Get(), F_GETFL);
    if (now != -1)
        ::fcntl(fd.Get(), F_SETFL, now & ~O_NONBLOCK);
    // Room for the new bytes is taken before the first old byte changes: a
    // full disk then fails the write with the old content whole. A longer
    // file has its new length from here on, its new end zeros until
    // written; a shorter one is cut once every new byte is written. Where
    // the file system has no reservation of its own (ext2, vfat), the C
    // library's reserves by writing a zero into each block that holds none
    // yet, which changes no byte of the old content; that needs the file
    // open for reading, and a file the user may not read is written beside
    // and renamed over the name instead.
    if (length > 0) {
        const int err = ::posix_fallocate(fd.Get(), 0, length);
        if (err == EBADF && (::fcntl(fd.Get(), F_GETFL) & O_ACCMODE) == O_WRONLY) {
            fd.Reset();
            return WriteBeside(place, bytes, error, &st);
        }
        if (err != 0) {
            // A reservation cut short may have left the file longer.
            struct stat after {};
            if (::fstat(fd.Get(), &after) == 0 && after.st_size != st.st_size)
                (void)!::ftruncate(fd.Get(), st.st_size);
            return failMade(err);
        }
    }
    RunWriteHook();
    if (!WriteAll(fd.Get(), bytes) || ::ftruncate(fd.Get(), length) != 0)
        return failMade(errno);
    // A write error that shows only when the file is closed (a full disk
    // over NFS) is one too.
    if (::close(fd.Release()) != 0)
        return failMade(errno);
    return true;
}

} // namespace

std::vector<std::string> RemoveStaleTempFiles(const std::string& folder, std::time_t now)
{
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return {};
    return RemoveStaleTempFilesIn(dfd, now);
}

namespace {

// Writes by `write` at the place the walk finds for the path; on failure
// errno is the number of the failure's reason.
bool WriteByWalk(const std::string& path, bool linkAtName, const std::string& bytes, std::string* error,
                 bool (*write)(const WritePlace&, const std::string&, std::string*))
{
    bool written;
    int err;
    {
        WritePlace place;
        std::string why;
        written = FindWritePlace(path, linkAtName, place, why);
        err = errno;
        if (!written && error)
            *error = why;
        if (written) {
            written = write(place, bytes, error);
            err = errno;
        }
    }
    errno = err;
    return written;
}

} // namespace

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error)
{
    return WriteByWalk(path, true, bytes, error, WriteAtPlace);
}

bool WriteFileInPlace(const std::string& path, const std::string& bytes, std::string* error)
{
    return WriteByWalk(path, true, bytes, error, WriteInPlaceAt);
}

bool WriteWorkFile(const std::string& path, const std::string& bytes, std::string* error)
{
    return WriteByWalk(path, false, bytes, error, WriteInPlaceAt);
}

std::function<void()> SetWriteHook(std::function<void()> hook)
{
    std::swap(WriteHook(), hook);
    return hook;
}
