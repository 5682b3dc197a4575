#pragma once
// A writer of SGI image files for the tests: any header values, rows given
// as their compressed bytes, tables that may be cut or point anywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace sgitest {

using Bytes = std::vector<std::uint8_t>;

// One literal run (the bytes as they stand) and the row's end.
inline Bytes Literal(const Bytes& values)
{
    Bytes out{static_cast<std::uint8_t>(0x80 | values.size())};
    out.insert(out.end(), values.begin(), values.end());
    out.push_back(0);
    return out;
}
// One repeat run and the row's end.
inline Bytes Repeat(int n, std::uint8_t v) { return Bytes{static_cast<std::uint8_t>(n), v, 0}; }

struct SgiFile {
    int magic = 474;
    int storage = 1;
    int bpc = 1;
    int dimension = 3;
    int xsize = 0;
    int ysize = 0;
    int zsize = 3;
    // Compressed bytes of each channel row, index c x ysize + y.
    std::vector<Bytes> rows;
    // Overrides of table entries (index, value); applied after the real ones.
    std::vector<std::pair<std::size_t, std::uint32_t>> offsetOverrides;
    std::vector<std::pair<std::size_t, std::uint32_t>> lengthOverrides;
    // Cut the file after this many bytes (0: whole).
    std::size_t cutAt = 0;

    std::string Build() const
    {
        std::string out(512, '\0');
        auto put16 = [&](std::size_t at, int v) {
            out[at] = static_cast<char>((v >> 8) & 0xff);
            out[at + 1] = static_cast<char>(v & 0xff);
        };
        put16(0, magic);
        out[2] = static_cast<char>(storage);
        out[3] = static_cast<char>(bpc);
        put16(4, dimension);
        put16(6, xsize);
        put16(8, ysize);
        put16(10, zsize);
        const std::size_t n = rows.size();
        std::vector<std::uint32_t> offsets(n), lengths(n);
        std::uint32_t pos = static_cast<std::uint32_t>(512 + 8 * n);
        for (std::size_t i = 0; i < n; ++i) {
            offsets[i] = pos;
            lengths[i] = static_cast<std::uint32_t>(rows[i].size());
            pos += lengths[i];
        }
        for (auto [i, v] : offsetOverrides)
            offsets[i] = v;
        for (auto [i, v] : lengthOverrides)
            lengths[i] = v;
        auto put32 = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8)
                out.push_back(static_cast<char>((v >> s) & 0xff));
        };
        for (auto v : offsets)
            put32(v);
        for (auto v : lengths)
            put32(v);
        for (const Bytes& r : rows)
            out.append(r.begin(), r.end());
        if (cutAt && cutAt < out.size())
            out.resize(cutAt);
        return out;
    }
};

// An RGB(A) image of w x h whose every channel row is one literal run of
// the given function's values.
template <class F>
SgiFile Image(int w, int h, int z, F value)
{
    SgiFile f;
    f.xsize = w;
    f.ysize = h;
    f.zsize = z;
    for (int c = 0; c < z; ++c)
        for (int y = 0; y < h; ++y) {
            Bytes row;
            for (int x = 0; x < w; ++x)
                row.push_back(value(x, y, c));
            f.rows.push_back(Literal(row));
        }
    return f;
}

} // namespace sgitest
