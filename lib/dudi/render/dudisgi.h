// SGI images of the render tool: the run-length RGBA pictures it writes and
// the RGB(A) images it reads for textures and backgrounds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dudi {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA, rows from the top of the picture
    const uint8_t* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

// Images larger than this are refused.
constexpr long long kMaxImagePixels = 64LL * 1000 * 1000;

// The largest file an image within that limit can be: the header, the row
// tables of 65535 rows of four channels and, per row, two bytes a pixel (the
// longest run-length code of a row) and its end mark. A larger file is
// refused before it is read.
constexpr long long kMaxImageFileBytes =
    512 + 8LL * 65535 * 4 + 4 * (2 * kMaxImagePixels + 65535);

// Reads a run-length RGB or RGBA image with one byte per channel; on a
// fault returns false with the reason in err. The file is read a row at a
// time, so that reading takes no more memory than the image itself.
// Before the pixels are allocated, room(bytes) is called with their size;
// it may throw to refuse them.
bool ReadSgi(const std::string& path, Image& img, std::string& err);
bool ReadSgiFd(int fd, Image& img, std::string& err, const std::function<void(size_t)>& room = {});
bool DecodeSgi(const std::string& data, Image& img, std::string& err);

// The bytes of a run-length RGBA image of rows (top first).
std::string EncodeSgi(const Image& img, const std::string& name);
// The most memory EncodeSgi takes for an image of w x h pixels while it
// encodes: its bytes as they grow, their copy and the row tables.
size_t EncodingBytes(int w, int h);

// Opens a file to read without waiting (a FIFO): the descriptor, or -1. A
// path that holds a NUL names no file (rather than the path before it).
int OpenToRead(const std::string& path);

// Reads a whole regular file, or its first most bytes; false when it is
// not one or cannot be read.
bool ReadRegularFile(const std::string& path, std::string& out, size_t most = SIZE_MAX);

// Reads a whole regular file of at most most bytes. A larger file is
// refused before it is read, and so is one that grows past the bound
// while it is read. A file that is not read is not waited for (a FIFO);
// why, when given, says why it was unreadable: the system's reason, or "a
// folder", "a FIFO", "a device", "not a file".
enum class FileRead { Done, Unreadable, TooLarge };
FileRead ReadWholeFile(const std::string& path, std::string& out, size_t most, std::string* why = nullptr);

}  // namespace dudi
