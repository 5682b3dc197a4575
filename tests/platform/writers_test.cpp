// Saving a whole file beside the old one: links planted in shared folders,
// saves through links, modes, long names, full disks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive.h"
#include "platform/writers.h"
#include "tests/support/planted.h"
#include "tests/support/testutil.h"

using brtest::Exists;
using brtest::Names;
using brtest::ReadFile;
using brtest::TempDir;
using brtest::WriteFile;

namespace {

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A folder "shared" in `dir` that everyone may write, sticky as /tmp.
std::string StickySharedFolder(const TempDir& dir)
{
    const std::string shared = dir.File("shared");
    EXPECT_EQ(::mkdir(shared.c_str(), 0777), 0);
    EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
    return shared;
}

// The user of the tests that need another user (and root).
constexpr uid_t kOther = brtest::kOtherUser;

// A work file, written as the program writes one: through an archive
// stored without atomic writes.
bool WriteThroughArchive(const std::string& path, const std::string& bytes, std::string* error)
{
    CArchive ar;
    ar.OpenWrite(path, false);
    ar.WriteString(bytes);
    const bool written = ar.Close();
    if (error)
        *error = ar.GetError();
    return written;
}

// The writers that walk a path: beside the old file and renamed over it,
// in place, and the work folder's (in place, and through no link at the
// file's name).
struct Writer {
    const char* name;
    bool (*write)(const std::string& path, const std::string& bytes, std::string* error);
    bool inPlace;
    bool linkAtName;
};
const Writer kWriters[] = {{"atomic", WriteFileAtomic, false, true},
                           {"in place", WriteFileInPlace, true, true},
                           {"work file", WriteThroughArchive, true, false}};

// Another user who keeps exchanging two names of theirs in a shared folder
// (a folder and a link, say) until the object ends: a child process of
// that user, so that this process keeps its own rights.
class Exchanger {
public:
    Exchanger(const std::string& folder, const std::string& a, const std::string& b)
    {
        const int dfd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Ends with the test's process, whenever that ends.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(1);
            if (dfd < 0 || ::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0)
                ::_exit(2);
            // Ends at once (and so is seen to have ended) when it cannot.
            if (::renameat2(dfd, a.c_str(), dfd, b.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(3);
            for (;;)
                ::renameat2(dfd, a.c_str(), dfd, b.c_str(), RENAME_EXCHANGE);
        }
        if (dfd >= 0)
            ::close(dfd);
    }
    ~Exchanger() { Stop(); }
    Exchanger(const Exchanger&) = delete;
    Exchanger& operator=(const Exchanger&) = delete;
    // Whether it is still exchanging (it has not given up). A child that has
    // ended is reaped here, and its pid forgotten: it may be another
    // process's by now.
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0)
            return true;
        m_pid = -1;
        return false;
    }
    // Ends the child, unless it was reaped already.
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

} // namespace

// Links planted at every name the temporary file once had (the document's
// name with ".brtmp.<pid>" for this and nearby process ids) are never
// written through, and the document stays a plain file.
TEST(WriteFileAtomic, PlantedLinksAtTemporaryNamesAreNeverFollowed)
{
    TempDir shared;
    TempDir elsewhere;
    const std::string victim = elsewhere.Write("victim", "precious");
    const std::string doc = shared.Write("doc.brd", "old");
    const int pid = static_cast<int>(::getpid());
    for (int p = pid - 20; p <= pid + 20; ++p)
        ASSERT_EQ(::symlink(victim.c_str(), (doc + ".brtmp." + std::to_string(p)).c_str()), 0);
    // And links at short names of the same shape as the new ones.
    ASSERT_EQ(::symlink(victim.c_str(), shared.File(".brAAAAAA.brtmp").c_str()), 0);

    std::string err;
    ASSERT_TRUE(WriteFileAtomic(doc, "new contents", &err)) << err;
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(IsLink(doc));
    EXPECT_EQ(ReadFile(doc), "new contents");
    // Nothing new is left beside it: the links planted, the document.
    EXPECT_EQ(Names(shared.Path()).size(), 41u + 1u + 1u);
}

TEST(WriteFileAtomic, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    TempDir dir;
    TempDir other;
    const std::string real = other.Write("real.brd", "old real");
    ::chmod(real.c_str(), 0640);
    const struct {
        const char* name;
        std::string target; // what the link holds
    } cases[] = {
        {"absolute link", real},
        {"relative link", "../" + other.Path().substr(other.Path().rfind('/') + 1) + "/real.brd"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string link = dir.File("link" + std::to_string(n) + ".brd");
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        // A link to a link to the document.
        const std::string outer = dir.File("outer" + std::to_string(n) + ".brd");
        ASSERT_EQ(::symlink(link.c_str(), outer.c_str()), 0);
        const std::string text = "saved through " + std::string(c.name);
        ASSERT_TRUE(WriteFileAtomic(outer, text)) << c.name;
        EXPECT_TRUE(IsLink(link)) << c.name;
        EXPECT_TRUE(IsLink(outer)) << c.name;
        EXPECT_EQ(ReadFile(real), text) << c.name;
        EXPECT_EQ(ModeOf(real), 0640u) << c.name;
        ++n;
    }
    // Nothing was left in either folder.
    EXPECT_EQ(Names(other.Path()), std::vector<std::string>{"real.brd"});

    // A link that points nowhere yet: the file it names is created.
    const std::string dangling = dir.File("dangling.brd");
    ASSERT_EQ(::symlink(other.File("new.brd").c_str(), dangling.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dangling, "fresh"));
    EXPECT_TRUE(IsLink(dangling));
    EXPECT_EQ(ReadFile(other.File("new.brd")), "fresh");

    // A loop of links fails and says why.
    ASSERT_EQ(::symlink(dir.File("loopb").c_str(), dir.File("loopa").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("loopa").c_str(), dir.File("loopb").c_str()), 0);
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir.File("loopa"), "x", &err));
    EXPECT_NE(err.find("Too many levels of symbolic links"), std::string::npos) << err;
}

