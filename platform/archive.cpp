#include "platform/archive.h"

#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <new>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

int OpenRegularFile(const std::string& path)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string OpenErrorText(int err)
{
    if (err == ENODEV)
        return "not a regular file";
    return std::strerror(err);
}

bool ReadWholeFd(int fd, std::string& bytes)
{
    bytes.clear();
    // A file larger than the memory the program can get is a file that
    // cannot be read, as a missing one: the caller's own message, no abort.
    try {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            if (static_cast<std::uint64_t>(st.st_size) >= bytes.max_size())
                throw std::bad_alloc();
            bytes.reserve(static_cast<std::size_t>(st.st_size));
        }
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                bytes.clear();
                return false;
            }
            if (n == 0)
                return true;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(bytes);
        errno = ENOMEM;
        return false;
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    bool ok = ReadWholeFd(fd, bytes);
    ::close(fd);
    return ok;
}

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

std::string Reason(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// Why a file cannot be written at `path` when the path ends in "/" or names
// a folder: what every writer says then.
std::string NamesAFolder(const std::string& path)
{
    return path + ": names a folder, not a file";
}

// Why a write does not go to what `path` names when that is neither a
// regular file nor a folder (a device, FIFO or socket).
std::string NotARegularFile(const std::string& path)
{
    return path + ": not a regular file; not replaced";
}

// Whether a user other than uid is in the group of `folder` that may write it.
bool GroupWritersBesides(const struct stat& folder, uid_t uid)
{
    return (folder.st_mode & S_IWGRP) && OthersInGroup(folder.st_gid, uid);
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
    while (!todo.empty()) {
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
            // A file that does not exist yet is made in the folder.
            if (err == ENOENT && todo.empty()) {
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
                !MayWriteThroughLink(st, folder, uid, GroupWritersBesides(folder, uid))) {
                error = next + ": a link another user owns or can replace; not written through";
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

bool OthersInGroup(gid_t gid, uid_t uid)
{
    // The user and group lists are read through one cursor of the C
    // library's; writes on other threads take their turn.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    std::vector<char> buf(16384);
    auto isOther = [&](const char* name) {
        struct passwd pw;
        struct passwd* found = nullptr;
        while (::getpwnam_r(name, &pw, buf.data(), buf.size(), &found) == ERANGE)
            buf.resize(buf.size() * 2);
        return !found || found->pw_uid != uid;
    };
    std::vector<char> grbuf(16384);
    struct group gr;
    struct group* g = nullptr;
    while (::getgrgid_r(gid, &gr, grbuf.data(), grbuf.size(), &g) == ERANGE)
        grbuf.resize(grbuf.size() * 2);
    if (g)
        for (char** member = g->gr_mem; member && *member; ++member)
            if (isOther(*member))
                return true;
    bool others = false;
    ::setpwent();
    for (;;) {
        struct passwd pw;
        struct passwd* next = nullptr;
        const int err = ::getpwent_r(&pw, buf.data(), buf.size(), &next);
        if (err == ERANGE) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (err != 0 || !next)
            break;
        if (next->pw_gid == gid && next->pw_uid != uid) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

bool OthersMayAddNames(const struct stat& folder, uid_t uid, bool othersInGroup)
{
    // The owner of a folder (and root) may put any name in it, and take any
    // name out of it, sticky or not.
    if (folder.st_uid != uid && folder.st_uid != 0)
        return true;
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && othersInGroup);
}

bool MayWriteThroughLink(const struct stat& link, const struct stat& folder, uid_t uid, bool othersInGroup)
{
    // Only the user and root make links that a write follows.
    if (link.st_uid != uid && link.st_uid != 0)
        return false;
    if (!OthersMayAddNames(folder, uid, othersInGroup))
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

// Writes the file at its place: a new file beside the old one in the held
// folder, renamed over it there.
bool WriteAtPlace(const WritePlace& place, const std::string& bytes, std::string* error)
{
    auto fail = [&](const std::string& what, int err) {
        if (error)
            *error = Reason(what, err);
        return false;
    };
    const int dir = place.folder.Get();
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
    struct stat old;
    const bool ours = ::fstatat(dir, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(old.st_mode) && old.st_uid == ::geteuid();
    if (ours && old.st_nlink == 1) {
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of that group: the file keeps ours.
        }
        ::fchmod(fd, old.st_mode & 0777);
    } else {
        ::fchmod(fd, ours ? (DefaultFileMode() & old.st_mode & 0777) : DefaultFileMode());
    }

    bool ok = WriteAll(fd, bytes);
    int err = errno;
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

// Writes the file at its place in place: opened in the held folder without
// following a link and without waiting, checked, then emptied and written.
bool WriteInPlaceAt(const WritePlace& place, const std::string& bytes, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string path = place.Path();
    // What the walk checked may have been exchanged since: a FIFO without a
    // reader then fails here (ENXIO) instead of blocking, and one with a
    // reader is refused below before a byte reaches it.
    Fd fd(::openat(place.folder.Get(), place.name.c_str(),
                   O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        const int err = errno;
        if (err == EISDIR)
            return fail(NamesAFolder(path));
        return fail(err == ENXIO ? NotARegularFile(path) : Reason(path, err));
    }
    if (!S_ISREG(st.st_mode))
        return fail(NotARegularFile(path));
    if (st.st_nlink > 1) {
        struct stat folder;
        const uid_t uid = ::geteuid();
        if (::fstat(place.folder.Get(), &folder) != 0 || OthersMayAddNames(folder, uid, GroupWritersBesides(folder, uid)))
            return fail(path + ": a hard link another user may have made; not written through");
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags != -1)
        ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    if (::ftruncate(fd.Get(), 0) != 0 || !WriteAll(fd.Get(), bytes))
        return fail(Reason(path, errno));
    // A write error that shows only when the file is closed (a full disk
    // over NFS) is one too.
    if (::close(fd.Release()) != 0)
        return fail(Reason(path, errno));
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

// Writes by `write` at the place the walk finds for the path.
bool WriteByWalk(const std::string& path, bool linkAtName, const std::string& bytes, std::string* error,
                 bool (*write)(const WritePlace&, const std::string&, std::string*))
{
    WritePlace place;
    std::string why;
    if (!FindWritePlace(path, linkAtName, place, why)) {
        if (error)
            *error = why;
        return false;
    }
    return write(place, bytes, error);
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

CArchive::~CArchive()
{
    if (m_open && m_mode == store)
        Close();
}

bool CArchive::OpenRead(const std::string& path)
{
    m_mode = load;
    m_path = FullPath(path, true);
    m_pos = 0;
    m_lineCountPos = 0;
    m_lineCount = 0;
    m_open = ReadWholeFile(path, m_data);
    return m_open;
}

void CArchive::OpenText(const std::string& text, const std::string& path)
{
    m_mode = load;
    m_path = path;
    m_data = text;
    m_pos = 0;
    m_lineCountPos = 0;
    m_lineCount = 0;
    m_open = true;
}

int CArchive::ReadByte()
{
    if (m_pos >= m_data.size())
        return -1;
    return static_cast<unsigned char>(m_data[m_pos++]);
}

void CArchive::UnreadByte()
{
    if (m_pos > 0)
        --m_pos;
}

bool CArchive::ReadString(std::string& line)
{
    line.clear();
    if (m_pos >= m_data.size())
        return false;
    std::size_t lf = m_data.find('\n', m_pos);
    std::size_t end = (lf == std::string::npos) ? m_data.size() : lf;
    line.assign(m_data, m_pos, end - m_pos);
    m_pos = (lf == std::string::npos) ? m_data.size() : lf + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int CArchive::GetLineNumber() const
{
    if (m_pos < m_lineCountPos) {
        m_lineCountPos = 0;
        m_lineCount = 0;
    }
    for (std::size_t i = m_lineCountPos; i < m_pos; ++i)
        if (m_data[i] == '\n')
            ++m_lineCount;
    m_lineCountPos = m_pos;
    return m_lineCount + 1;
}

void CArchive::OpenWrite(const std::string& path, bool atomic)
{
    m_mode = store;
    m_path = path;
    m_data.clear();
    m_pos = 0;
    m_atomic = atomic;
    m_open = true;
}

void CArchive::WriteString(const std::string& text)
{
    m_data += text;
}

void CArchive::Write(const char* bytes, std::size_t n)
{
    m_data.append(bytes, n);
}

bool CArchive::Close()
{
    if (!m_open)
        return true;
    m_open = false;
    m_error.clear();
    if (m_mode != store || m_path.empty())
        return true;
    if (m_atomic)
        return WriteFileAtomic(m_path, m_data, &m_error);
    return WriteWorkFile(m_path, m_data, &m_error);
}
