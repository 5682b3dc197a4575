/*
 * Reads files within a byte bound, and decodes and encodes run-length SGI images with one byte per
 * channel. ReadFile is the one reader behind ReadRegularFile and ReadWholeFile. Image reading goes
 * through a Source: bytes in memory (DecodeSgi) or an open descriptor read at offsets (ReadSgiFd,
 * ReadSgi). Decode checks every range against the source's size before it reads or allocates.
 * Pictures in memory are four bytes a pixel with the top row first, while the file stores rows
 * bottom first; EncodeSgi writes that layout back with four channels, and EncodingBytes bounds the
 * memory the encoding takes.
 */
#include "dudisgi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace dudi {

int OpenToRead(const std::string& path)
{
    // c_str() would end the path at its first NUL and name another file, so such a path fails as
    // not found.
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the readers below refuse
    // anything but a regular file after fstat.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

namespace {

// Reads the first most bytes of a regular file into out; false when it is
// not one or cannot be read. With whole, a file larger than most is not
// read at all (too large), and one that grows past it while it is read is
// too large as well. why, when given, says why a file was not read.
bool ReadFile(const std::string& path, std::string& out, size_t most, bool whole, bool& tooLarge,
              std::string* why = nullptr)
{
    tooLarge = false;
    auto fail = [why](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    // File closes the descriptor on every return below, failures included.
    struct File {
        int fd;
        ~File()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file{OpenToRead(path)};
    if (file.fd < 0)
        return fail(std::strerror(errno));
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return fail("a folder");
    if (S_ISFIFO(st.st_mode))
        return fail("a FIFO");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return fail("a device");
    if (!S_ISREG(st.st_mode))
        return fail("not a file");
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    // With whole, the size fstat gives refuses a file that is too large before any byte is read.
    if (whole && size > most) {
        tooLarge = true;
        return false;
    }
    // One byte beyond most is asked for, so that a file that grew after fstat shows as more than
    // most below: for example, most 100 reads up to 101. The guard keeps most + 1 from wrapping to
    // 0.
    const size_t read = whole && most < SIZE_MAX ? most + 1 : most;
    out.clear();
    // The text takes the file's size once; the pieces come through a buffer
    // on the heap, since the caller's stack may be small.
    out.reserve(static_cast<size_t>(std::min<unsigned long long>(size, read)));
    constexpr size_t kPiece = 65536;
    const std::unique_ptr<char[]> buf(new char[kPiece]);
    // Ends at read bytes or at end of file. A file shorter than fstat said gives fewer bytes and
    // still succeeds.
    while (out.size() < read) {
        const ssize_t n = ::read(file.fd, buf.get(), std::min(kPiece, read - out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(std::strerror(errno));
        if (n == 0)
            break;
        out.append(buf.get(), static_cast<size_t>(n));
    }
    if (whole && out.size() > most) {
        out.clear();
        tooLarge = true;
        return false;
    }
    return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& out, size_t most)
{
    // tooLarge is ignored: without whole, a longer file gives its first most bytes and true.
    bool tooLarge;
    return ReadFile(path, out, most, false, tooLarge);
}

FileRead ReadWholeFile(const std::string& path, std::string& out, size_t most, std::string* why)
{
    bool tooLarge;
    if (ReadFile(path, out, most, true, tooLarge, why))
        return FileRead::Done;
    return tooLarge ? FileRead::TooLarge : FileRead::Unreadable;
}

namespace {
// Big-endian, as SGI stores its numbers; the caller keeps at + 3 inside d.
uint32_t Be32(const std::string& d, size_t at)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8) | static_cast<uint8_t>(d[at + 3]);
}
unsigned Be16(const std::string& d, size_t at)
{
    return (static_cast<unsigned>(static_cast<uint8_t>(d[at])) << 8) | static_cast<uint8_t>(d[at + 1]);
}
void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>((v >> 8) & 255);
    s += static_cast<char>(v & 255);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v >> 16);
    Put16(s, v & 0xffff);
}
}  // namespace

namespace {

// Where the bytes of an image come from: bytes in memory or an open file.
struct Source {
    uint64_t size;
    std::function<bool(uint64_t at, size_t n, uint8_t* to)> read;
};

bool Decode(const Source& src, Image& img, std::string& err, const std::function<void(size_t)>& room)
{
    uint8_t head[512];
    if (src.size < 512 || !src.read(0, sizeof head, head)) {
        err = "not an SGI image";
        return false;
    }
    const std::string d(reinterpret_cast<const char*>(head), sizeof head);
    const unsigned magic = Be16(d, 0), dim = Be16(d, 4), w = Be16(d, 6), h = Be16(d, 8), z = Be16(d, 10);
    const unsigned storage = head[2], bpc = head[3];
    // 474 is the SGI magic number. Storage 1 is run-length, bpc 1 is one byte per channel, and dim
    // 3 with z of 3 or 4 is RGB or RGBA.
    if (magic != 474 || storage != 1 || bpc != 1 || dim != 3 || (z != 3 && z != 4)) {
        err = "not a run-length RGB(A) SGI image";
        return false;
    }
    // One run-length row per picture row and channel. The tables hold n offsets and then n
    // lengths, four bytes each, right after the 512-byte header.
    const size_t n = static_cast<size_t>(h) * z;
    if (src.size < 512 + 8 * n) {
        err = "tables cut short";
        return false;
    }
    if (w == 0 || h == 0) {
        err = "has no pixels";
        return false;
    }
    if (static_cast<long long>(w) * h > kMaxImagePixels) {
        err = "too large (more than 64 million pixels)";
        return false;
    }
    std::string tables(8 * n, '\0');
    if (!src.read(512, tables.size(), reinterpret_cast<uint8_t*>(tables.data()))) {
        err = "cannot be read";
        return false;
    }
    // Every row must lie inside the file before anything is allocated.
    for (size_t k = 0; k < n; ++k) {
        // Each value is below 2^32, so off + len cannot wrap in 64 bits.
        const uint64_t off = Be32(tables, 4 * k), len = Be32(tables, 4 * n + 4 * k);
        if (off + len > src.size) {
            err = "row table points outside the file";
            return false;
        }
    }
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    // room hears the picture's size before it is allocated.
    if (room)
        room(bytes);
    img.w = static_cast<int>(w);
    img.h = static_cast<int>(h);
    img.px.assign(bytes, 0);
    // A row fills its pixels from at most two bytes a pixel; what follows
    // cannot change it and is not read.
    std::vector<uint8_t> buf(2 * static_cast<size_t>(w));
    for (unsigned y = 0; y < h; ++y) {
        // File rows run bottom to top: with h 4, file row 0 fills picture row 3.
        uint8_t* row = &img.px[static_cast<size_t>(h - 1 - y) * w * 4];
        // Alpha starts at 255, so a three-channel image is opaque, and channel 3 of a four-channel
        // one overwrites it.
        for (unsigned x = 0; x < w; ++x)
            row[x * 4 + 3] = 255;
        for (unsigned c = 0; c < z; ++c) {
            // Entry c * h + y: every row of channel 0 comes first, then channel 1, and so on.
            const size_t off = Be32(tables, 4 * (c * h + y));
            size_t len = Be32(tables, 4 * n + 4 * (c * h + y));
            if (len > buf.size())
                len = buf.size();
            if (!src.read(off, len, buf.data())) {
                // A failed read leaves img empty rather than half filled.
                img = Image();
                err = "cannot be read";
                return false;
            }
            const uint8_t* b = buf.data();
            size_t i = 0;
            unsigned x = 0;
            while (i < len) {
                const uint8_t ctl = b[i++];
                // The low seven bits count pixels; a count of 0 ends the row.
                const unsigned k = ctl & 127;
                if (k == 0)
                    break;
                for (unsigned r = 0; r < k; ++r) {
                    if (x >= w)
                        break;
                    uint8_t v;
                    // With the high bit set, each of the next k bytes is one pixel; without it,
                    // one byte repeats k times and is passed after the run. Bytes missing within
                    // len give 0, and pixels past w are dropped. For w 3: 83 0A 0B 0C 00 gives 0A
                    // 0B 0C, and 03 7F 00 gives three 7F.
                    if (ctl & 128)
                        v = i < len ? b[i] : 0, ++i;
                    else
                        v = i < len ? b[i] : 0;
                    row[(x++) * 4 + c] = v;
                }
                if (!(ctl & 128))
                    ++i;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeSgi(const std::string& d, Image& img, std::string& err)
{
    // Decode reads only ranges it has checked against d.size(), so memcpy stays inside d.
    Source src{d.size(), [&d](uint64_t at, size_t n, uint8_t* to) {
                   std::memcpy(to, d.data() + at, n);
                   return true;
               }};
    return Decode(src, img, err, {});
}

bool ReadSgiFd(int fd, Image& img, std::string& err, const std::function<void(size_t)>& room)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = "cannot be read";
        return false;
    }
    // Refused by its size before any byte is read.
    if (st.st_size > kMaxImageFileBytes) {
        err = "too large for an image (" + std::to_string(static_cast<long long>(st.st_size)) + " bytes)";
        return false;
    }
    // pread reads at an offset and leaves the file position as it is. A read that meets end of
    // file before n bytes fails.
    Source src{static_cast<uint64_t>(st.st_size), [fd](uint64_t at, size_t n, uint8_t* to) {
                   while (n > 0) {
                       const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(at));
                       if (got < 0 && errno == EINTR)
                           continue;
                       if (got <= 0)
                           return false;
                       to += got;
                       at += static_cast<uint64_t>(got);
                       n -= static_cast<size_t>(got);
                   }
                   return true;
               }};
    return Decode(src, img, err, room);
}

bool ReadSgi(const std::string& path, Image& img, std::string& err)
{
    const int fd = OpenToRead(path);
    if (fd < 0) {
        err = "cannot be read";
        return false;
    }
    // room keeps its default here.
    const bool ok = ReadSgiFd(fd, img, err);
    ::close(fd);
    return ok;
}

namespace {
// One channel row: runs of three or more equal bytes as (count, byte), other
// bytes as (0x80 | count, bytes...), a zero byte at the end.
void Rle(const uint8_t* b, size_t n, std::string& out)
{
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        // The run of bytes equal to b[i] is capped at 127, the most seven bits count.
        while (j < n && b[j] == b[i] && j - i < 127)
            ++j;
        // A repeat run is written for three or more equal bytes, or for the bytes that end the
        // row. For example, 5 5 5 5 7 8 gives 04 05, then 82 07 08, then the end mark 00.
        if (j - i >= 3 || j == n) {
            out += static_cast<char>(j - i);
            out += static_cast<char>(b[i]);
            i = j;
            continue;
        }
        size_t k = i;
        // A literal stops before three equal bytes so that they become a run. It takes at least
        // one byte, since fewer than three equal bytes start at i.
        while (k < n && k - i < 127) {
            if (k + 2 < n && b[k] == b[k + 1] && b[k] == b[k + 2])
                break;
            ++k;
        }
        out += static_cast<char>(0x80 | (k - i));
        out.append(reinterpret_cast<const char*>(b + i), k - i);
        i = k;
    }
    out += '\0';
}
}  // namespace

std::string EncodeSgi(const Image& img, const std::string& name)
{
    const int w = img.w, h = img.h;
    std::string head;
    // The header as Decode checks it: magic, run-length, one byte per channel, three dimensions,
    // w, h and four channels, then the pixel range 0 to 255, an 80-byte name, and zeros up to 512.
    Put16(head, 474);
    head += '\1';
    head += '\1';
    Put16(head, 3);
    Put16(head, static_cast<unsigned>(w));
    Put16(head, static_cast<unsigned>(h));
    Put16(head, 4);
    Put32(head, 0);
    Put32(head, 255);
    Put32(head, 0);
    std::string nm = name.substr(0, 80);
    nm.resize(80, '\0');
    head += nm;
    Put32(head, 0);
    head.resize(512, '\0');
    // Indexed c * h + y, as Decode reads the tables.
    std::vector<uint32_t> off(static_cast<size_t>(h) * 4), len(static_cast<size_t>(h) * 4);
    std::string data;
    // Row data starts after the header and both tables: 512 + 32h bytes, so 8192 for h 240.
    const uint32_t base = 512 + 8 * static_cast<uint32_t>(h) * 4;
    std::vector<uint8_t> chan(static_cast<size_t>(w));
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < h; ++y) {
            // Bottom row first, the reverse of the order in memory.
            const uint8_t* row = &img.px[static_cast<size_t>(h - 1 - y) * w * 4];
            for (int x = 0; x < w; ++x)
                chan[x] = row[x * 4 + c];
            const size_t before = data.size();
            Rle(chan.data(), chan.size(), data);
            off[c * h + y] = base + static_cast<uint32_t>(before);
            len[c * h + y] = static_cast<uint32_t>(data.size() - before);
        }
    std::string out = head;
    out.reserve(head.size() + 8 * off.size() + data.size());
    for (uint32_t v : off) Put32(out, v);
    for (uint32_t v : len) Put32(out, v);
    out += data;
    return out;
}

size_t EncodingBytes(int w, int h)
{
    // A row of a channel takes at most one count byte for every 127 bytes
    // and its end mark; the bytes grow by doubling and are copied once.
    const size_t W = w > 0 ? static_cast<size_t>(w) : 0, H = h > 0 ? static_cast<size_t>(h) : 0;
    // For 320 x 240, each channel row is bounded by 320 + 3 + 1 = 324 bytes, so data is 4 * 240 *
    // 324 = 311040.
    const size_t data = 4 * H * (W + (W + 126) / 127 + 1);
    const size_t tables = 2 * 4 * H * sizeof(uint32_t);
    // The data string at up to twice its size while it grows, the output (header, tables and
    // data), the off and len vectors, one channel row, and 4096 bytes more. For 320 x 240 this
    // comes to 953408 bytes.
    return 2 * data + (512 + tables + data) + tables + W + 4096;
}

}  // namespace dudi
