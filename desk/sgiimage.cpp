/*
 * Decodes a run-length SGI image, read from a file descriptor or a memory block, into the RGBA
 * buffer that CSgiImage holds. Both constructors wrap their bytes in a Source and call Load. Load
 * checks the 512-byte header, reads and byte-swaps the row offset and length tables, allocates a
 * zeroed pixel buffer and calls ReadRow for each image row, then frees the tables. Every failure
 * goes through Fail, which leaves an empty image and logs the warning. Composite can later flatten
 * the decoded alpha over a background colour.
 */
#include "desk/sgiimage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/brapp.h"
#include "platform/archive.h"

// Example: 0x11223344 becomes 0x44332211.
std::uint32_t SwapBytes32(std::uint32_t v)
{
    return ((v & 0xffu) << 24) | ((v & 0xff00u) << 8) | ((v >> 8) & 0xff00u) | (v >> 24);
}

// Random access to the image's bytes.
class CSgiImage::Source {
public:
    virtual ~Source() = default;
    // Reads exactly n bytes at the position; false on a short read.
    virtual bool ReadAt(std::uint64_t pos, void* out, std::size_t n) = 0;
    // The total byte count; the bounds checks in Load and ReadRow compare every table entry
    // against it.
    virtual std::uint64_t Size() const = 0;
};