TEST(WriteFileAtomic, TheNewFileKeepsTheOldModeAndANewOneGetsTheDefault)
{
    TempDir dir;
    brtest::UmaskScope mask(022);
    for (mode_t mode : {0600u, 0640u, 0604u, 0755u}) {
        const std::string doc = dir.Write("doc" + std::to_string(mode) + ".brd", "old");
        ASSERT_EQ(::chmod(doc.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomic(doc, "new"));
        EXPECT_EQ(ModeOf(doc), mode) << std::oct << mode;
    }
    ASSERT_TRUE(WriteFileAtomic(dir.File("brand-new.brd"), "new"));
    EXPECT_EQ(ModeOf(dir.File("brand-new.brd")), 0644u);
    brtest::UmaskScope privateMask(077);
    ASSERT_TRUE(WriteFileAtomic(dir.File("private-new.brd"), "new"));
    EXPECT_EQ(ModeOf(dir.File("private-new.brd")), 0600u);
}

TEST(WriteFileAtomic, ALongNameSaves)
{
    TempDir dir;
    for (std::size_t len : {240u, 250u, 251u}) {
        const std::string doc = dir.File(std::string(len, 'n') + ".brd");
        std::string err;
        ASSERT_TRUE(WriteFileAtomic(doc, "long", &err)) << len << ": " << err;
        ASSERT_TRUE(WriteFileAtomic(doc, "longer", &err)) << len << ": " << err;
        EXPECT_EQ(ReadFile(doc), "longer");
    }
    EXPECT_EQ(Names(dir.Path()).size(), 3u);
}

TEST(WriteFileAtomic, AFailureSaysWhyAndLeavesNothing)
{
    TempDir dir;
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir.File("missing/doc.brd"), "x", &err));
    EXPECT_EQ(err, dir.File("missing") + ": No such file or directory");
    EXPECT_TRUE(Names(dir.Path()).empty());
}

// A disk that fills up during the save keeps the old document byte for byte
// (a small tmpfs of our own, which needs the right to mount).
TEST(WriteFileAtomic, AFullDiskKeepsTheOldDocument)
{
    TempDir dir;
    const std::string mnt = dir.File("small");
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    if (::mount("brndtest", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};

    std::string old;
    for (int i = 0; i < 1000; ++i)
        old += "line " + std::to_string(i) + "\r\n";
    const std::string doc = mnt + "/doc.brd";
    WriteFile(doc, old);
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(doc, std::string(200 * 1024, 'z'), &err));
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(doc), old);
    EXPECT_EQ(Names(mnt), std::vector<std::string>{"doc.brd"});
}

// A file written in place (the render-options file of the work directory)
// is never written through a link.
// The in-place writers (of Save Log, and of the work folder's files, which
// an archive stored without atomic writes) keep the rule of every writer:
// no link or hard link another user could have put there, no FIFO (with a
// reader or without: never a wait), no device. The user's own links are
// written through (the work folder's files take no link at their name) and
// the user's own files in place.
TEST(WriteFileInPlace, KeepsTheWritersRule)
{
    TempDir dir;
    brtest::PlantedPlaces places(dir);
    for (const Writer& w : kWriters) {
        if (!w.inPlace)
            continue;
        for (const brtest::PlantedCase& c : places.Cases()) {
            const std::string bytes = "setenv A \"" + c.what + "\"\r\n";
            std::string err;
            bool written = false;
            EXPECT_TRUE(brtest::EndsWithoutWaitingOn(places.LoneFifo(), [&] { written = w.write(c.path, bytes, &err); }))
                << c.what;
            const std::string error = !w.linkAtName && IsLink(c.path) && c.error.empty()
                                          ? c.path + ": Too many levels of symbolic links"
                                          : c.error;
            EXPECT_EQ(written, error.empty()) << c.what;
            EXPECT_EQ(err, error) << c.what;
            if (written)
                EXPECT_EQ(ReadFile(c.lands), bytes) << c.what;
            EXPECT_EQ(places.Damage(), "") << c.what;
        }
    }
    EXPECT_TRUE(IsLink(dir.File("mine.txt")));
}

// Whether a write may follow a link, from what lstat says of the link and
// stat of its folder: the cases of the table the export tool's rule is
// tested with too.
TEST(WriteFileAtomic, ALinkIsFollowedOnlyWhenOnlyTheUserCouldHavePutItThere)
{
    const uid_t me = 1000, other = 1001;
    std::istringstream table(ReadFile(brtest::Fixture("writers/link-rule.txt")));
    auto owner = [&](const std::string& who) { return who == "me" ? me : who == "other" ? other : uid_t(0); };
    int cases = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string linkOwner, folderOwner, group, answer, what;
        unsigned names = 0, folderMode = 0;
        fields >> linkOwner >> names >> std::oct >> folderMode >> std::dec >> folderOwner >> group >> answer;
        std::getline(fields >> std::ws, what);
        ASSERT_TRUE(fields || !what.empty()) << line;
        struct stat link {};
        link.st_mode = S_IFLNK | 0777;
        link.st_uid = owner(linkOwner);
        link.st_nlink = names;
        struct stat folder {};
        folder.st_mode = folderMode;
        folder.st_uid = owner(folderOwner);
        EXPECT_EQ(MayWriteThroughLink(link, folder, me, group == "shared"), answer == "follow") << what;
        ++cases;
    }
    EXPECT_GT(cases, 0) << "the table was read";
}

// A write (a save or an export) through a link another user planted in a
// sticky shared folder fails, says why and changes nothing; so do our own
// links where another user could have put them (a second name of ours in a
// sticky folder, any in a world-writable folder that is not sticky). Our
// own link in our folder and in a sticky folder is followed, and stays.
TEST(WriteFileAtomic, AWriteNeverGoesThroughALinkAnotherUserPlanted)
{
    TempDir dir;
    const std::string victim = dir.Write("private/victim", "precious");
    ASSERT_EQ(::chmod(dir.File("private").c_str(), 0700), 0);
    const std::string shared = StickySharedFolder(dir);
    const std::string open = dir.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    auto refused = [&](const std::string& path) {
        std::string err;
        EXPECT_FALSE(WriteFileAtomic(path, "written", &err)) << path;
        EXPECT_EQ(err, path + ": a link another user owns or can replace; not written through");
        EXPECT_EQ(ReadFile(victim), "precious") << path;
        EXPECT_TRUE(IsLink(path)) << path;
    };

    // Our own link, with a second name that another user could have moved
    // into the sticky folder (here we make both names ourselves).
    const std::string own = dir.File("private/own.brd");
    ASSERT_EQ(::symlink(victim.c_str(), own.c_str()), 0);
    ASSERT_EQ(::link(own.c_str(), (shared + "/second.brd").c_str()), 0);
    refused(shared + "/second.brd");
    ASSERT_EQ(::symlink(victim.c_str(), (open + "/open.brd").c_str()), 0);
    refused(open + "/open.brd");
    if (::geteuid() == 0) {
        // Another user's link in the sticky folder, and one in our private
        // folder.
        ASSERT_TRUE(brtest::AsOtherUser([&] { return ::symlink(victim.c_str(), (shared + "/theirs.brd").c_str()) == 0; }));
        refused(shared + "/theirs.brd");
        const std::string theirs = dir.File("private/theirs.brd");
        ASSERT_EQ(::symlink(victim.c_str(), theirs.c_str()), 0);
        ASSERT_EQ(::lchown(theirs.c_str(), kOther, kOther), 0);
        refused(theirs);
        EXPECT_EQ(Names(shared), (std::vector<std::string>{"second.brd", "theirs.brd"}));
    }
    EXPECT_EQ(Names(open), std::vector<std::string>{"open.brd"});

    // Our own links, in our folder and in the sticky folder.
    for (const std::string& link : {own, shared + "/mine.brd"}) {
        if (link != own)
            ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        std::string err;
        ASSERT_TRUE(WriteFileAtomic(link, "through " + link, &err)) << err;
        EXPECT_TRUE(IsLink(link));
        EXPECT_EQ(ReadFile(victim), "through " + link);
    }
}

