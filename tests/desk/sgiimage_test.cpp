// The SGI image reader: every refusal with its exact warning and Log line,
// decoded pixels of literal and repeat runs, and compositing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/brapp.h"
#include "desk/sgiimage.h"
#include "tests/desk/allocmeter.h"
#include "tests/desk/sgiwriter.h"
#include "tests/support/testutil.h"

using namespace sgitest;

namespace {

// Copies the buffer at four bytes a pixel, m_width * m_height * 4 in all, or gives an empty vector
// when there is no buffer.
std::vector<std::uint8_t> Pixels(const CSgiImage& img)
{
    if (!img.m_pixels)
        return {};
    return std::vector<std::uint8_t>(img.m_pixels, img.m_pixels + static_cast<std::size_t>(img.m_width) * img.m_height * 4);
}

// One damaged file: how to build its bytes and the text that must follow "WARNING: <name>: ".
struct RefusalCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* warning;
};

// A valid 2 x 2 RGB image whose value at column x, row y, channel c is x + 10y + 100c; each
// refusal case damages it in one place.
SgiFile Small() { return Image(2, 2, 3, [](int x, int y, int c) { return x + 10 * y + 100 * c; }); }

} // namespace

TEST(SgiImage, RefusesDamagedFilesWithTheirWarningInMessageAndLog)
{
    // In these rows, a control byte with its top bit set starts a literal run of that many bytes,
    // one without it repeats the next byte, and 0 ends the row. Storage 0 is reported before the
    // bpc of 7, so that check comes first. The offset table for 2 rows times 3 channels takes 24
    // bytes from 512, so 512 + 10 cuts it and 512 + 27 cuts the length table after it.
    const std::vector<RefusalCase> cases = {
        {"short header", [] { return Small().Build().substr(0, 100); }, "invalid header"},
        {"511-byte header", [] { return Small().Build().substr(0, 511); }, "invalid header"},
        {"bad magic", [] { auto f = Small(); f.magic = 473; return f.Build(); }, "invalid magic number"},
        {"verbatim", [] { auto f = Small(); f.storage = 0; f.magic = 474; f.bpc = 7; return f.Build(); },
         "expecting compressed data"},
        {"two bytes a channel", [] { auto f = Small(); f.bpc = 2; return f.Build(); }, "expecting byte-per-channel data"},
        {"grey", [] { auto f = Image(2, 2, 1, [](int, int, int) { return 7; }); return f.Build(); },
         "expecting RGB or RGBA data"},
        {"dimension 2", [] { auto f = Small(); f.dimension = 2; return f.Build(); }, "expecting RGB or RGBA data"},
        {"negative width", [] { auto f = Small(); f.xsize = -2; return f.Build(); }, "invalid header"},
        {"negative height", [] { auto f = Small(); f.ysize = -1; return f.Build(); }, "invalid header"},
        {"cut offset table", [] { auto f = Small(); f.cutAt = 512 + 10; return f.Build(); }, "error reading row offset data"},
        {"cut length table", [] { auto f = Small(); f.cutAt = 512 + 6 * 4 + 3; return f.Build(); },
         "error reading row offset data"},
        {"offset past the end", [] { auto f = Small(); f.offsetOverrides = {{4, 100000}}; return f.Build(); },
         "error reading pixel data"},
        {"length past the end", [] { auto f = Small(); f.lengthOverrides = {{5, 0xfffffff0u}}; return f.Build(); },
         "error reading pixel data"},
        {"run past the width", [] { auto f = Small(); f.rows[3] = Repeat(3, 9); return f.Build(); },
         "error reading pixel data"},
        {"literal past the width", [] { auto f = Small(); f.rows[0] = Literal({1, 2, 3}); return f.Build(); },
         "error reading pixel data"},
        {"literal past the row's bytes", [] { auto f = Small(); f.rows[2] = Bytes{0x82, 1}; return f.Build(); },
         "error reading pixel data"},
        {"repeat without its value", [] { auto f = Small(); f.rows[2] = Bytes{0x02}; return f.Build(); },
         "error reading pixel data"},
        {"no terminator", [] { auto f = Small(); f.rows[1] = Bytes{0x82, 1, 2}; return f.Build(); },
         "error reading pixel data"},
        {"empty row", [] { auto f = Small(); f.rows[1] = Bytes{}; return f.Build(); }, "error reading pixel data"},
    };
    brtest::TempDir tmp;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Write(std::string(c.name) + ".sgi", c.bytes());
        brtest::Capture cap;
        // The constructor does the refusing. The warning is kept for GetError and logged once with
        // "\r\n", and the image keeps zero size and a null buffer.
        CSgiImage img(path.c_str());
        const std::string expect = "WARNING: " + path + ": " + c.warning;
        EXPECT_EQ(img.GetError(), expect);
        EXPECT_EQ(cap.log, expect + "\r\n");
        EXPECT_EQ(img.m_width, 0);
        EXPECT_EQ(img.m_height, 0);
        EXPECT_EQ(img.m_pixels, nullptr);
        EXPECT_FALSE(img.HasPixels());

        // The memory reader agrees, naming the image as given.
        const std::string bytes = c.bytes();
        // The memory constructor uses the name it is given in place of a path.
        CSgiImage mem("mem", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(mem.GetError(), std::string("WARNING: mem: ") + c.warning);
        EXPECT_FALSE(mem.HasPixels());
    }
}

