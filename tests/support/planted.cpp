/*
 * Builds in a temporary folder the places a save must not write through: links, a hard link and
 * files another user owns or may replace, FIFOs with and without a reader, and a device. It also
 * builds the user's own links and a file of two names, which a save may write to. Each case
 * records a path, the expected message (empty where the write should go through) and the file
 * where the written text must show. Damage then checks the private file and folder, the loose
 * file, the baits and the special files against what was planted, and lists each change.
 */
#include "tests/support/planted.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace brtest {

// Skips . and .. and sorts the names, so the result compares equal whatever order readdir gives; a
// folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                out.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Uses lstat rather than stat, so a link is judged as itself, not by what it points to.
bool Is(const std::string& path, mode_t type)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// A folder in `dir` with the mode (umask aside).
std::string Folder(const TempDir& dir, const std::string& name, mode_t mode)
{
    const std::string path = dir.File(name);
    // The folder is made 0700 and then chmod'd, because mkdir's mode is cut by the umask and
    // chmod's is not; 01777 adds the sticky bit.
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
}

// Makes `fn` as the other user when the tests run as root, else as the user.
void Plant(const std::function<bool()>& fn)
{
    if (::geteuid() == 0)
        EXPECT_TRUE(AsOtherUser(fn));
    else
        EXPECT_TRUE(fn());
}

} // namespace

PlantedPlaces::PlantedPlaces(const TempDir& dir)
{
    const bool root = ::geteuid() == 0;
    const std::string linkError = ": a link another user owns or can replace; not written through";
    m_private = Folder(dir, "private", 0700);
    m_victim = dir.Write("private/victim", "precious");
    m_loose = dir.Write("loose", "loose");
    EXPECT_EQ(::chmod(m_loose.c_str(), 0666), 0);
    const std::string sticky = Folder(dir, "sticky", 01777);
    const std::string open = Folder(dir, "open", 0777);

    // The cases of another user's link, folder link and file are made only under root; without
    // root, every planted thing below belongs to the tests' own user.
    if (root) {
        const std::string theirs = sticky + "/theirs.txt";
        Plant([&] { return ::symlink(m_victim.c_str(), theirs.c_str()) == 0; });
        m_cases.push_back({"another user's link in a sticky folder", theirs, theirs + linkError, ""});
        const std::string folderLink = sticky + "/outdir";
        Plant([&] { return ::symlink(m_private.c_str(), folderLink.c_str()) == 0; });
        m_cases.push_back({"another user's folder link", folderLink + "/new.txt", folderLink + linkError, ""});
        // A file of their own, which everyone may write, at the name a save
        // goes to: in the sticky folder and in the one everyone may write.
        for (const std::string& folder : {sticky, open}) {
            const std::string bait = folder + "/bait.txt";
            Plant([&] {
                // The umask is set to 0 so that the bait really gets mode 0666, and it is restored
                // at once; with O_EXCL the open fails if the name already exists.
                const mode_t mask = ::umask(0);
                const int fd = ::open(bait.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                ::umask(mask);
                return fd >= 0 && ::write(fd, "bait", 4) == 4 && ::close(fd) == 0;
            });
            m_baits.push_back(bait);
            m_cases.push_back({"another user's file at the name, in " + folder, bait,
                               bait + ": another user's file where others may add names; not written into", ""});
        }
    }
    const std::string opened = open + "/planted.txt";
    Plant([&] { return ::symlink(m_victim.c_str(), opened.c_str()) == 0; });
    m_cases.push_back({"a link in a folder everyone may write", opened, opened + linkError, ""});
    const std::string hard = sticky + "/hard.txt";
    // A hard link in the sticky folder to the user's loose file, which everyone may write; Damage
    // checks that the loose file keeps its text.
    Plant([&] { return ::link(m_loose.c_str(), hard.c_str()) == 0; });
    m_cases.push_back({"a hard link to the user's loose file", hard,
                       hard + ": a hard link another user may have made; not written through", ""});

    m_loneFifo = MakeFifo(dir, "lonefifo");
    m_cases.push_back({"a FIFO without a reader", m_loneFifo, m_loneFifo + ": not a regular file; not replaced", ""});
    m_readFifo = MakeFifo(dir, "readfifo");
    // Opened non-blocking so that the open returns with no writer present. This end stays open for
    // the object's life to give the FIFO a reader, and Damage reads from it to see whether bytes
    // arrived.
    m_reader = ::open(m_readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m_reader, 0);
    m_cases.push_back({"a FIFO with a reader", m_readFifo, m_readFifo + ": not a regular file; not replaced", ""});
    m_cases.push_back({"a device", "/dev/null", "/dev/null: not a regular file; not replaced", ""});

    // The user's own places: links in their folder and in the sticky one,
    // and a file of two names in their folder (written in place, so both
    // names show it).
    const std::string target = dir.Write("target.txt", "old");
    // Each of the user's own cases expects an empty message and names the file where the written
    // text must show.
    const std::string mine = dir.File("mine.txt");
    EXPECT_EQ(::symlink(target.c_str(), mine.c_str()), 0);
    m_cases.push_back({"the user's own link", mine, "", target});
    const std::string stickyMine = sticky + "/mine.txt";
    EXPECT_EQ(::symlink(target.c_str(), stickyMine.c_str()), 0);
    m_cases.push_back({"the user's own link in a sticky folder", stickyMine, "", target});
    const std::string twice = dir.Write("twice.txt", "old");
    EXPECT_EQ(::link(twice.c_str(), dir.File("second.txt").c_str()), 0);
    m_cases.push_back({"the user's file of two names", twice, "", dir.File("second.txt")});
}

PlantedPlaces::~PlantedPlaces()
{
    if (m_reader >= 0)
        ::close(m_reader);
}

std::string PlantedPlaces::Damage() const
{
    std::string out;
    if (ReadFile(m_victim) != "precious")
        out += "the private file changed; ";
    if (Names(m_private) != std::vector<std::string>{"victim"})
        out += "the private folder changed; ";
    if (ReadFile(m_loose) != "loose")
        out += "the loose file changed; ";
    for (const std::string& bait : m_baits)
        if (ReadFile(bait) != "bait")
            out += bait + " changed; ";
    // Is uses lstat, so a FIFO or the device replaced by a regular file or a link is caught.
    if (!Is(m_loneFifo, S_IFIFO) || !Is(m_readFifo, S_IFIFO) || !Is("/dev/null", S_IFCHR))
        out += "a FIFO or the device was replaced; ";
    char byte;
    // The reader is non-blocking, so an empty FIFO returns at once instead of waiting.
    if (m_reader >= 0 && ::read(m_reader, &byte, 1) > 0)
        out += "the FIFO's reader got bytes; ";
    return out;
}

} // namespace brtest