namespace {

class FileSource : public CSgiImage::Source {
public:
    // A failed fstat or an empty file leaves the size at 0, so Load's row table check refuses the
    // source.
    explicit FileSource(int fd) : m_fd(fd)
    {
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0)
            m_size = static_cast<std::uint64_t>(st.st_size);
    }
    // The source owns the descriptor, which is closed when the source goes out of scope at the end
    // of the path constructor.
    ~FileSource() override { close(m_fd); }
    bool ReadAt(std::uint64_t pos, void* out, std::size_t n) override
    {
        auto* p = static_cast<unsigned char*>(out);
        // pread may return fewer bytes than asked for. The loop goes on from where it stopped and
        // retries a call that a signal interrupted. It fails on an error or on end of file, where
        // pread returns 0.
        while (n > 0) {
            ssize_t got = pread(m_fd, p, n, static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            pos += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    std::uint64_t Size() const override { return m_size; }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

class MemorySource : public CSgiImage::Source {
public:
    MemorySource(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool ReadAt(std::uint64_t pos, void* out, std::size_t n) override
    {
        // Checking pos first keeps m_size - pos from wrapping. Example: size 100, pos 90 and n 20
        // fail, because 20 > 10.
        if (pos > m_size || n > m_size - pos)
            return false;
        if (n)
            std::memcpy(out, m_data + pos, n);
        return true;
    }
    std::uint64_t Size() const override { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

// Big-endian reads; for example, the bytes 0x01 0x02 give 258.
int Get16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Get32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

CSgiImage::CSgiImage(const char* path)
{
    // A null path becomes an empty name, which skips the open and fails with "unable to open
    // file".
    std::string name = path ? path : "";
    std::replace(name.begin(), name.end(), '\\', '/');
    // Only a regular file: a FIFO would block the open, a folder or a device
    // is no image.
    int fd = name.empty() ? -1 : OpenRegularFile(name);
    if (fd < 0) {
        Fail(name, "unable to open file");
        return;
    }
    FileSource src(fd);
    Load(src, name);
}

// Load reads the bytes in place and does not keep them; only the decoded pixels stay.
CSgiImage::CSgiImage(const std::string& name, const unsigned char* data, std::size_t size)
{
    MemorySource src(data, size);
    Load(src, name);
}

CSgiImage::~CSgiImage()
{
    delete[] m_pixels;
}

// Drops any partial pixel buffer and zeroes the size, so HasPixels is false after every failure;
// the message is what GetError returns.
void CSgiImage::Fail(const std::string& path, const char* what)
{
    delete[] m_pixels;
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_message = "WARNING: " + path + ": " + what;
    theApp.LogLine("%s", m_message.c_str());
}

void CSgiImage::Load(Source& src, const std::string& path)
{
    unsigned char header[512];
    // The whole 512-byte header must be present; a shorter source fails here.
    if (!src.ReadAt(0, header, sizeof header))
        return Fail(path, "invalid header");
    if (Get16(header) != 474)
        return Fail(path, "invalid magic number");
    if (header[2] != 1)
        return Fail(path, "expecting compressed data");
    if (header[3] != 1)
        return Fail(path, "expecting byte-per-channel data");
    const int dimension = Get16(header + 4);
    // The sizes pass through int16_t, so a stored value above 32767 turns negative and is refused
    // below; for example, 0x8000 reads as -32768.
    const int xsize = static_cast<std::int16_t>(Get16(header + 6));
    const int ysize = static_cast<std::int16_t>(Get16(header + 8));
    const int zsize = static_cast<std::int16_t>(Get16(header + 10));
    if (dimension != 3 || (zsize != 3 && zsize != 4))
        return Fail(path, "expecting RGB or RGBA data");
    if (xsize < 0 || ysize < 0)
        return Fail(path, "invalid header");
    // Far above any icon or wallpaper: the header alone never decides how
    // much memory the image takes.
    if (static_cast<std::uint64_t>(xsize) * static_cast<std::uint64_t>(ysize) > kMaxPixels) {
        // Reached for example by 8000 x 9000 = 72,000,000 pixels, which is over kMaxPixels;
        // nothing has been allocated yet.
        const std::string what = "image too large (" + std::to_string(xsize) + " x " + std::to_string(ysize) +
                                 " pixels, more than 64 million)";
        return Fail(path, what.c_str());
    }

    // Both tables directly after the header, each 4 x ysize x zsize bytes;
    // a file too short to hold them is refused before they are made.
    const std::size_t entries = static_cast<std::size_t>(ysize) * static_cast<std::size_t>(zsize);
    // Example: ysize 100 and zsize 4 give 400 entries, so the two tables take 3200 bytes and the
    // source must hold at least 3712.
    if (512 + 8 * static_cast<std::uint64_t>(entries) > src.Size())
        return Fail(path, "error reading row offset data");
    m_ysize = ysize;
    // Each table gets one entry beyond ysize x zsize. The nothrow allocation turns an
    // out-of-memory failure into the same warning instead of an exception.
    m_offsets.reset(new (std::nothrow) std::uint32_t[entries + 1]);
    m_lengths.reset(new (std::nothrow) std::uint32_t[entries + 1]);
    // The raw big-endian bytes land in the arrays first and are converted in place below.
    if (!m_offsets || !m_lengths || !src.ReadAt(512, m_offsets.get(), 4 * entries) ||
        !src.ReadAt(512 + 4 * static_cast<std::uint64_t>(entries), m_lengths.get(), 4 * entries)) {
        m_offsets.reset();
        m_lengths.reset();
        return Fail(path, "error reading row offset data");
    }
    bool rowsInFile = true;
    for (std::size_t i = 0; i < entries; ++i) {
        // The file holds big-endian numbers.
        m_offsets[i] = Get32(reinterpret_cast<const unsigned char*>(&m_offsets[i]));
        m_lengths[i] = Get32(reinterpret_cast<const unsigned char*>(&m_lengths[i]));
        // Every row lies inside the file before the pixels are made.
        if (m_offsets[i] > src.Size() || m_lengths[i] > src.Size() - m_offsets[i])
            rowsInFile = false;
    }
    if (!rowsInFile) {
        m_offsets.reset();
        m_lengths.reset();
        return Fail(path, "error reading pixel data");
    }

    // Every pixel takes four bytes, whatever zsize is. An image of zero width or height gets no
    // buffer and stays without pixels.
    const std::size_t bytes = static_cast<std::size_t>(xsize) * static_cast<std::size_t>(ysize) * 4;
    if (bytes > 0) {
        // Zeroed, so a row that ends early leaves black transparent pixels.
        m_pixels = new (std::nothrow) unsigned char[bytes]();
        if (!m_pixels) {
            m_offsets.reset();
            m_lengths.reset();
            return Fail(path, "error reading pixel data");
        }
    }
    // The size is set before the rows are read because ReadRow checks each run against m_width.
    m_width = xsize;
    m_height = ysize;

    bool ok = true;
    for (int y = 0; y < ysize && ok; ++y)
        ok = ReadRow(src, m_pixels + static_cast<std::size_t>(y) * xsize * 4, zsize, y) != 0;
    // The tables serve only this load and are freed whether it succeeds or fails.
    m_offsets.reset();
    m_lengths.reset();
    if (!ok)
        return Fail(path, "error reading pixel data");
}

int CSgiImage::ReadRow(Source& src, unsigned char* row, int zsize, int y)
{
    std::vector<unsigned char> buf;
    for (int c = 0; c < zsize; ++c) {
        // Channel c's entry for row y sits at c x ysize + y: the tables list every row of channel
        // 0, then every row of channel 1, and so on.
        const std::size_t k = static_cast<std::size_t>(c) * m_ysize + y;
        const std::uint64_t offset = m_offsets[k];
        const std::uint32_t length = m_lengths[k];
        // A row that cannot lie inside the data fails before any buffer is made.
        if (offset > src.Size() || length > src.Size() - offset)
            return 0;
        try {
            // resize can throw on a huge length; that is reported as a failed row instead of
            // leaving the constructor by an exception.
            buf.resize(length);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (length && !src.ReadAt(offset, buf.data(), length))
            return 0;
        // Decode: never past the row's bytes, never past the width.
        std::size_t pos = 0;
        int x = 0;
        // Each run starts with a control byte whose low seven bits give the count n. With the high
        // bit set, n literal bytes follow; otherwise one byte follows and is repeated n times.
        // Example: 0x83 a b c 0x05 v 0x00 writes a, b and c, then five copies of v, and ends at x
        // = 8.
        for (;;) {
            if (pos >= length)
                return 0;   // no terminating zero byte
            const unsigned char ctrl = buf[pos++];
            const int n = ctrl & 0x7f;
            if (n == 0)
                break;
            if (x + n > m_width)
                return 0;
            if (ctrl & 0x80) {
                if (length - pos < static_cast<std::size_t>(n))
                    return 0;
                for (int i = 0; i < n; ++i)
                    row[(x + i) * 4 + c] = buf[pos + i];
                pos += n;
            } else {
                if (pos >= length)
                    return 0;
                const unsigned char v = buf[pos++];
                for (int i = 0; i < n; ++i)
                    row[(x + i) * 4 + c] = v;
            }
            x += n;
        }
    }
    // RGB files have no alpha channel, and the zeroed buffer would leave their pixels transparent,
    // so alpha is set to opaque.
    if (zsize == 3)
        for (int x = 0; x < m_width; ++x)
            row[x * 4 + 3] = 255;
    return 1;
}

void CSgiImage::Composite(float r, float g, float b)
{
    if (!HasPixels())
        return;
    // Clamps to 0..1 and scales by 255.999, so 1.0 gives 255 and 0.5 gives 127.
    auto toByte = [](float v) {
        // NaN counts as 0.
        if (!(v >= 0.0f))
            v = 0.0f;
        if (v > 1.0f)
            v = 1.0f;
        return static_cast<int>(v * 255.999f);
    };
    const int bg[3] = {toByte(r), toByte(g), toByte(b)};
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* p = m_pixels + i * 4;
        const int a = p[3];
        // Opaque pixels keep their colour, and fully transparent ones take the background colour
        // exactly.
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? static_cast<unsigned char>(bg[c])
                          : static_cast<unsigned char>((p[c] * a + bg[c] * (255 - a)) >> 8);
    }
}