TEST(SgiImage, MissingFilesAndFoldersCannotBeOpened)
{
    brtest::TempDir tmp;
    // A missing file, the temporary folder itself and an empty path all give the same "unable to
    // open file" warning.
    for (const std::string& path : {tmp.File("none.sgi"), tmp.Path(), std::string()}) {
        brtest::Capture cap;
        CSgiImage img(path.c_str());
        EXPECT_EQ(img.GetError(), "WARNING: " + path + ": unable to open file");
        EXPECT_EQ(cap.log, img.GetError() + "\r\n");
        EXPECT_FALSE(img.HasPixels());
    }
}

TEST(SgiImage, DecodesLiteralAndRepeatRunsBottomRowFirst)
{
    // RGB, 3 x 2: a literal red row, repeat runs for green and blue.
    SgiFile f;
    f.xsize = 3;
    f.ysize = 2;
    f.zsize = 3;
    // Rows are listed channel by channel, row 0 first. Red row 1 is a literal 4 then two 5s, green
    // row 1 is two 21s then a literal 22, and blue row 1 is one 31 then two 32s.
    f.rows = {Literal({1, 2, 3}), Bytes{0x81, 4, 2, 5, 0},                 // red rows 0, 1
              Repeat(3, 20), Bytes{2, 21, 0x81, 22, 0},                     // green
              Repeat(3, 30), Bytes{1, 31, 2, 32, 0}};                       // blue
    const std::string bytes = f.Build();
    CSgiImage img("rgb", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_EQ(img.GetError(), "");
    ASSERT_TRUE(img.HasPixels());
    EXPECT_EQ(img.m_width, 3);
    EXPECT_EQ(img.m_height, 2);
    // Row 0 comes first in the buffer and each RGB pixel gets alpha 255; the second pixel, for
    // example, is (2, 20, 30, 255).
    const std::vector<std::uint8_t> expect = {1, 20, 30, 255, 2, 20, 30, 255, 3, 20, 30, 255,
                                              4, 21, 31, 255, 5, 21, 32, 255, 5, 22, 32, 255};
    EXPECT_EQ(Pixels(img), expect);

    // RGBA keeps its alpha; a row that ends early leaves zeroed pixels.
    SgiFile a = Image(2, 1, 4, [](int x, int, int c) { return 50 * c + x; });
    // The alpha row now holds one literal only. The first pixel's alpha becomes 128 and the
    // second's stays 0, while its colours 1, 51 and 101 still come from the other rows.
    a.rows[3] = Literal({128});
    const std::string ab = a.Build();
    CSgiImage rgba("rgba", reinterpret_cast<const unsigned char*>(ab.data()), ab.size());
    ASSERT_TRUE(rgba.HasPixels());
    EXPECT_EQ(Pixels(rgba), (std::vector<std::uint8_t>{0, 50, 100, 128, 1, 51, 101, 0}));
}

TEST(SgiImage, LongRowsZeroHeightAndBackslashPaths)
{
    brtest::TempDir tmp;
    // A row of 70,000 bytes: its run and end first, then filler.
    SgiFile f = Image(1, 1, 3, [](int, int, int c) { return 40 + c; });
    // The one-pixel green row keeps its run and terminator at the start, and the 0xee filler after
    // the terminator is not decoded into any pixel.
    f.rows[1].resize(70000, 0xee);
    const std::string path = tmp.Write("long.sgi", f.Build());
    std::string back = path;
    // The path with every slash turned into a backslash still opens the same file.
    std::replace(back.begin(), back.end(), '/', '\\');
    brtest::Capture cap;
    CSgiImage img(back.c_str());
    EXPECT_EQ(img.GetError(), "");
    EXPECT_EQ(Pixels(img), (std::vector<std::uint8_t>{40, 41, 42, 255}));

    // Height 0 loads without a warning but has no pixels to draw.
    SgiFile z;
    // Width 4, height 0 and no rows: the load is not an error, yet there is nothing to draw.
    z.xsize = 4;
    z.ysize = 0;
    const std::string zb = z.Build();
    CSgiImage empty("zero", reinterpret_cast<const unsigned char*>(zb.data()), zb.size());
    EXPECT_EQ(empty.GetError(), "");
    EXPECT_FALSE(empty.HasPixels());
    // The capture spans both loads, so neither the long row nor the zero height logs a line.
    EXPECT_EQ(cap.log, "");
}

TEST(SgiImage, CompositeBlendsByAlphaAndClampsTheBackground)
{
    struct Case {
        std::uint8_t pixel[4];
        float bg[3];
        std::uint8_t expect[4];
    };
    // The last case spells out its blend: pixel times alpha plus 255 times (255 - alpha), shifted
    // down 8 bits. At alpha 128 over black, 200 becomes 100. Background parts beyond 0 and 1 are
    // clamped, so (2, -1, 1) gives (255, 0, 255), and alpha itself is kept.
    const std::vector<Case> cases = {
        {{200, 10, 20, 128}, {0.0f, 0.0f, 0.0f}, {100, 5, 10, 128}},
        {{200, 10, 20, 0}, {0.5f, 1.0f, 0.0f}, {127, 255, 0, 0}},
        {{200, 10, 20, 0}, {2.0f, -1.0f, 1.0f}, {255, 0, 255, 0}},
        {{200, 10, 20, 255}, {1.0f, 1.0f, 1.0f}, {200, 10, 20, 255}},
        {{100, 100, 100, 64}, {1.0f, 1.0f, 1.0f}, {(100 * 64 + 255 * 191) >> 8, (100 * 64 + 255 * 191) >> 8,
                                                    (100 * 64 + 255 * 191) >> 8, 64}},
    };
    for (const Case& c : cases) {
        SgiFile f = Image(1, 1, 4, [&](int, int, int ch) { return c.pixel[ch]; });
        const std::string b = f.Build();
        CSgiImage img("px", reinterpret_cast<const unsigned char*>(b.data()), b.size());
        ASSERT_TRUE(img.HasPixels());
        // Composite rewrites the pixel buffer in place, which Pixels then reads.
        img.Composite(c.bg[0], c.bg[1], c.bg[2]);
        EXPECT_EQ(Pixels(img), std::vector<std::uint8_t>(c.expect, c.expect + 4));
    }
    // A three-channel image is opaque: compositing leaves it as it is.
    SgiFile rgb = Small();
    // Small has no alpha channel, so every pixel loads with alpha 255 and any background leaves it
    // unchanged.
    const std::string b = rgb.Build();
    CSgiImage img("rgb", reinterpret_cast<const unsigned char*>(b.data()), b.size());
    const auto before = Pixels(img);
    img.Composite(0.3f, 0.6f, 0.9f);
    EXPECT_EQ(Pixels(img), before);
}

TEST(SgiImage, SwapBytes32ReversesTheBytes)
{
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes32(0x000000ffu), 0xff000000u);
}

