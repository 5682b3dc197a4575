// Reading whole files: only regular ones, never a wait, never an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "tests/support/testutil.h"

using brtest::TempDir;

namespace {

TEST(ReadWholeFile, OnlyRegularFilesAreRead)
{
    TempDir tmp;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(tmp.Write("plain.txt", "a\r\nb"), bytes));
    EXPECT_EQ(bytes, "a\r\nb");

    // Devices and folders: refused at once, with a reason, nothing read.
    struct Case {
        std::string path;
        int err;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", ENODEV}, {"/dev/null", ENODEV}, {tmp.Path(), EISDIR}, {tmp.File("missing"), ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bytes = "old";
        errno = 0;
        EXPECT_FALSE(ReadWholeFile(c.path, bytes));
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(bytes, "");
        CArchive ar;
        EXPECT_FALSE(ar.OpenRead(c.path));
        EXPECT_TRUE(ar.Data().empty());
        EXPECT_EQ(OpenRegularFile(c.path), -1);
    }
    EXPECT_EQ(OpenErrorText(ENODEV), "not a regular file");
    EXPECT_EQ(OpenErrorText(ENOENT), "No such file or directory");

    // A FIFO with no writer: the open does not wait for one.
    const std::string fifo = brtest::MakeFifo(tmp, "pipe");
    bool read = true;
    int err = 0;
    int fd = 0;
    EXPECT_TRUE(brtest::EndsWithoutWaitingOn(fifo, [&] {
        fd = OpenRegularFile(fifo);
        read = ReadWholeFile(fifo, bytes);
        err = errno;
    }));
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(read);
    EXPECT_EQ(err, ENODEV);
}

// The process's address space in bytes (VmSize).
std::uint64_t AddressSpaceBytes()
{
    std::uint64_t kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmSize: %" SCNu64, &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

TEST(ReadWholeFile, AFileLargerThanTheMemoryFailsAsAnUnreadableOne)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator ends the program on an allocation it cannot make";
    TempDir tmp;
    // 4 GB without taking the disk: a sparse file.
    const std::string path = tmp.File("huge.brd");
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(4) << 30), 0);
        ::close(fd);
    }
    // In a child whose memory ends 512 MB above what it has: the read gets
    // no memory and says so, without an abort.
    EXPECT_EXIT(
        {
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = AddressSpaceBytes() + (std::uint64_t(512) << 20);
            ::setrlimit(RLIMIT_AS, &lim);
            std::string bytes;
            const bool whole = ReadWholeFile(path, bytes);
            CArchive ar;
            const bool archive = ar.OpenRead(path);
            std::_Exit(!whole && bytes.empty() && !archive && ar.Data().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
