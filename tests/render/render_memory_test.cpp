// The render tool's memory: every value a shader makes is charged to its
// thread, each thread has the same bound whatever their number, the program
// read from the code is bounded, and the bounds together stay below the
// goal the library's README states.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dudilang.h"
#include "dudiopts.h"
#include "dudiscene.h"
#include "dudishade.h"
#include "dudisgi.h"
#include "duditex.h"
#include "tests/render/rendertool.h"
#include "tests/support/testutil.h"

namespace {

using namespace rendertest;

const std::string kValuesMessage = "out of memory (the values of a shading thread take more than 16 MB)";

// A function of `locals` locals of a type that calls itself `depth` deep
// from the shader; its locals are declared on line 3.
std::string DeepCalls(const std::string& type, int locals, int depth)
{
    std::string decl = "    " + type + " a0";
    for (int i = 1; i < locals; ++i)
        decl += ", a" + std::to_string(i);
    return "float f(float n)\n{\n" + decl + ";\n    if (n <= 0)\n        return 0;\n    return f(n - 1);\n}\n" +
           "surface deep()\n{\n    Ci = f(" + std::to_string(depth) + ") + 0.5;\n}\n";
}

// A function that holds a text of 768 KB, which `join` makes of two halves
// and a number on line 3, and calls itself `depth` deep from the shader.
std::string HeldTexts(const std::string& join, int depth)
{
    return "float f(string h; float n)\n{\n    string t = " + join +
           "(h, h, n);\n    if (n <= 0)\n        return 0;\n    return f(h, n - 1);\n}\n"
           "surface held()\n{\n    string h = \"abc\";\n    float i;\n    for (i = 0; i < 17; i += 1)\n"
           "        h = concat(h, h);\n    Ci = f(h, " +
           std::to_string(depth) + ") + 0.5;\n}\n";
}

// A run-length SGI image of one colour, w x h, in a few bytes: every row of
// a channel is the same run.
std::string OneColourSgi(unsigned w, unsigned h, const uint8_t rgba[4])
{
    std::string d(512, '\0');
    auto put16 = [](std::string& s, size_t at, unsigned v) {
        s[at] = char(v >> 8);
        s[at + 1] = char(v & 255);
    };
    auto put32 = [](std::string& s, uint32_t v) {
        for (int k = 3; k >= 0; --k)
            s += char((v >> (8 * k)) & 255);
    };
    put16(d, 0, 474);
    d[2] = 1;
    d[3] = 1;
    put16(d, 4, 3);
    put16(d, 6, w);
    put16(d, 8, h);
    put16(d, 10, 4);
    std::string runs[4];
    for (int c = 0; c < 4; ++c) {
        for (unsigned left = w; left > 0;) {
            const unsigned k = left > 127 ? 127 : left;
            runs[c] += char(k);
            runs[c] += char(rgba[c]);
            left -= k;
        }
        runs[c] += '\0';
    }
    const uint32_t data = 512 + 8 * h * 4;
    uint32_t at[4];
    for (int c = 0; c < 4; ++c)
        at[c] = c ? at[c - 1] + uint32_t(runs[c - 1].size()) : data;
    for (int c = 0; c < 4; ++c)
        for (unsigned y = 0; y < h; ++y)
            put32(d, at[c]);
    for (int c = 0; c < 4; ++c)
        for (unsigned y = 0; y < h; ++y)
            put32(d, uint32_t(runs[c].size()));
    for (const std::string& r : runs)
        d += r;
    return d;
}

class RenderMemory : public ::testing::Test {
protected:
    std::map<std::string, std::string> Env(const std::string& opts, const std::string& threads) const
    {
        return {{"BRND_WORKDIR", m_dir.Path()}, {"BRND_RENOPTS", opts}, {"DUDI_THREADS", threads}};
    }
    brtest::TempDir m_dir;
};

// A shader renders, or fails, the same way on 1 to 64 threads: each thread
// may take as much for its values whatever the number of threads, and no
// thread fails for what another takes.
TEST_F(RenderMemory, OneOutcomeOnEveryNumberOfThreads)
{
    const std::string opts = m_dir.Write("opts", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_SAMPLES \"1\"\n");
    // 300 locals 500 calls deep: about 9 MB on each thread; 1000 calls deep
    // past a thread's bound.
    brtest::WriteFile(m_dir.File("deep"), DeepCalls("float", 300, 500));
    brtest::WriteFile(m_dir.File("deeper"), DeepCalls("float", 300, 1000));
    std::string picture;
    for (const char* threads : {"1", "8", "16", "64"}) {
        SCOPED_TRACE(std::string("DUDI_THREADS ") + threads);
        const ToolRun r = RunTool({"deep", "1"}, Env(opts, threads), m_dir);
        EXPECT_EQ(r.signal, 0);
        ASSERT_EQ(r.code, 0) << r.out;
        const std::string got = brtest::ReadFile(m_dir.File("deep.1.sgi"));
        if (picture.empty())
            picture = got;
        EXPECT_EQ(got, picture);
        const ToolRun past = RunTool({"deeper", "1"}, Env(opts, threads), m_dir);
        ExpectRefused(past, "shotcall: deeper line 6: " + kValuesMessage, std::string("deeper on ") + threads);
    }
}

// Every value a shader holds counts for its thread: the frames of the calls
// that run, texts and the matrices held in locals.
TEST_F(RenderMemory, EveryValueIsCharged)
{
    const struct {
        const char* name;
        std::string src;
        const char* want;  // the fault, or empty
    } cases[] = {
        // about 8 MB: 2 MB of frames, 6 MB of matrices
        {"matrix locals within the bound", DeepCalls("matrix", 100, 300), ""},
        // 4 MB of frames and 14 MB of matrices
        {"matrix locals past the bound", DeepCalls("matrix", 100, 700), "fault: line 3: "},
        {"text locals past the bound", DeepCalls("string", 100, 700), "fault: line 3: "},
        // 13 MB of frames
        {"float locals within the bound", DeepCalls("float", 150, 1500), ""},
    };
    for (const auto& c : cases) {
        for (int threads : {1, 3}) {
            dudi::Image img;
            const std::string fault = RenderHere(c.src, threads, img);
            if (*c.want)
                EXPECT_EQ(fault, c.want + kValuesMessage) << c.name << " on " << threads << " threads";
            else
                EXPECT_EQ(fault, "") << c.name << " on " << threads << " threads";
        }
    }
}

// A text counts for its length, however it was joined: a thread holds 17
// texts of 768 KB joined by concat, format or a constructor, not 25.
TEST_F(RenderMemory, TextsCountForTheirLength)
{
    const std::string opts = m_dir.Write("opts", "setenv DUDI_RESOLUTION \"8,8\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                                 "setenv DUDI_OBJECT \"plane\"\n");
    const struct {
        const char* join;
        int depth;
        bool fits;
    } cases[] = {{"concat", 16, true}, {"format", 16, true}, {"string", 16, true}, {"concat", 24, false}};
    for (const auto& c : cases)
        for (const char* threads : {"1", "8"}) {
            const std::string what = std::string(c.join) + " " + std::to_string(c.depth) + " deep on " + threads;
            brtest::WriteFile(m_dir.File("held"), HeldTexts(c.join, c.depth));
            const ToolRun r = RunTool({"held", "1"}, Env(opts, threads), m_dir);
            if (!c.fits) {
                ExpectRefused(r, "shotcall: held line 3: " + kValuesMessage, what);
                continue;
            }
            EXPECT_EQ(r.signal, 0) << what;
            EXPECT_EQ(r.code, 0) << what << "\n" << r.out.substr(0, 2000);
        }
}

// The program read from the code has a bound of its own: code up to the
// longest of ordinary statements reads, code whose tree takes more than
// the bound is refused at the line reached, without taking it.
TEST_F(RenderMemory, TheProgramReadIsBounded)
{
    const size_t longest = dudi::kMaxProgramBytes - 64;
    auto fill = [&](const std::string& unit) {
        const std::string head = "surface big()\n{\n", tail = "\n}\n";
        return head + Repeat(unit, (longest - head.size() - tail.size()) / unit.size()) + tail;
    };
    const std::string tooLarge = "the code is too large to read (its program takes more than 160 MB)";
    const struct {
        const char* name;
        std::string src;
        std::string want;  // what reading gives: empty when it reads
    } cases[] = {
        {"statements a line each", fill("    Ci = 1;\n"), {}},
        {"statements without blanks", fill("Ci=1;"), {}},
        {"dead code in conditions", fill("if(0)Ci=1;"), {}},
        {"sums", fill("Ci=1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1;"), tooLarge},
        {"empty statements", fill(";"), tooLarge},
    };
    for (const auto& c : cases) {
        std::string err;
        int line = 0;
        const auto prog = dudi::ReadProgram(c.src, err, line);
        EXPECT_EQ(err, c.want) << c.name;
        EXPECT_EQ(prog == nullptr, !c.want.empty()) << c.name;
        if (!c.want.empty())
            EXPECT_GT(line, 2) << c.name;
    }
    // The same through the tool: refused with its line, below the goal.
    brtest::WriteFile(m_dir.File("big"), cases[3].src);
    const std::string opts = m_dir.Write("opts", "");
    ExpectRefused(RunTool({"big", "1"}, Env(opts, "8"), m_dir), "shotcall: big line 3: " + tooLarge, "sums");
}

// The bounds together: the largest texture, the same image as background,
// code at the longest with a tree near its bound, and a recursion of
// matrices on 8 threads end with the message below 1 GB at the default
// picture size. (Not under the address sanitizer, which takes memory of
// its own for every allocation.)
TEST_F(RenderMemory, TheBoundsTogetherStayBelowTheGoal)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer takes memory of its own";
    const uint8_t colour[4] = {40, 80, 120, 255};
    const std::string image = m_dir.File("large.sgi");
    brtest::WriteFile(image, OneColourSgi(8000, 8000, colour));  // 64 million pixels
    std::string src = "float f(float n)\n{\n    matrix m0";
    for (int i = 1; i < 100; ++i)
        src += ", m" + std::to_string(i);
    src += ";\n    if (n <= 0)\n        return 0;\n    return f(n - 1);\n}\n"
           "surface all()\n{\n    Ci = color(texture(\"" + image + "\", s, t)) + f(100000);\n}\n"
           "void unused()\n{\n";
    src += Repeat("Ci=1;", (dudi::kMaxProgramBytes - src.size() - 3) / 5) + "\n}\n";
    ASSERT_LE(src.size(), dudi::kMaxProgramBytes);
    brtest::WriteFile(m_dir.File("all"), src);
    const std::string opts = m_dir.Write("opts", "setenv DUDI_BACKGROUND \"" + image + "\"\n");
    ExpectRefused(RunTool({"all", "1"}, Env(opts, "8"), m_dir), "shotcall: all line 3: " + kValuesMessage,
                  "the bounds together");
}