namespace {

// An RLE image whose every channel row points at one shared row: a valid
// file of any size whose data is small.
std::string SharedRowImage(int w, int h, int z, const Bytes& row)
{
    SgiFile head;
    head.xsize = w;
    head.ysize = h;
    head.zsize = z;
    // With no rows set, Build gives the header only; the tables and the one shared row are
    // appended by hand.
    std::string out = head.Build();   // the header alone (no rows)
    // There is one table entry per row of each channel. For 32767 x 32767 x 3 that is 98301
    // entries, about 786 KB of tables, which keeps the file under a megabyte.
    const std::size_t n = static_cast<std::size_t>(h) * z;
    // Offsets and lengths take 4 bytes an entry each, so the shared row begins right after both
    // tables, and every offset entry points there.
    const std::uint32_t at = static_cast<std::uint32_t>(512 + 8 * n);
    // Writes v big-endian, high byte first.
    auto put32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<char>((v >> s) & 0xff));
    };
    for (std::size_t i = 0; i < n; ++i)
        put32(at);
    for (std::size_t i = 0; i < n; ++i)
        put32(static_cast<std::uint32_t>(row.size()));
    out.append(row.begin(), row.end());
    return out;
}

// One row of w pixels of one value in runs of 127.
Bytes FullRow(int w, std::uint8_t v)
{
    Bytes row;
    // Runs stop at 127 because a count with the top bit set would mark a literal run. A width of
    // 300 gives (127, v), (127, v), (46, v) and then the 0 that ends the row.
    for (int left = w; left > 0; left -= 127)
        row.insert(row.end(), {static_cast<std::uint8_t>(std::min(left, 127)), v});
    row.push_back(0);
    return row;
}

} // namespace