// A name that is a second link to a file of ours (another user's hard link
// to our file with a loose mode, say) gives the new file neither its mode
// nor its group: the new file has the mode a new file gets, and the file
// behind the other name stays as it was.
TEST(WriteFileAtomic, AHardLinkAtTheNameHandsOnNoMode)
{
    TempDir dir;
    brtest::UmaskScope mask(022);
    const std::string shared = StickySharedFolder(dir);
    const std::string ours = dir.Write("ours", "our loose file");
    ASSERT_EQ(::chmod(ours.c_str(), 0666), 0);
    const std::string name = shared + "/export.brd";
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(ours.c_str(), 0, kOther), 0);
        ASSERT_EQ(::chmod(ours.c_str(), 0666), 0);
        ASSERT_TRUE(brtest::AsOtherUser([&] { return ::link(ours.c_str(), name.c_str()) == 0; }));
    } else {
        ASSERT_EQ(::link(ours.c_str(), name.c_str()), 0);
    }
    std::string err;
    ASSERT_TRUE(WriteFileAtomic(name, "written", &err)) << err;
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_gid, ::getegid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFile(ours), "our loose file");
    EXPECT_EQ(ModeOf(ours), 0666u);
    if (root)
        EXPECT_TRUE(brtest::AsOtherUser([&] { return ::open(name.c_str(), O_WRONLY) < 0 && errno == EACCES; }));

    // Our own file with one name keeps its group (one root may give it).
    if (root) {
        const std::string alone = dir.Write("alone", "old");
        ASSERT_EQ(::chown(alone.c_str(), 0, kOther), 0);
        ASSERT_EQ(::chmod(alone.c_str(), 0660), 0);
        ASSERT_TRUE(WriteFileAtomic(alone, "new", &err)) << err;
        ASSERT_EQ(::stat(alone.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kOther);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
    }
}

// Our own private file of two names gives no looser a mode than its own:
// the other name may be another user's, who could otherwise read what is
// written.
TEST(WriteFileAtomic, APrivateFileOfTwoNamesStaysPrivate)
{
    TempDir dir;
    brtest::UmaskScope mask(022);
    const std::string doc = dir.Write("doc", "private");
    ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
    ASSERT_EQ(::link(doc.c_str(), dir.File("second").c_str()), 0);
    std::string err;
    ASSERT_TRUE(WriteFileAtomic(doc, "written", &err)) << err;
    EXPECT_EQ(ModeOf(doc), 0600u);
    EXPECT_EQ(ReadFile(dir.File("second")), "private");
}

// ".." goes back to the folder the walk came from: a folder on the way that
// is moved elsewhere while writes go through it never takes ".." (and the
// write) out of the folder the path names.
TEST(WriteFileAtomic, DotDotAfterAMovedFolderStaysInThePathsFolder)
{
    TempDir dir;
    const std::string inside = dir.File("inside");
    const std::string outside = dir.File("outside");
    ASSERT_EQ(::mkdir(inside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((inside + "/moved").c_str(), 0700), 0);
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        const std::string a = inside + "/moved", b = outside + "/moved";
        while (!stop) {
            if (::rename(a.c_str(), b.c_str()) == 0)
                ::rename(b.c_str(), a.c_str());
        }
    });
    int written = 0;
    for (int i = 0; i < 2000 && !Exists(outside + "/victim"); ++i)
        written += WriteFileAtomic(inside + "/moved/../victim", "written", nullptr);
    stop = true;
    mover.join();
    EXPECT_FALSE(Exists(outside + "/victim"));
    EXPECT_GT(written, 0);
    EXPECT_EQ(ReadFile(inside + "/victim"), "written");
}

// A path that ends in "/" or names a folder is no file: over a file, a
// folder or nothing, the write is refused, says so, and creates or replaces
// nothing; so is a link that names a folder. The in-place writer of the
// work directory refuses them alike.
TEST(WriteFileAtomic, APathThatNamesAFolderIsRefused)
{
    TempDir dir;
    const std::string out = dir.File("out");
    dir.Write("out/file.txt", "old file");
    ASSERT_EQ(::mkdir((out + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("folder/", (out + "/slashlink").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (out + "/folderlink").c_str()), 0);
    ASSERT_EQ(::symlink("/", (out + "/rootlink").c_str()), 0);
    const std::vector<std::string> before = Names(out);
    const struct {
        std::string path;
        bool linkAtName;  // the work folder's writer takes no link there
    } cases[] = {
        {out + "/file.txt/", false},
        {out + "/folder/", false},
        {out + "/newname/", false},
        {out + "/folder", false},
        {out + "/folder/.", false},
        {out + "/folder/..", false},
        {out + "/slashlink", true},
        {out + "/folderlink", true},
        {out + "/rootlink", true},
    };
    for (const auto& c : cases) {
        for (const Writer& w : kWriters) {
            std::string err;
            EXPECT_FALSE(w.write(c.path, "written", &err)) << c.path;
            if (w.linkAtName || !c.linkAtName)
                EXPECT_EQ(err, c.path + ": names a folder, not a file") << w.name;
        }
        EXPECT_EQ(Names(out), before) << c.path;
        EXPECT_EQ(Names(out + "/folder"), std::vector<std::string>{}) << c.path;
        EXPECT_EQ(ReadFile(out + "/file.txt"), "old file") << c.path;
    }
    // A link that ends in "/" over a file names no file either.
    ASSERT_EQ(::symlink("file.txt/", (out + "/filelink").c_str()), 0);
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(out + "/filelink", "written", &err));
    EXPECT_EQ(err, out + "/file.txt: Not a directory");
    EXPECT_EQ(ReadFile(out + "/file.txt"), "old file");
}

// A device, FIFO or socket at the name is never replaced by the file (a
// save to /dev/null as root would otherwise put a file in its place): the
// write is refused and says so, directly or through our own link.
TEST(WriteFileAtomic, ADeviceOrFifoAtTheNameIsNotReplaced)
{
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.File("nulllink");
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    const std::vector<std::string> before = Names(dir.Path());
    struct stat null0 {};
    ASSERT_EQ(::stat("/dev/null", &null0), 0);
    const struct {
        std::string path;
        std::string named;
    } cases[] = {{fifo, fifo}, {"/dev/null", "/dev/null"}, {link, "/dev/null"}};
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(WriteFileAtomic(c.path, "written", &err)) << c.path;
        EXPECT_EQ(err, c.named + ": not a regular file; not replaced");
        struct stat st {};
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, null0.st_rdev);
        EXPECT_EQ(Names(dir.Path()), before) << c.path;
    }
}