// What the textures keep besides their images has a bound: a shader that
// looks up 100,000 files that fail to read, each by a name of its own,
// takes no more than that bound beyond one that looks up one of them as
// often; faults past the thousandth are not reported. (Not under the
// address sanitizer, which holds memory given back for a while.)
TEST_F(RenderMemory, TexturesThatFailToReadAreKeptWithinTheirBound)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer takes memory of its own";
    const int files = 100000;
    ASSERT_EQ(::mkdir(m_dir.File("e").c_str(), 0700), 0);
    for (int i = 0; i < files; ++i) {
        const int fd = ::open(m_dir.File("e/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }
    // Texture names are taken from BRND_DIR: "e/N", the N-th file, or
    // always the first.
    auto lookups = [&](const std::string& name, const std::string& index) {
        return "surface " + name + "()\n{\n    float i;\n    for (i = 0; i < " + std::to_string(files) +
               "; i += 1)\n        Ci += color(texture(concat(\"e/\", " + index + "), s, t));\n}\n";
    };
    brtest::WriteFile(m_dir.File("many"), lookups("many", "i"));
    brtest::WriteFile(m_dir.File("one"), lookups("one", "i * 0"));
    auto env = Env(m_dir.Write("opts", "setenv DUDI_RESOLUTION \"1,1\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                       "setenv DUDI_OBJECT \"plane\"\n"),
                   "1");
    env["BRND_DIR"] = m_dir.Path();
    auto reports = [](const std::string& out) {
        size_t n = 0;
        for (size_t at = out.find("shotcall: texture "); at != std::string::npos;
             at = out.find("shotcall: texture ", at + 1))
            ++n;
        return n;
    };
    const ToolRun one = RunTool({"one", "1"}, env, m_dir);
    EXPECT_EQ(one.signal, 0);
    ASSERT_EQ(one.code, 0) << one.out.substr(0, 2000);
    EXPECT_EQ(reports(one.out), 1u) << one.out.substr(0, 2000);
    const ToolRun many = RunTool({"many", "1"}, env, m_dir);
    EXPECT_EQ(many.signal, 0);
    ASSERT_EQ(many.code, 0) << many.out.substr(0, 2000);
    EXPECT_EQ(reports(many.out), dudi::TextureCache::kMaxTextureFaults);
    EXPECT_NE(many.out.find("shotcall: texture " + m_dir.File("e/0") + ": not an SGI image\n"), std::string::npos)
        << many.out.substr(0, 2000);
    const long grown = many.peakKb - one.peakKb;
    EXPECT_LE(grown, long(dudi::TextureCache::kMostKeptBytes >> 10));
    std::printf("%d textures that fail to read: %ld KB more than one\n", files, grown);
}

// The image files a render holds are bounded in number, as their bytes are:
// one file more than the bound stops the render at the line that asks.
TEST_F(RenderMemory, TheTextureFilesAreBoundedInNumber)
{
    const uint8_t colour[4] = {10, 20, 30, 255};
    const std::string pixel = OneColourSgi(1, 1, colour);
    const int most = int(dudi::kMaxTextureFiles);
    ASSERT_EQ(::mkdir(m_dir.File("i").c_str(), 0700), 0);
    for (int i = 0; i <= most; ++i)
        brtest::WriteFile(m_dir.File("i/" + std::to_string(i)), pixel);
    auto lookups = [&](const std::string& name, int files) {
        return "surface " + name + "()\n{\n    float i;\n    for (i = 0; i < " + std::to_string(files) +
               "; i += 1)\n        Ci += color(texture(concat(\"i/\", i), s, t));\n}\n";
    };
    brtest::WriteFile(m_dir.File("most"), lookups("most", most));
    brtest::WriteFile(m_dir.File("more"), lookups("more", most + 1));
    auto env = Env(m_dir.Write("opts", "setenv DUDI_RESOLUTION \"2,2\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                       "setenv DUDI_OBJECT \"plane\"\n"),
                   "8");
    env["BRND_DIR"] = m_dir.Path();
    const ToolRun r = RunTool({"most", "1"}, env, m_dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 0) << r.out;
    ExpectRefused(RunTool({"more", "1"}, env, m_dir),
                  "shotcall: more line 5: out of memory (more than " + std::to_string(most) + " texture files)",
                  "one texture file more than the bound");
}

// The render options take no more than their line of the README's list
// (the file of at most kMaxOptionsBytes and its values) above what the
// same render takes with a short file: the largest file of short lines of
// names the tool does not read, of one long value it keeps, and of one
// name set again and again. The tool's own high-water mark is read while
// it shades without end, then it is stopped. (Not under the address
// sanitizer, which holds freed memory for a while.)
TEST_F(RenderMemory, TheRenderOptionsTakeAtMostTheirLine)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer holds freed memory";
    brtest::WriteFile(m_dir.File("spin"), "surface spin()\n{\n    float i;\n    for (i = 0; i < 1; i += 0)\n"
                                          "        Ci = 1;\n}\n");
    const std::string head = "setenv DUDI_RESOLUTION \"16,16\"\n";
    // The largest options file of the head and the lines line(0), line(1)...
    auto fill = [&](const std::function<std::string(size_t)>& line) {
        std::string text = head;
        for (size_t n = 0;; ++n) {
            const std::string l = line(n);
            if (text.size() + l.size() > dudi::kMaxOptionsBytes)
                return text;
            text += l;
        }
    };
    const size_t longest = dudi::kMaxOptionsBytes - head.size() - 32;
    const struct {
        const char* name;
        std::function<std::string()> text;
    } cases[] = {
        {"a short file", [&] { return head; }},
        {"short lines of other names", [&] { return fill([](size_t n) { return "setenv K" + std::to_string(n) + " 1\n"; }); }},
        {"a long background", [&] { return head + "setenv DUDI_BACKGROUND \"" + std::string(longest, 'b') + "\"\n"; }},
        {"a long number", [&] { return head + "setenv DUDI_SAMPLES " + std::string(longest, '1') + "\n"; }},
        {"one name set again",
         [&] { return fill([](size_t n) { return "setenv DUDI_OBJECT \"cube" + std::to_string(n) + "\"\n"; }); }},
    };
    long shortFile = -1;
    for (const auto& c : cases) {
        const std::string opts = m_dir.File("opts");
        {
            const std::string text = c.text();
            ASSERT_LE(text.size(), dudi::kMaxOptionsBytes) << c.name;
            brtest::WriteFile(opts, text);
        }
        auto env = Env(opts, "1");
        env["BRND_KILLFILE"] = m_dir.File("kill");
        ::unlink(m_dir.File("kill").c_str());
        const std::string out = m_dir.File("spin.out");
        ::unlink(out.c_str());
        Tool t({"spin", "1"}, env, out);
        // The options are read, and kept as long as the render runs, before
        // the render's first line.
        ASSERT_TRUE(brtest::PollFor([&] { return brtest::ReadFile(out).find("shotcall: rendering ") != std::string::npos; },
                                    60000)) << c.name << "\n" << brtest::ReadFile(out).substr(0, 2000);
        const long peak = t.HighWaterKb();
        brtest::WriteFile(m_dir.File("kill"), "");
        EXPECT_EQ(t.Wait(), 3) << c.name;
        EXPECT_EQ(t.Signal(), 0) << c.name;
        ASSERT_GT(peak, 0) << c.name;
        if (shortFile < 0) {
            shortFile = peak;
            continue;
        }
        EXPECT_LE(peak - shortFile, long(2 * dudi::kMaxOptionsBytes >> 10)) << c.name;
        std::printf("%s: %ld MB above a short file\n", c.name, (peak - shortFile) / 1024);
    }
}

// The README's list of what the tool holds adds up to its total, which is
// below the goal it states, and names the bounds the tool keeps.
TEST(RenderMemoryList, AddsUpToTheGoal)
{
    const std::string readme = brtest::ReadFile(std::string(BRINDLE_SOURCE_DIR) + "/lib/dudi/README.txt");
    const size_t start = readme.find("Memory of the render tool.");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n\n", start) - start);
    EXPECT_NE(section.find("takes less than\n1 GB at the default picture size (320 x 240)"), std::string::npos)
        << section;
    std::map<std::string, long> parts;
    long total = -1;
    const std::regex item(R"(\n    (\S[a-z ]*\S) +(\d+) MB(  |\n|$))");
    for (std::sregex_iterator it(section.begin(), section.end(), item), end; it != end; ++it) {
        if ((*it)[1] == "together")
            total = std::stol((*it)[2]);
        else
            parts[(*it)[1]] = std::stol((*it)[2]);
    }
    long sum = 0;
    for (const auto& [name, mb] : parts)
        sum += mb;
    EXPECT_EQ(sum, total) << section;
    EXPECT_LT(total, 1024);
    auto mb = [](long long bytes) { return long((bytes + (1 << 20) - 1) >> 20); };
    EXPECT_EQ(parts["the program"], mb(dudi::kMaxProgramMemory));
    EXPECT_EQ(parts["textures"], mb(dudi::kTextureBytes));
    EXPECT_NE(section.find("at most " + std::to_string(dudi::kMaxTextureFiles) + " files"), std::string::npos);
    // What the textures keep besides their images is part of the rest.
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(section, kept, std::regex(R"(besides their images \(at most (\d+) MB)")));
    EXPECT_GE(std::stol(kept[1]), mb(dudi::TextureCache::kMostKeptBytes));
    // One image of the most pixels, 4 bytes each, with the row tables of its
    // largest height.
    EXPECT_EQ(parts["the background"], mb(dudi::kMaxImagePixels * 4 + 8LL * 65535 * 4));
    EXPECT_EQ(parts["values"], mb(dudi::kAllValueBytes));
    EXPECT_EQ(parts["stacks"], mb(static_cast<long long>(dudi::kShadeStackBytes) * dudi::kShadingThreads));
    // The options file and its values.
    EXPECT_EQ(parts["render options"], mb(2LL * dudi::kMaxOptionsBytes));
    EXPECT_EQ(parts["the rest"], mb(dudi::kRestBytes));
}

}  // namespace