TEST(SgiImage, DevicesAndFifosCannotBeOpened)
{
    brtest::TempDir tmp;
    // The FIFO lives in the temporary folder and never gets a writer.
    const std::string fifo = brtest::MakeFifo(tmp, "wall.sgi");
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        brtest::Capture cap;
        std::unique_ptr<CSgiImage> img;
        // A FIFO as wallpaper never waits for a writer.
        EXPECT_TRUE(brtest::EndsWithoutWaitingOn(fifo, [&] { img = std::make_unique<CSgiImage>(path.c_str()); }));
        // The pointer is set only if the constructor returned.
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->GetError(), "WARNING: " + path + ": unable to open file");
        EXPECT_EQ(cap.log, img->GetError() + "\r\n");
        EXPECT_FALSE(img->HasPixels());
    }
}

TEST(SgiImage, HeadersTheFileCannotBackAreRefusedBeforeTheirMemoryIsTaken)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* warning;
    };
    // A valid RGB image of 32767 x 32767 (a thousand million pixels) in
    // under a megabyte; one of 8000 x 8000 is within the limit.
    const std::string shared = SharedRowImage(32767, 32767, 3, FullRow(32767, 9));
    // The size check comes before the tables are read: this header-only file of 32767 x 32767 x 4
    // is refused for its size, not for its missing tables. The limit is 64 million pixels, so 8000
    // x 8000, exactly 64,000,000, passes and 8001 x 8000, 64,008,000, is refused.
    const std::string lying = SgiFile{.xsize = 32767, .ysize = 32767, .zsize = 4}.Build();
    // Within the limit but header only, so the refusal comes from reading the row tables.
    std::string lyingWithin = SgiFile{.xsize = 8000, .ysize = 8000, .zsize = 3}.Build();
    std::string rowPastTheEnd = SharedRowImage(4000, 4000, 3, FullRow(4000, 7));
    // The last row's offset (table entry 3 x 4000 - 1) lies past the end.
    const std::size_t last = 512 + 4 * (3 * 4000 - 1);
    // Setting the entry's high byte to 0x7f moves that offset far past the end of the file.
    rowPastTheEnd[last] = '\x7f';
    const std::vector<Case> cases = {
        {"valid with shared rows", shared, "image too large (32767 x 32767 pixels, more than 64 million)"},
        {"lying header", lying, "image too large (32767 x 32767 pixels, more than 64 million)"},
        {"one pixel over", SgiFile{.xsize = 8001, .ysize = 8000, .zsize = 3}.Build(),
         "image too large (8001 x 8000 pixels, more than 64 million)"},
        {"tables longer than the file", lyingWithin, "error reading row offset data"},
        {"a row past the end", rowPastTheEnd, "error reading pixel data"},
    };
    brtest::TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Write("big.sgi", c.bytes);
        brtest::Capture cap;
        std::size_t peak = 0;
        std::string error;
        {
            // The meter reads its peak while the image still exists, before the block destroys it.
            allocmeter::Meter meter;
            CSgiImage img(path.c_str());
            peak = meter.Peak();
            error = img.GetError();
            EXPECT_FALSE(img.HasPixels());
        }
        // The peak may reach three times the file plus 64 KiB. That is far below the roughly 4.3
        // GB that 32767 x 32767 pixels at four bytes each would take.
        EXPECT_EQ(error, "WARNING: " + path + ": " + c.warning);
        EXPECT_EQ(cap.log, error + "\r\n");
        // A few times the file at most (the row tables), never the image.
        EXPECT_LE(peak, 3 * c.bytes.size() + 64 * 1024) << "file of " << c.bytes.size() << " bytes";
    }

    // The shared-row image within the limit still loads.
    const std::string fits = SharedRowImage(1000, 800, 3, FullRow(1000, 9));
    // At 1000 x 800, this image is 800,000 pixels, and all 2400 of its channel rows share one row
    // of 9s.
    CSgiImage img("fits", reinterpret_cast<const unsigned char*>(fits.data()), fits.size());
    EXPECT_EQ(img.GetError(), "");
    ASSERT_TRUE(img.HasPixels());
    // Pixel (999, 799) is the last one, at byte (799 * 1000 + 999) * 4. Its red is 9, and with no
    // alpha channel its alpha is 255.
    EXPECT_EQ(img.m_pixels[(799 * 1000 + 999) * 4], 9);
    EXPECT_EQ(img.m_pixels[(799 * 1000 + 999) * 4 + 3], 255);
}