// A folder link another user planted in a sticky shared folder is refused
// wherever it lies on the path: as a folder on the way, or reached through a
// link of ours; our own links in our own folders are followed on the way too.
TEST(WriteFileAtomic, ExportsNeverFollowAnotherUsersLinkOnTheWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    const std::string theirs = dir.File("theirs");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const std::string shared = StickySharedFolder(dir);
    const std::string planted = shared + "/outdir";
    ASSERT_EQ(::symlink(theirs.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    const std::string mine = dir.File("mine");
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    const std::string priv = dir.File("private");
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(mine.c_str(), (priv + "/own").c_str()), 0);
    ASSERT_EQ(::symlink(planted.c_str(), (priv + "/toshared").c_str()), 0);
    ASSERT_EQ(::symlink("../shared/outdir/relative.brd", (priv + "/relative.brd").c_str()), 0);

    const struct {
        std::string path;
        std::string refused;  // the link named in the error; empty: written
    } cases[] = {
        {planted + "/export.brd", planted},
        {priv + "/toshared/export.brd", planted},
        {priv + "/relative.brd", priv + "/../shared/outdir"},
        {priv + "/own/export.brd", ""},
    };
    for (const auto& c : cases) {
        std::string err;
        const bool written = WriteFileAtomic(c.path, "exported", &err);
        if (c.refused.empty()) {
            EXPECT_TRUE(written) << c.path << ": " << err;
        } else {
            EXPECT_FALSE(written) << c.path;
            EXPECT_EQ(err, c.refused + ": a link another user owns or can replace; not written through") << c.path;
        }
    }
    EXPECT_EQ(Names(theirs), std::vector<std::string>{});
    EXPECT_EQ(Names(shared), std::vector<std::string>{"outdir"});
    EXPECT_EQ(ReadFile(mine + "/export.brd"), "exported");
    EXPECT_TRUE(IsLink(priv + "/own"));
}

// Another user exchanges their folder on the export's path with their link
// to a private folder of ours, again and again, while we export into their
// folder: each export lands in the folder it checked (theirs) or is refused,
// never in the private folder, and no temporary file is left anywhere.
TEST(WriteFileAtomic, AnExportHoldsTheFoldersItChecked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const std::string priv = dir.File("private");
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    const std::string shared = StickySharedFolder(dir);
    ASSERT_EQ(::mkdir((shared + "/out").c_str(), 0755), 0);
    ASSERT_EQ(::chown((shared + "/out").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::symlink(priv.c_str(), (shared + "/swap").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/swap").c_str(), kOther, kOther), 0);

    Exchanger other(shared, "out", "swap");
    int written = 0;
    for (int i = 0; i < 1500 && Names(priv).empty(); ++i)
        written += WriteFileAtomic(shared + "/out/export.brd", "exported", nullptr);
    ASSERT_TRUE(other.Running()) << "the other user could not exchange the names";
    other.Stop();

    EXPECT_EQ(Names(priv), std::vector<std::string>{});
    const std::string theirs = IsLink(shared + "/out") ? shared + "/swap" : shared + "/out";
    if (written > 0)
        EXPECT_EQ(Names(theirs), std::vector<std::string>{"export.brd"});
    else
        EXPECT_EQ(Names(theirs), std::vector<std::string>{});
    EXPECT_EQ(Names(shared), (std::vector<std::string>{"out", "swap"}));
}

// A replaced file's set-user-id, set-group-id and sticky bits never stay,
// and a file another user owns gives neither its mode nor its group: the
// new file has the mode a new file gets. Our own file keeps its
// permission bits.
TEST(WriteFileAtomic, TheNewFileTakesNoSetIdBitsAndNoOtherUsersMode)
{
    TempDir dir;
    brtest::UmaskScope mask(022);
    const std::string shared = StickySharedFolder(dir);
    const struct {
        const char* what;
        mode_t mode;
        uid_t owner;  // the file's owner and group; -1: ours
        mode_t want;
    } cases[] = {
        {"our set-user-id file", 04755, uid_t(-1), 0755},
        {"our set-group-id file", 02750, uid_t(-1), 0750},
        {"our sticky file", 01640, uid_t(-1), 0640},
        {"our plain file", 0604, uid_t(-1), 0604},
        {"another user's set-id file", 06777, kOther, 0644},
        {"another user's private file", 0600, kOther, 0644},
    };
    int n = 0;
    for (const auto& c : cases) {
        if (c.owner != uid_t(-1) && ::geteuid() != 0)
            continue;  // needs root to give a file to another user
        const std::string file = shared + "/f" + std::to_string(n++);
        WriteFile(file, "planted");
        if (c.owner != uid_t(-1))
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::string err;
        ASSERT_TRUE(WriteFileAtomic(file, "written", &err)) << c.what << ": " << err;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want) << c.what << std::oct << " " << (st.st_mode & 07777);
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
        if (c.owner != uid_t(-1))
            EXPECT_EQ(st.st_gid, ::getegid()) << c.what;
        EXPECT_EQ(ReadFile(file), "written");
    }
}

// A save killed before its rename leaves ".brXXXXXX.brtmp" behind: the next
// save in that folder removes those of ours older than a day, and nothing
// else.
TEST(WriteFileAtomic, LeftOverTemporaryFilesOfOursGoAfterADay)
{
    TempDir dir;
    const std::time_t now = std::time(nullptr);
    auto age = [&](const std::string& path, std::time_t seconds) {
        struct timespec t[2] = {{now - seconds, 0}, {now - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
    };
    const std::string stale = dir.Write(".brAb3_x9.brtmp", "killed save");
    age(stale, 2 * 24 * 3600);
    const std::string fresh = dir.Write(".brQQQQQQ.brtmp", "a save under way");
    age(fresh, 3600);
    const std::string notOurs = dir.Write(".brAAAAAA.tmp", "someone's");
    age(notOurs, 9 * 24 * 3600);
    const std::string longer = dir.Write(".brAAAAAAA.brtmp", "someone's");
    age(longer, 9 * 24 * 3600);
    const std::string link = dir.File(".brLLLLLL.brtmp");
    ASSERT_EQ(::symlink(stale.c_str(), link.c_str()), 0);
    age(link, 9 * 24 * 3600);
    std::string others;
    if (::geteuid() == 0) {
        others = dir.Write(".brOOOOOO.brtmp", "another user's");
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        age(others, 9 * 24 * 3600);
    }

    ASSERT_TRUE(WriteFileAtomic(dir.File("doc.brd"), "saved"));
    EXPECT_FALSE(Exists(stale));
    for (const std::string& kept : {fresh, notOurs, longer})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_TRUE(IsLink(link));
    if (!others.empty())
        EXPECT_EQ(ReadFile(others), "another user's");
    EXPECT_EQ(ReadFile(dir.File("doc.brd")), "saved");
}

// A link of the system's that names an open file (/proc/self/fd/N) is read
// whole, however long the path it holds: the write reaches that file, and
// nothing is made beside the folders on its path.
TEST(WriteFileAtomic, AWriteThroughAnOpenFilesLinkReachesThatFile)
{
    TempDir dir;
    const std::string longName = "a-folder-with-a-rather-long-name-for-the-documents-of-this-user-and-more";
    const std::string doc = dir.Write(longName + "/doc.brd", "old");
    for (const Writer& w : kWriters) {
        if (!w.linkAtName)
            continue;
        const int fd = ::open(doc.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        std::string err;
        EXPECT_TRUE(w.write(link, w.name, &err)) << w.name << ": " << err;
        ::close(fd);
        EXPECT_EQ(ReadFile(doc), w.name);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{longName}) << w.name;
        EXPECT_EQ(Names(dir.File(longName)), std::vector<std::string>{"doc.brd"}) << w.name;
    }
}

// A link root made in the user's own folder (~/shaders -> data, made with
// sudo) is followed as the user's own; another user's link there is not.
TEST(WriteFileAtomic, RootsLinksInTheUsersFolderAreFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a link in another user's folder";
    TempDir dir;
    // The user here is the other user, 65534; its folder holds root's link
    // and one of a third user's.
    const std::string home = dir.File("home");
    const std::string data = home + "/data";
    for (const std::string& folder : {home, data}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(::symlink("data", (home + "/shaders").c_str()), 0);
    ASSERT_EQ(::symlink("data", (home + "/theirs").c_str()), 0);
    ASSERT_EQ(::lchown((home + "/theirs").c_str(), kOther - 1, kOther - 1), 0);
    for (const Writer& w : kWriters) {
        const std::string name = std::string(w.name) + ".brd";
        EXPECT_TRUE(brtest::AsOtherUser([&] { return w.write(home + "/shaders/" + name, "saved", nullptr); }))
            << w.name;
        EXPECT_EQ(ReadFile(data + "/" + name), "saved") << w.name;
        EXPECT_TRUE(brtest::AsOtherUser([&] {
            std::string err;
            return !w.write(home + "/theirs/other-" + name, "saved", &err) &&
                   err == home + "/theirs: a link another user owns or can replace; not written through";
        })) << w.name;
        EXPECT_FALSE(Exists(data + "/other-" + name)) << w.name;
    }
}

namespace {

// A user and group database of a test's own, whose lookups may fail.
struct AccountDb {
    std::vector<AccountUser> users;
    std::vector<AccountGroup> groups;
    int userError = 0, groupError = 0, listError = 0;

    AccountLookups Lookups() const
    {
        AccountLookups l;
        l.userById = [*this](uid_t uid, std::optional<AccountUser>& user) {
            user.reset();
            for (const AccountUser& u : users)
                if (u.uid == uid && !user)
                    user = u;
            return userError;
        };
        l.groupById = [*this](gid_t gid, std::optional<AccountGroup>& group) {
            group.reset();
            for (const AccountGroup& g : groups)
                if (g.gid == gid)
                    group = g;
            return groupError;
        };
        l.eachUser = [*this](const std::function<bool(const AccountUser&)>& visit) {
            for (const AccountUser& u : users)
                if (!visit(u))
                    break;
            return listError;
        };
        return l;
    }
};

} // namespace

// Only the user's own private group is theirs alone: the user's primary
// group, named as the user, no one else's primary group, listing no one
// else. Any other group may be held by another user (a group given at run
// time shows in no database), and so may any group whose lookup failed.
TEST(OthersInGroup, OnlyTheUsersOwnPrivateGroupIsTheirsAlone)
{
    const uid_t me = 1000;
    const AccountUser alice{"alice", me, 1000}, bob{"bob", 1001, 1001}, carol{"carol", 1002, 1000};
    const AccountGroup own{"alice", 1000, {}};
    const struct {
        const char* what;
        gid_t gid;
        AccountDb db;
        bool others;
    } cases[] = {
        {"the user's private group", 1000, {{alice, bob}, {own}}, false},
        {"the private group listing the user", 1000, {{alice, bob}, {{"alice", 1000, {"alice"}}}}, false},
        {"the primary group, named otherwise", 1000, {{alice}, {{"staff", 1000, {}}}}, true},
        {"a group named as the user, not the primary one", 1002, {{alice}, {{"alice", 1002, {}}}}, true},
        {"the private group listing another member", 1000, {{alice, bob}, {{"alice", 1000, {"alice", "bob"}}}}, true},
        {"the private group, another user's primary group too", 1000, {{alice, carol}, {own}}, true},
        {"a group that lists only the user", 2000, {{alice}, {{"crew", 2000, {"alice"}}}}, true},
        {"a group no database shows", 3000, {{alice}, {own}}, true},
        {"a user no database shows", 1000, {{bob}, {own}}, true},
        {"the user's lookup fails", 1000, {{alice}, {own}, EIO}, true},
        {"the group's lookup fails", 1000, {{alice}, {own}, 0, EIO}, true},
        {"the user list fails", 1000, {{alice}, {own}, 0, 0, EIO}, true},
    };
    for (const auto& c : cases) {
        brtest::ScopedHook<AccountLookups> hook(SetAccountLookups, c.db.Lookups());
        EXPECT_EQ(OthersInGroup(c.gid, me), c.others) << c.what;
    }
}

namespace {

// The access ACL `text` as the system stores it (the form of
// tests/fixtures/writers/shared-folder.txt), each name given its id by
// `id`; empty when the text cannot be read.
std::string AclBytes(const std::string& text, const std::function<std::uint32_t(const std::string&)>& id)
{
    const std::uint32_t none = 0xffffffffu;
    struct Entry {
        std::uint32_t tag, perm, id;
    };
    std::vector<Entry> entries;
    bool named = false, mask = false;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t c1 = item.find(':'), c2 = item.rfind(':');
        if (c1 == std::string::npos || c1 == c2 || c1 != 1)
            return {};
        const char tag = item[0];
        const std::string who = item.substr(c1 + 1, c2 - c1 - 1), perms = item.substr(c2 + 1);
        std::uint32_t perm = 0;
        for (char p : perms)
            perm |= p == 'r' ? 4 : p == 'w' ? 2 : p == 'x' ? 1 : 0;
        const std::uint32_t t = tag == 'u' ? (who.empty() ? 0x01 : 0x02)
                                : tag == 'g' ? (who.empty() ? 0x04 : 0x08)
                                : tag == 'm' ? 0x10
                                             : 0x20;
        named = named || !who.empty();
        mask = mask || t == 0x10;
        entries.push_back({t, perm, who.empty() ? none : id(who)});
    }
    auto give = [&](std::uint32_t tag, std::uint32_t perm) {
        if (std::none_of(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; }))
            entries.push_back({tag, perm, none});
    };
    give(0x01, 7);
    give(0x04, 7);
    give(0x20, 5);
    if (named)
        give(0x10, 7);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& l, const Entry& r) { return l.tag != r.tag ? l.tag < r.tag : l.id < r.id; });
    std::string acl;
    auto put = [&acl](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

} // namespace

// A folder its group or an ACL lets write is the user's alone only when no
// one else may write it: its group is the user's own private group, or
// write is given to nobody but the user and root. Elsewhere another user
// could rename the user's link to the name a write goes to, so a write
// through the user's own link there is refused. The rows are the table the
// export tool is tested with too; each runs as the other user (65534),
// whose folder it is, with a database of the test's own.
TEST(WriteFileAtomic, AFolderAnotherUserMayWriteIsShared)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string target = dir.Write("data/target", "precious");
    ASSERT_EQ(::chown(dir.File("data").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(target.c_str(), kOther, kOther), 0);
    const uid_t daemon = 1;
    const gid_t runTime = 43210;
    const AccountDb ok{{{"root", 0, 0}, {"daemon", daemon, daemon}, {"nobody", kOther, kOther}},
                       {{"root", 0, {}}, {"daemon", daemon, {}}, {"nobody", kOther, {}}}};
    const auto id = [&](const std::string& who) -> std::uint32_t {
        return who == "me" || who == "private" ? kOther : who == "root" ? 0 : who == "other" ? daemon : runTime;
    };
    std::istringstream table(ReadFile(brtest::Fixture("writers/shared-folder.txt")));
    int n = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string group, acl, lookups, answer, what;
        fields >> group >> acl >> lookups >> answer;
        std::getline(fields >> std::ws, what);
        ASSERT_FALSE(what.empty()) << line;
        AccountDb db = ok;
        db.groupError = lookups == "groupfails" ? EIO : 0;
        db.listError = lookups == "listfails" ? EIO : 0;
        for (const Writer& w : kWriters) {
            if (!w.linkAtName)
                continue;
            WriteFile(target, "precious");
            const std::string folder = dir.File("folder" + std::to_string(n++));
            ASSERT_EQ(::mkdir(folder.c_str(), 0775), 0);
            ASSERT_EQ(::chown(folder.c_str(), kOther, id(group)), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
            if (acl != "-") {
                const std::string bytes = AclBytes(acl, id);
                ASSERT_FALSE(bytes.empty()) << what;
                if (::setxattr(folder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0) {
                    ADD_FAILURE() << what << ": no ACL can be set here: " << std::strerror(errno);
                    continue;
                }
            }
            const std::string link = folder + "/mylink";
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
            const bool alone = answer == "alone";
            EXPECT_TRUE(brtest::AsOtherUser([&] {
                brtest::ScopedHook<AccountLookups> hook(SetAccountLookups, db.Lookups());
                std::string err;
                const bool written = w.write(link, "saved", &err);
                if (written != alone || (!alone && err != link + ": a link another user owns or can replace; not written through")) {
                    std::fprintf(stderr, "%s\n", err.c_str());
                    return false;
                }
                return true;
            })) << what << ", " << w.name;
            EXPECT_EQ(ReadFile(target), alone ? "saved" : "precious") << what << ", " << w.name;
            EXPECT_TRUE(IsLink(link)) << what;
        }
    }
    EXPECT_GT(n, 0) << "the table was read";
}

namespace {

// A small file system of a test's own mounted on a new folder `name` in
// `dir` (tmpfs, or ext2 on a loop image, which has no fallocate), unmounted
// when the object goes; Path() is empty where it cannot be mounted, and
// Why() says why.
class SmallDisk {
public:
    SmallDisk(const TempDir& dir, const std::string& name, bool ext2)
    {
        const std::string mnt = dir.File(name);
        if (::mkdir(mnt.c_str(), 0755) != 0) {
            m_why = mnt + ": " + std::strerror(errno);
            return;
        }
        if (::geteuid() != 0) {
            m_why = "mounting a small file system needs root";
            return;
        }
        if (!ext2) {
            if (::mount("brndtest", mnt.c_str(), "tmpfs", 0, "size=64k") == 0)
                m_path = mnt;
            else
                m_why = std::string("mounting a small tmpfs: ") + std::strerror(errno);
            return;
        }
        const std::string image = dir.File(name + ".img");
        const std::string make = "mkfs.ext2 -q -F -m 0 -b 1024 -N 32 '" + image + "' 256 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            m_why = "mkfs.ext2 (e2fsprogs) could not make an ext2 image";
            return;
        }
        const std::string mount = "mount -t ext2 -o loop '" + image + "' '" + mnt + "' >/dev/null 2>&1";
        if (std::system(mount.c_str()) != 0) {
            m_why = "mounting an ext2 loop image is not permitted here";
            return;
        }
        m_path = mnt;
    }
    ~SmallDisk()
    {
        if (!m_path.empty())
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    const std::string& Path() const { return m_path; }
    const std::string& Why() const { return m_why; }
    // Fills the disk to its last byte with the file `name`.
    void Fill(const std::string& name) const
    {
        const int fd = ::open((m_path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(1024, 'f');
        for (std::size_t n = chunk.size(); n > 0;)
            if (::write(fd, chunk.data(), n) < 0)
                n /= 2;
        ::close(fd);
    }

private:
    std::string m_path;
    std::string m_why;
};

} // namespace

// A write that fails for want of room (the file-size limit, a full disk,
// one of a file system without fallocate too) leaves the old file whole, in
// place as beside it, and a new file is not left at all. The limit is set
// in a child, which ignores SIGXFSZ as the program does.
TEST(WriteFileInPlace, AWriteWithoutRoomKeepsTheOldContent)
{
    TempDir dir;
    // More than a page: a write that finds no room for the second one has
    // written the first.
    const std::string old(5000, 'o');
    const std::string longer(16384, 'n');
    const SmallDisk tmpfs(dir, "tmpfs", false);
    const SmallDisk ext2(dir, "ext2", true);
    const std::string limited = dir.File("limited");
    ASSERT_EQ(::mkdir(limited.c_str(), 0755), 0);
    const struct {
        const char* why;
        std::string folder;
        const SmallDisk* disk;  // null: the file-size limit
        const char* reason;
    } cases[] = {{"the file-size limit", limited, nullptr, "File too large"},
                 {"a full tmpfs", tmpfs.Path(), &tmpfs, "No space left on device"},
                 {"a full ext2", ext2.Path(), &ext2, "No space left on device"}};
    for (const auto& c : cases) {
        if (c.folder.empty()) {
            std::printf("[  NOTE    ] %s not tried: %s\n", c.why, c.disk->Why().c_str());
            continue;
        }
        std::vector<std::string> docs;
        for (const Writer& w : kWriters) {
            docs.push_back(c.folder + "/" + w.name + ".txt");
            WriteFile(docs.back(), old);
        }
        if (c.disk)
            c.disk->Fill("filler");
        const std::vector<std::string> before = Names(c.folder);
        for (const Writer& w : kWriters) {
            for (const bool fresh : {false, true}) {
                const std::string doc = c.folder + "/" + w.name + (fresh ? "-new.txt" : ".txt");
                auto attempt = [&] {
                    ::signal(SIGXFSZ, SIG_IGN);
                    if (!c.disk) {
                        rlimit lim{4096, 4096};
                        ::setrlimit(RLIMIT_FSIZE, &lim);
                    }
                    std::string err;
                    const bool written = w.write(doc, longer, &err);
                    if (err != doc + ": " + c.reason)
                        std::fprintf(stderr, "%s\n", err.c_str());
                    return !written && err == doc + ": " + c.reason;
                };
                EXPECT_EXIT(std::_Exit(attempt() ? 0 : 1), ::testing::ExitedWithCode(0), "")
                    << c.why << ", " << w.name << (fresh ? ", a new file" : "");
                if (!fresh)
                    EXPECT_EQ(ReadFile(doc), old) << c.why << ", " << w.name;
                EXPECT_EQ(Names(c.folder), before) << c.why << ", " << w.name << (fresh ? ", a new file" : "");
            }
        }
    }
}

// A link of the system's under /proc to a file or folder that was removed
// (an open file deleted, or replaced by a save beside it; a current folder
// removed) is no way to a file: every writer refuses it and makes nothing,
// not even in a folder another user made with the name the link gives.
TEST(WriteFileAtomic, ALinkUnderProcToSomethingRemovedIsRefused)
{
    TempDir dir;
    const std::string removed = dir.Write("removed.txt", "old");
    const std::string replaced = dir.Write("replaced.txt", "old");
    const std::string wd = dir.File("wd");
    ASSERT_EQ(::mkdir(wd.c_str(), 0755), 0);
    const int removedFd = ::open(removed.c_str(), O_RDONLY | O_CLOEXEC);
    const int replacedFd = ::open(replaced.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(removedFd, 0);
    ASSERT_GE(replacedFd, 0);
    ASSERT_EQ(::unlink(removed.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(replaced, "saved"));
    // The current folder, removed, and a folder of the name its link gives,
    // which everyone may write.
    const int home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    ASSERT_EQ(::chdir(wd.c_str()), 0);
    ASSERT_EQ(::rmdir(wd.c_str()), 0);
    const std::string bait = wd + " (deleted)";
    ASSERT_EQ(::mkdir(bait.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(bait.c_str(), 0777), 0);
    const std::vector<std::string> before = Names(dir.Path());
    const struct {
        std::string path;
        std::string link;  // the link the error names
    } cases[] = {
        {"/proc/self/fd/" + std::to_string(removedFd), "/proc/self/fd/" + std::to_string(removedFd)},
        {"/proc/self/fd/" + std::to_string(replacedFd), "/proc/self/fd/" + std::to_string(replacedFd)},
        {"/proc/self/cwd/doc.txt", "/proc/self/cwd"},
    };
    for (const auto& c : cases) {
        for (const Writer& w : kWriters) {
            std::string err;
            EXPECT_FALSE(w.write(c.path, "written", &err)) << c.path << " " << w.name;
            // The walk names the link by the way it reached it; the work
            // folder's writer takes no link at the file's name at all.
            const bool atName = c.link == c.path;
            const std::string why = !w.linkAtName && atName
                                        ? ": Too many levels of symbolic links"
                                        : ": leads to a file or folder that was removed; not written through";
            EXPECT_NE(err.find(why), std::string::npos) << c.path << " " << w.name << ": " << err;
            EXPECT_EQ(Names(dir.Path()), before) << c.path;
            EXPECT_EQ(Names(bait), std::vector<std::string>{}) << c.path;
        }
    }
    EXPECT_EQ(ReadFile(replaced), "saved");
    EXPECT_EQ(::fchdir(home), 0);
    ::close(home);
    ::close(removedFd);
    ::close(replacedFd);
}

// Where others may add names, a file at the name is never written into: a
// name of it may be another user's hard link to a private file of ours,
// which they take away once its names were counted (here while the writer
// holds the file it writes into). A new file is renamed over the name with
// the old one's mode, and the old file keeps what it held. In the user's
// own folder the file is written in place: every name of it shows the new
// content.
TEST(WriteFileInPlace, AFileAtTheNameIsWrittenIntoOnlyWhereNobodyElseAddsNames)
{
    TempDir dir;
    brtest::UmaskScope mask(022);
    const std::string priv = dir.File("private");
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    for (const Writer& w : kWriters) {
        if (!w.inPlace)
            continue;
        const std::string tag = std::string(w.name) + ".txt";
        // Another user's hard link to our private file, taken away during
        // the write.
        const std::string secret = dir.Write("private/secret-" + tag, "private");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        const std::string planted = shared + "/log-" + tag;
        ASSERT_EQ(::link(secret.c_str(), planted.c_str()), 0);
        // Our own file there, held open to see what happens to it.
        const std::string ours = dir.Write("shared/ours-" + tag, "old");
        ASSERT_EQ(::chmod(ours.c_str(), 0640), 0);
        const int held = ::open(ours.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // Our own file of two names in our own folder.
        const std::string mine = dir.Write("private/mine-" + tag, "old");
        ASSERT_EQ(::link(mine.c_str(), (priv + "/second-" + tag).c_str()), 0);

        std::string name;
        int holds = 0;
        brtest::ScopedHook<std::function<void()>> hook(SetWriteHook, [&] {
            ++holds;
            ::unlink(planted.c_str());
        });
        for (const std::string* path : {&planted, &ours, &mine}) {
            std::string err;
            const bool written = w.write(*path, "new log", &err);
            if (path == &planted) {
                EXPECT_FALSE(written && ReadFile(secret) == "new log") << w.name;
                continue;
            }
            EXPECT_TRUE(written) << w.name << ": " << err;
            EXPECT_EQ(ReadFile(*path), "new log") << w.name;
        }
        EXPECT_EQ(ReadFile(secret), "private") << w.name;
        EXPECT_EQ(ModeOf(secret), 0600u) << w.name;
        EXPECT_EQ(ModeOf(ours), 0640u) << w.name;
        char old[8] = {};
        EXPECT_EQ(::pread(held, old, sizeof old, 0), 3) << w.name;
        EXPECT_STREQ(old, "old") << w.name;
        ::close(held);
        EXPECT_EQ(ReadFile(priv + "/second-" + tag), "new log") << w.name;
        EXPECT_GE(holds, 2) << w.name;
    }
}

// A folder's default ACL gives nobody what the user's umask would not: as
// root (the user), with a default ACL naming daemon in the user's own
// folder and in a folder of another user, each writer gives a new file the
// mode the umask gives and a replaced file of the user's its old mode; in
// the other user's folder the file keeps none of the ACL's entries, in the
// user's own folder its default ACL is the user's choice and stays.
TEST(WriteFileAtomic, AFoldersDefaultAclGivesNobodyMoreThanTheUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a folder of another user";
    TempDir dir;
    const auto id = [](const std::string&) -> std::uint32_t { return 1; };  // daemon
    const std::string acl = AclBytes("u:other:rwx,g::r-x", id);
    const struct {
        const char* what;
        uid_t owner;
        bool keeps;  // the new file keeps the default ACL's entries
    } folders[] = {{"the user's own folder", 0, true}, {"another user's folder", kOther, false}};
    auto hasAcl = [](const std::string& path) {
        return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
    };
    int n = 0;
    for (const auto& f : folders) {
        const std::string folder = dir.File("folder" + std::to_string(n++));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), f.owner, f.owner), 0);
        if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no default ACL can be set here: " << std::strerror(errno);
        for (const unsigned umask : {022u, 027u, 077u}) {
            brtest::UmaskScope scope(umask);
            for (const Writer& w : kWriters) {
                const std::string where = std::string(f.what) + ", " + w.name + ", umask 0" + std::to_string(umask);
                const std::string made = folder + "/new-" + std::to_string(umask) + "-" + w.name;
                std::string err;
                ASSERT_TRUE(w.write(made, "new", &err)) << where << ": " << err;
                EXPECT_EQ(ModeOf(made), 0666u & ~umask) << where;
                EXPECT_EQ(hasAcl(made), f.keeps) << where;

                // Our own 0640 file with no ACL of its own.
                const std::string old = folder + "/old-" + std::to_string(umask) + "-" + w.name;
                WriteFile(old, "old");
                ::removexattr(old.c_str(), "system.posix_acl_access");
                ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
                ASSERT_TRUE(w.write(old, "replaced", &err)) << where << ": " << err;
                EXPECT_EQ(ModeOf(old), 0640u) << where;
                if (!f.keeps)
                    EXPECT_FALSE(hasAcl(old)) << where;
                EXPECT_EQ(brtest::AsOtherUser([&] { return ::open(made.c_str(), O_RDONLY) >= 0; }),
                          (0666u & ~umask & 0004) != 0)
                    << where << ": everyone else reads as the mode says";
            }
        }
    }
}

// A link under /proc is followed only to the file or folder it leads to:
// the current folder of a process in another mount namespace, and a file
// open on a file system since unmounted, have texts that name other places
// here. Every writer refuses them, says so, and makes nothing there.
TEST(WriteFileAtomic, AProcLinkIsFollowedOnlyToWhatItLeadsTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    TempDir dir;
    const std::string place = dir.File("place");
    ASSERT_EQ(::mkdir(place.c_str(), 0755), 0);

    // A file open on a tmpfs unmounted since.
    const std::string gone = dir.File("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    if (::mount("brndtest", gone.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    WriteFile(gone + "/doc.txt", "on the unmounted disk");
    const int goneFd = ::open((gone + "/doc.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(goneFd, 0);
    ASSERT_EQ(::umount2(gone.c_str(), MNT_DETACH), 0);

    // A process in a mount namespace of its own, with a tmpfs on `place`
    // that only it sees, its current folder, and a file there open.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = -1;
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("brndtest", place.c_str(), "tmpfs", 0, "size=64k") == 0 && ::chdir(place.c_str()) == 0)
            fd = ::open("doc.txt", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const std::string answer = std::to_string(fd) + "\n";
        (void)!::write(ready[1], answer.data(), answer.size());
        char c;
        (void)!::read(stop[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char answer[16] = {};
    (void)!::read(ready[0], answer, sizeof answer - 1);
    ::close(ready[0]);
    const int theirFd = std::atoi(answer);
    struct End {
        pid_t pid;
        int stop;
        ~End()
        {
            ::close(stop);
            ::waitpid(pid, nullptr, 0);
        }
    } end{pid, stop[1]};

    const std::string proc = "/proc/" + std::to_string(pid);
    // The walk names a link by the way it reached it ("self" is a link).
    const std::string self = "/proc/" + std::to_string(::getpid());
    struct {
        std::string path;
        std::string link;  // the link the error names
        bool atName;       // the link is the file's name
    } cases[] = {
        {"/proc/self/fd/" + std::to_string(goneFd), self + "/fd/" + std::to_string(goneFd), true},
        {proc + "/cwd/doc.txt", proc + "/cwd", false},
        {proc + "/fd/" + std::to_string(theirFd), proc + "/fd/" + std::to_string(theirFd), true},
    };
    const std::string mismatch = ": its text names another file or folder than the one it leads to; not written through";
    for (const auto& c : cases) {
        if (theirFd < 0 && c.path.rfind(proc, 0) == 0) {
            std::printf("[  NOTE    ] %s not tried: no mount namespace of its own here\n", c.path.c_str());
            continue;
        }
        for (const Writer& w : kWriters) {
            std::string err;
            EXPECT_FALSE(w.write(c.path, "written", &err)) << c.path << ", " << w.name;
            const std::string why =
                c.link + (!w.linkAtName && c.atName ? ": Too many levels of symbolic links" : mismatch);
            EXPECT_EQ(err, why) << w.name;
            EXPECT_EQ(Names(place), std::vector<std::string>{}) << c.path << ", " << w.name;
            EXPECT_EQ(Names(gone), std::vector<std::string>{}) << c.path << ", " << w.name;
        }
    }
    ::close(goneFd);
}
