#pragma once
// CSgiImage: one SGI image (run-length encoded, one byte per channel, RGB or
// RGBA) read into interleaved RGBA bytes, bottom row first, ready for
// glDrawPixels. Box icons and the desk wallpaper use it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The value with its four bytes in reverse order.
std::uint32_t SwapBytes32(std::uint32_t value);

class CSgiImage {
public:
    // Reads the file at the path ("\" is taken as "/"). Failures leave an
    // empty image with its warning in m_message and in the Log.
    explicit CSgiImage(const char* path);
    // Reads the image from bytes in memory; `name` stands for the path in
    // the warnings.
    CSgiImage(const std::string& name, const unsigned char* data, std::size_t size);
    ~CSgiImage();
    CSgiImage(const CSgiImage&) = delete;
    CSgiImage& operator=(const CSgiImage&) = delete;

    // A copy of the warning of the failed load; empty when it loaded.
    std::string GetError() const { return m_message; }
    // Width, height and a pixel buffer.
    bool HasPixels() const { return m_width > 0 && m_height > 0 && m_pixels != nullptr; }
    // Blends the image over a solid colour in place by each pixel's alpha;
    // alpha itself stays.
    void Composite(float r, float g, float b);

    // The most pixels an image may have; a larger one is refused.
    static constexpr std::uint64_t kMaxPixels = 64ull * 1000 * 1000;

    // Where the bytes come from: a file or a block of memory.
    class Source;
    // Reads and decodes the zsize channel rows of image row y into `row`
    // (width x 4 bytes); 1 on success, 0 when a read or the row's coding fails.
    int ReadRow(Source& src, unsigned char* row, int zsize, int y);

    int m_width = 0;
    int m_height = 0;
    unsigned char* m_pixels = nullptr;
    std::string m_message;

private:
    void Load(Source& src, const std::string& path);
    void Fail(const std::string& path, const char* what);

    // The row tables while loading, already byte-swapped.
    std::unique_ptr<std::uint32_t[]> m_offsets;
    std::unique_ptr<std::uint32_t[]> m_lengths;
    int m_ysize = 0;
};
