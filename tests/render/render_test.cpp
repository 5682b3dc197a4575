// The dudi library's render tool bin/shotcall: its pictures against the
// pictures of the first renderer (tests/fixtures/render), the shading
// language case by case, the tool's command-line contract, its stop on the
// kill file and its answers to bad input.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dudilang.h"
#include "dudiopts.h"
#include "dudiout.h"
#include "dudiscene.h"
#include "dudisgi.h"
#include "duditex.h"
#include "tests/render/rendertool.h"
#include "tests/support/testutil.h"

namespace {

using namespace rendertest;

const std::string kData = std::string(BRINDLE_SOURCE_DIR) + "/tests/fixtures/render";

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n[0] != '.')
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

dudi::Image ReadPicture(const std::string& path)
{
    dudi::Image img;
    std::string err;
    EXPECT_TRUE(dudi::ReadSgi(path, img, err)) << path << ": " << err;
    return img;
}

// The bytes of an image of 4096 x 4096 pixels (64 MB when read) all of the
// byte v.
std::string LargeSgi(uint8_t v)
{
    dudi::Image big;
    big.w = big.h = 4096;
    big.px.assign(size_t(4096) * 4096 * 4, v);
    return dudi::EncodeSgi(big, "big");
}

// The last line of a tool's output, without its line end.
std::string LastLine(const std::string& text)
{
    const std::string out = text.substr(0, text.size() - (text.empty() || text.back() != '\n' ? 0 : 1));
    const size_t end = out.rfind('\n');
    return out.substr(end == std::string::npos ? 0 : end + 1);
}

// The largest difference of any channel of two pictures of one size.
// The pixels of a picture that are not black.
int LitPixels(const dudi::Image& img)
{
    int lit = 0;
    for (size_t i = 0; i < img.px.size(); i += 4)
        lit += img.px[i] + img.px[i + 1] + img.px[i + 2] > 0;
    return lit;
}

int MaxDifference(const dudi::Image& a, const dudi::Image& b)
{
    if (a.w != b.w || a.h != b.h)
        return 256;
    int m = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        m = std::max(m, std::abs(int(a.px[i]) - int(b.px[i])));
    return m;
}

// Every shader of the test data renders as the first renderer rendered it,
// with the render options beside it (or the common ones).
TEST(RenderTool, PicturesEqualTheReferencePictures)
{
    const std::vector<std::string> names = ListDir(kData + "/shaders");
    ASSERT_GT(names.size(), 10u);
    brtest::TempDir dir;
    int compared = 0;
    for (const std::string& name : names) {
        if (name.find('.') != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        brtest::WriteFile(dir.File(name), brtest::ReadFile(kData + "/shaders/" + name));
        std::string opts = kData + "/shaders/" + name + ".opts";
        if (!brtest::Exists(opts))
            opts = kData + "/shaders/common.opts";
        ToolRun r = RunTool({name, "1"}, {{"BRND_WORKDIR", dir.Path()}, {"BRND_RENOPTS", opts}}, dir);
        ASSERT_EQ(r.code, 0) << r.out;
        const dudi::Image want = ReadPicture(kData + "/pictures/" + name + ".sgi");
        const dudi::Image got = ReadPicture(dir.File(name + ".1.sgi"));
        EXPECT_EQ(got.w, want.w);
        EXPECT_EQ(got.h, want.h);
        EXPECT_LE(MaxDifference(got, want), 1);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// The same picture whatever the number of threads.
TEST(RenderTool, ThreadsDoNotChangeThePicture)
{
    brtest::TempDir dir;
    brtest::WriteFile(dir.File("marble"), brtest::ReadFile(kData + "/shaders/sample_marble"));
    const std::string opts = dir.Write("opts", "setenv DUDI_RESOLUTION \"61,47\"\nsetenv DUDI_SAMPLES \"4\"\n");
    ToolRun one = RunTool({"marble", "1"}, {{"BRND_WORKDIR", dir.Path()}, {"BRND_RENOPTS", opts}, {"DUDI_THREADS", "1"}}, dir);
    ASSERT_EQ(one.code, 0) << one.out;
    ToolRun many = RunTool({"marble", "2"}, {{"BRND_WORKDIR", dir.Path()}, {"BRND_RENOPTS", opts}, {"DUDI_THREADS", "7"}}, dir);
    ASSERT_EQ(many.code, 0) << many.out;
    EXPECT_EQ(brtest::ReadFile(dir.File("marble.1.sgi")), brtest::ReadFile(dir.File("marble.2.sgi")));
}

// The render's own thread looks at the rows before it sleeps and is woken
// by every row that passes a tenth: it never sleeps once the last row is
// finished, also when every row is finished before it first looks (held
// there), so a render ends with its last row. Its progress is one call per
// tenth passed, in order.
TEST(RenderScene, EndsWithItsLastRow)
{
    std::string err;
    int line = 0;
    const auto prog = dudi::ReadProgram("surface flat()\n{\n    Ci = color(s, t, 0.5);\n}\n", err, line);
    ASSERT_TRUE(prog) << err;
    const struct {
        int height;
        bool held;
        std::vector<int> progress;
    } cases[] = {
        {12, false, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {12, true, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {4, true, {20, 50, 70, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.held ? " rows, held" : " rows"));
        std::mutex mutex;
        std::condition_variable finished;
        int rows = 0, sleeps = 0, sleepsAfterLast = 0;
        dudi::SceneWatch watch;
        watch.rowDone = [&](int) {
            std::lock_guard<std::mutex> lock(mutex);
            ++rows;
            finished.notify_all();
        };
        watch.sleeping = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++sleeps;
            sleepsAfterLast += rows == c.height;
        };
        if (c.held)
            watch.held = [&] {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait(lock, [&] { return rows == c.height; });
            };
        dudi::SceneOptions o;
        o.width = 16;
        o.height = c.height;
        o.samples = 1;
        o.object = "plane";
        o.threads = 8;
        o.watch = &watch;
        dudi::Image img;
        dudi::SceneFault fault;
        std::vector<int> progress;
        bool ok = false;
        dudi::StackThread render(
            [&] { ok = dudi::RenderScene(*prog, o, img, [&](int p) { progress.push_back(p); }, fault); });
        ASSERT_TRUE(render.Running());
        render.Join();
        EXPECT_TRUE(ok) << fault.message;
        EXPECT_EQ(rows, c.height);
        EXPECT_EQ(sleepsAfterLast, 0);
        if (c.held)
            EXPECT_EQ(sleeps, 0);
        EXPECT_EQ(progress, c.progress);
    }
}

// ---------------------------------------------------------------- language

// Shades a surface shader on the plane, 8 x 8 pixels, one sample, on two
// threads; the colour of the pixel in the middle as bytes, or the fault.
std::string Shade(const std::string& body, const std::string& funcs = "")
{
    const std::string src =
        funcs + "surface t(float k = 0.5; color base = color(0.2, 0.4, 0.6);)\n{\n" + body + "\n}\n";
    dudi::Image img;
    const std::string fault = RenderHere(src, 2, img);
    if (!fault.empty())
        return fault;
    const uint8_t* p = img.At(4, 4);
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

TEST(RenderLanguage, StatementsExpressionsAndBuiltins)
{
    const std::string lib = brtest::ReadFile(std::string(BRINDLE_SOURCE_DIR) + "/lib/dudi/include/dudi_lib.dsl");
    struct Case {
        const char* name;
        const char* body;
        const char* want;
        std::string funcs;
    };
    const Case cases[] = {
        {"constant colour", "Ci = color(1, 0, 0);", "255 0 0 255", ""},
        {"argument defaults", "Ci = base;", "51 102 153 255", ""},
        {"float to colour", "Ci = k;", "128 128 128 255", ""},
        {"arithmetic and precedence", "Ci = color(0.1 + 0.2 * 2, 1 - 0.5 / 2, (1 + 1) * 0.1);", "128 191 51 255", ""},
        {"colour times number", "Ci = base * 2;", "102 204 255 255", ""},
        {"unary minus and clamping", "Ci = -base + 1;", "204 153 102 255", ""},
        {"declarations and compound assignment",
         "float a = 0.25, b; b = a; b += 0.25; b *= 2; Ci = color(a, b, 0);", "64 255 0 255", ""},
        {"if and else", "if (k > 0.4) { Ci = color(0, 1, 0); } else Ci = color(1, 0, 0);", "0 255 0 255", ""},
        {"while with break", "float i = 0; while (1) { i += 0.125; if (i >= 0.5) break; } Ci = i;",
         "128 128 128 255", ""},
        {"for with continue",
         "float s = 0; float i; for (i = 0; i < 4; i += 1) { if (i == 1) continue; s += 0.25; } Ci = s;",
         "191 191 191 255", ""},
        {"ternary and logic", "Ci = (k > 0 && !(k > 1) || 0) ? color(0, 0, 1) : color(1, 1, 1);", "0 0 255 255", ""},
        {"components", "color c = base; c[0] = 1; Ci = color(c[0], comp(c, 2), 0);", "255 153 0 255", ""},
        {"functions", "Ci = twice(k) * half(base);", "26 51 77 255",
         "float twice(float x) { return 2 * x; }\ncolor half(color c) { return c * 0.5; }\n"},
        {"helper functions of the library", "Ci = dudi_gain(0.5, 0.25);", "64 64 64 255", lib},
        {"built-ins", "Ci = color(mix(0, 1, 0.25), clamp(2, 0, 1), smoothstep(0, 1, 0.5));", "64 255 128 255", ""},
        {"noise lies between 0 and 1",
         "float n = noise(P * 7.3); Ci = (n >= 0 && n <= 1) ? color(0, 1, 0) : color(1, 0, 0);", "0 255 0 255", ""},
        {"vector products",
         "point a = point(1, 0, 0); point b = point(0, 1, 0); Ci = color(a . b, zcomp(a ^ b), length(b));",
         "0 255 255 255", ""},
        {"matrices", "point p = transform(translate(0, 0.5, 0), point(0.25, 0, 0)); Ci = color(xcomp(p), ycomp(p), 0);",
         "64 128 0 255", ""},
        {"opacity makes the picture transparent", "Ci = color(1, 1, 1); Oi = 0;", "0 0 0 0", ""},
        {"division by zero gives 0", "Ci = color(1 / 0, base / 0 + 0.5, mod(3, 0));", "0 128 0 255", ""},
        {"pow, log and sqrt outside their range", "Ci = color(pow(-2, 0.5), sqrt(-1), log(-1) < -1e29);",
         "0 0 255 255", ""},
        {"a text stands for the number it starts with", "Ci = color(\"0.5abc\" + 0, \"x\" + 0.25, \" 1e-1\" * 1);",
         "128 64 26 255", ""},
        {"recursion", "Ci = f(5) / 8;", "159 159 159 255",
         "float f(float n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"},
        {"a missing texture reads black", "Ci = color(texture(\"no/such/image.sgi\", 0.5, 0.5)) + 0.25;",
         "64 64 64 255", ""},
        {"indices beyond the integers: all bits set from 2^64 on, the smallest below -2^63",
         "color c = base; c[1e30] = 1; Ci = color(comp(base, 1e30), comp(base, -1e300), comp(c, 1e300 * 1e300));",
         "153 0 255 255", ""},
        {"noise of huge and infinite points", "Ci = color(noise(point(1e300, -1e30, 1e19)) <= 1, cellnoise(1e300 * 1e300) <= 1, 0);",
         "255 255 0 255", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shade(c.body, c.funcs), c.want) << c.name;
    // Lighting is lit and grey.
    const std::string lit = Shade("Ci = diffuse(faceforward(normalize(N), I));");
    int r = -1, g = -1, b = -1, a = -1;
    ASSERT_EQ(std::sscanf(lit.c_str(), "%d %d %d %d", &r, &g, &b, &a), 4) << lit;
    EXPECT_TRUE(r == g && g == b && a == 255 && r > 40) << lit;
}

TEST(RenderLanguage, FaultsNameTheirLine)
{
    const std::string nested = "surface t() { Ci = " + std::string(300, '(') + "1" + std::string(300, ')') + "; }\n";
    const struct {
        std::string src;
        std::string want;
    } cases[] = {
        {"surface t() { Ci = nosuch; }\n", "error: line 1: 'nosuch' is used before it is declared"},
        {"surface t()\n{\n  Ci = 1\n}\n", "error: line 4: expected ';' at the end of the statement, found '}'"},
        {"surface t() { Ci = $x; }\n", "error: line 1: unexpanded variable '$x'"},
        {"surface t() {\n Ci = f(1);\n}\n", "error: line 2: function 'f' is used before it is declared"},
        {"float f(float x) { return x; }\n", "error: line 1: no shader header (shader NAME( arguments ) { ... }) in the code"},
        {nested, "error: line 1: the code is nested too deeply (more than 400 levels)"},

    };
    for (const auto& c : cases) {
        std::string err;
        int line = 0;
        auto prog = dudi::ReadProgram(c.src, err, line);
        EXPECT_FALSE(prog);
        EXPECT_EQ("error: line " + std::to_string(line) + ": " + err, c.want);
    }
    // A function that calls itself without end stops the render with a
    // message, not a crash.
    const std::string r = Shade("Ci = f(1);", "float f(float x) { return f(x + 1); }\n");
    EXPECT_EQ(r.rfind("fault: line 1: function calls nest too deeply", 0), 0u) << r;
}

// ---------------------------------------------------------------- the tool

class RenderToolRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::WriteFile(m_dir.File("marble"), brtest::ReadFile(kData + "/shaders/sample_marble"));
        brtest::WriteFile(m_dir.File("broken"), "surface broken()\n{\n    Ci = nothere;\n}\n");
        m_opts = m_dir.Write("opts", "setenv DUDI_RESOLUTION \"40,30\"\r\nsetenv DUDI_SAMPLES \"1\"\r\n");
    }
    std::map<std::string, std::string> Env(const std::string& opts = "") const
    {
        return {{"BRND_WORKDIR", m_dir.Path()}, {"BRND_RENOPTS", opts.empty() ? m_opts : opts}};
    }
    brtest::TempDir m_dir;
    std::string m_opts;
};

TEST_F(RenderToolRun, ProgressDoneLineAndBell)
{
    auto env = Env();
    env["BRND_QUIET"] = "0";
    ToolRun r = RunTool({"marble", "7"}, env, m_dir);
    ASSERT_EQ(r.code, 0) << r.out;
    std::string want = "shotcall: rendering surface shader marble, render 7: 40x30, 1 samples\n";
    for (int p = 10; p <= 100; p += 10)
        want += "shotcall: marble [7] " + std::to_string(p) + "%\n";
    ASSERT_EQ(r.out.compare(0, want.size(), want), 0) << r.out;
    const std::string done = "shotcall: marble [7] done in ";
    EXPECT_EQ(r.out.compare(want.size(), done.size(), done), 0) << r.out;
    EXPECT_NE(r.out.find(" s, image " + m_dir.File("marble.7.sgi") + "\n\a"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\a');
    const dudi::Image img = ReadPicture(m_dir.File("marble.7.sgi"));
    EXPECT_EQ(img.w, 40);
    EXPECT_EQ(img.h, 30);
    // BRND_QUIET "1": no bell.
    ToolRun q = RunTool({"marble", "8"}, Env(), m_dir);
    ASSERT_EQ(q.code, 0);
    EXPECT_EQ(q.out.find('\a'), std::string::npos);
    // A preview renders at half size.
    ToolRun p = RunTool({"marble", "9"}, Env(m_dir.Write("pv", "setenv DUDI_RESOLUTION \"41,30\"\nsetenv DUDI_PREVIEW \"yes\"\n")),
                    m_dir);
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_NE(p.out.find(": 21x15, 4 samples (preview)\n"), std::string::npos) << p.out;
}

TEST_F(RenderToolRun, UsageMissingAndFaultySource)
{
    const struct {
        std::vector<std::string> args;
        int code;
        std::string text;
    } cases[] = {
        {{"marble"}, 2, "shotcall: usage: shotcall NAME NUMBER\n"},
        {{"marble", "x"}, 2, "shotcall: usage: shotcall NAME NUMBER\n"},
        {{"marble", "1", "2"}, 2, "shotcall: usage: shotcall NAME NUMBER\n"},
        {{"nosuch", "1"}, 1, "shotcall: no shader source " + m_dir.File("nosuch") + "\n"},
        {{"broken", "1"}, 1, "shotcall: broken line 3: 'nothere' is used before it is declared\n"},
    };
    for (const auto& c : cases) {
        ToolRun r = RunTool(c.args, Env(), m_dir);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.out, c.text);
    }
    EXPECT_FALSE(brtest::Exists(m_dir.File("broken.1.sgi")));
}

// A name that leads out of the work directory, and a missing work directory,
// are usage errors: nothing is read or written outside it.
TEST_F(RenderToolRun, NamesStayInTheWorkDirectory)
{
    const std::string src = "surface x() { Ci = color(1, 0, 0); }\n";
    brtest::WriteFile(m_dir.File("x"), src);
    m_dir.Write("work/a/b", src);
    m_dir.Write("work/x", src);
    const std::string usage = "shotcall: usage: shotcall NAME NUMBER\n";
    auto work = Env();
    work["BRND_WORKDIR"] = m_dir.File("work");
    auto none = Env();
    none.erase("BRND_WORKDIR");
    auto empty = Env();
    empty["BRND_WORKDIR"] = "";
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
    } cases[] = {{"../x", work}, {"a/b", work}, {"..", work}, {"a..b", work}, {"x", none}, {"x", empty}};
    for (const auto& c : cases) {
        ToolRun r = RunTool({c.name, "1"}, c.env, m_dir);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_EQ(r.out, usage) << c.name;
    }
    for (const std::string dir : {m_dir.Path(), m_dir.File("work"), m_dir.File("work/a")})
        for (const std::string& n : ListDir(dir))
            EXPECT_EQ(n.find(".sgi"), std::string::npos) << dir << "/" << n;
}

TEST_F(RenderToolRun, HugeResolutionIsRefused)
{
    for (const char* res : {"100000,10", "9000,9000", "99999999999999999999,2"}) {
        ToolRun r = RunTool({"marble", "1"}, Env(m_dir.Write("big", std::string("setenv DUDI_RESOLUTION \"") + res + "\"\n")),
                        m_dir);
        EXPECT_EQ(r.code, 1) << res;
        EXPECT_NE(r.out.find("shotcall: marble: a picture of "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("is too large (at most 16384 on a side and 64 million pixels)"), std::string::npos) << r.out;
    }
}

// Options of any length are read: megabytes in a value or in a name neither
// end the tool nor hide the options around them.
TEST_F(RenderToolRun, OptionsOfAnyLength)
{
    const std::string mb(1u << 20, 'x');
    const std::string opts = m_dir.Write(
        "long", "setenv DUDI_NOTE \"" + mb + "\"\nsetenv " + mb + " \"1\"\n" +
                    "setenv DUDI_RESOLUTION \"8," + std::string(400000, '0') + "6\"\n" +
                    "setenv DUDI_SAMPLES \"" + std::string(1u << 20, ' ') + "1\"\n" +
                    "setenv DUDI_CAMZ \"-5." + std::string(1u << 20, '0') + "\"\n" +
                    "setenv DUDI_SHADINGRATE " + std::string(400000, ' ') + "1" + std::string(400000, ' ') + "\n");
    ToolRun r = RunTool({"marble", "1"}, Env(opts), m_dir);
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 1000);
    EXPECT_EQ(r.out.rfind("shotcall: rendering surface shader marble, render 1: 8x6, 1 samples\n", 0), 0u)
        << r.out.substr(0, 1000);
    EXPECT_EQ(ReadPicture(m_dir.File("marble.1.sgi")).w, 8);
}

// An options file past the bound is refused before it is read, with a
// message naming it; a kill file present from the start stops the tool
// first.
TEST_F(RenderToolRun, HugeOptionsFileIsRefusedUnread)
{
    const std::string refused = "shotcall: render options " + m_dir.File("huge") + ": larger than " +
                                std::to_string(dudi::kMaxOptionsBytes >> 20) + " MB\n";
    const struct {
        long long size;
        bool kill;
        int code;
        std::string out;
    } cases[] = {
        {static_cast<long long>(dudi::kMaxOptionsBytes) + 1, false, 1, refused},
        {9LL << 30, false, 1, refused},
        {9LL << 30, true, 3, "shotcall: marble [1] stopped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.kill ? " bytes, kill file" : " bytes"));
        // Without blocks (a sparse file): its lines are all zero bytes.
        brtest::WriteFile(m_dir.File("huge"), "setenv DUDI_RESOLUTION \"8,8\"\n");
        ASSERT_EQ(::truncate(m_dir.File("huge").c_str(), c.size), 0);
        auto env = Env(m_dir.File("huge"));
        env["BRND_KILLFILE"] = m_dir.File("kill");
        if (c.kill)
            brtest::WriteFile(m_dir.File("kill"), "");
        else
            ::unlink(m_dir.File("kill").c_str());
        const std::string out = m_dir.File("huge.out");
        Tool t({"marble", "1"}, env, out);
        EXPECT_EQ(t.Wait(), c.code);
        EXPECT_EQ(t.Signal(), 0);
        EXPECT_EQ(brtest::ReadFile(out), c.out);
        // Not read: far less memory than the largest file.
        EXPECT_LT(t.PeakKb(), kMemoryBoundKb);
        EXPECT_FALSE(brtest::Exists(m_dir.File("marble.1.sgi")));
    }
    ::unlink(m_dir.File("huge").c_str());
}

TEST_F(RenderToolRun, DamagedImagesAreReportedAndReadBlack)
{
    // A texture and a background cut short after the header.
    const std::string good = brtest::ReadFile(std::string(BRINDLE_BUILD_DIR) + "/dudi/images/wallpaper.sgi");
    ASSERT_GT(good.size(), 600u);
    std::string cut = good.substr(0, 600);
    brtest::WriteFile(m_dir.File("cut.sgi"), cut);
    std::string wild = good;
    wild[512] = '\x7f';  // the first row's offset far outside the file
    brtest::WriteFile(m_dir.File("wild.sgi"), wild);
    brtest::WriteFile(m_dir.File("tex"),
                      "surface tex() { Ci = color(texture(\"" + m_dir.File("cut.sgi") + "\", s, t)) + color(texture(\"" +
                          m_dir.File("wild.sgi") + "\", s, t)) + 0.5; }\n");
    ToolRun r = RunTool({"tex", "1"},
                    Env(m_dir.Write("o", "setenv DUDI_RESOLUTION \"8,8\"\nsetenv DUDI_OBJECT \"plane\"\n"
                                         "setenv DUDI_BACKGROUND \"" + m_dir.File("wild.sgi") + "\"\n")),
                    m_dir);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("shotcall: texture " + m_dir.File("cut.sgi") + ": tables cut short\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("shotcall: texture " + m_dir.File("wild.sgi") + ": row table points outside the file\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("shotcall: background " + m_dir.File("wild.sgi") + ": row table points outside the file\n"),
              std::string::npos) << r.out;
    const dudi::Image img = ReadPicture(m_dir.File("tex.1.sgi"));
    const uint8_t* p = img.At(4, 4);
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 128);
}

// A picture larger than the file-size limit: the write fails with its
// reason and no signal; the old picture stays whole and nothing is left
// beside it.
TEST_F(RenderToolRun, APictureOverTheFileSizeLimitIsAFailedWrite)
{
    const std::string picture = m_dir.File("marble.3.sgi");
    brtest::WriteFile(picture, "the old picture");
    const std::string out = m_dir.Write("tool.out", "");
    const std::string opts = m_dir.Write("large", "setenv DUDI_RESOLUTION \"200,150\"\r\nsetenv DUDI_SAMPLES \"1\"\r\n");
    const std::vector<std::string> before = ListDir(m_dir.Path());
    Tool t({"marble", "3"}, Env(opts), [&out] {
        const struct rlimit lim = {16384, 16384};
        std::FILE* f = std::freopen(out.c_str(), "w", stdout);
        return f && ::dup2(::fileno(stdout), 2) >= 0 && ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    });
    EXPECT_EQ(t.Wait(), 1);
    EXPECT_EQ(t.Signal(), 0);
    const std::string text = brtest::ReadFile(out);
    EXPECT_NE(text.find("shotcall: cannot write " + picture + ": " + std::strerror(EFBIG) + "\n"), std::string::npos)
        << text;
    EXPECT_EQ(brtest::ReadFile(picture), "the old picture");
    EXPECT_EQ(ListDir(m_dir.Path()), before);
}

TEST_F(RenderToolRun, DeepRecursionEndsWithAMessage)
{
    brtest::WriteFile(m_dir.File("deep"), "float f(float x)\n{\n    return f(x + 1);\n}\nsurface deep() { Ci = f(0); }\n");
    ToolRun r = RunTool({"deep", "1"}, Env(), m_dir);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("shotcall: deep line 3: function calls nest too deeply"), std::string::npos) << r.out;
    EXPECT_FALSE(brtest::Exists(m_dir.File("deep.1.sgi")));
}

// A plain recursion nests as deep as the language promises, on one thread
// and on several, and one call more stops it with the stated limit.
TEST_F(RenderToolRun, PlainRecursionReachesTheStatedDepth)
{
    const std::string opts = m_dir.Write("small", "setenv DUDI_RESOLUTION \"4,4\"\nsetenv DUDI_SAMPLES \"1\"\n");
    const std::string deep = "shotcall: deep line 5: function calls nest too deeply (more than 10000): "
                             "a function that calls itself without end?\n";
    const struct {
        int calls;
        const char* threads;
        int code;
    } cases[] = {{9990, "1", 0}, {9990, "8", 0}, {10000, "1", 0}, {10001, "1", 1}, {10001, "8", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.calls) + " calls on " + c.threads + " threads");
        // f(n) nests n + 1 calls.
        brtest::WriteFile(m_dir.File("deep"), "float f(float n)\n{\n    if (n <= 0)\n        return 0;\n"
                                              "    return f(n - 1) + 0;\n}\nsurface deep() { Ci = f(" +
                                                  std::to_string(c.calls - 1) + "); }\n");
        auto env = Env(opts);
        env["DUDI_THREADS"] = c.threads;
        ToolRun r = RunTool({"deep", "1"}, env, m_dir);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.code) << r.out;
        if (c.code == 1)
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), deep.size())), deep) << r.out;
        else
            EXPECT_NE(r.out.find("shotcall: deep [1] done in "), std::string::npos) << r.out;
    }
}

// A kill file that is there at the start stops the render before it begins;
// one that appears during a large render stops it at once, without a picture.
TEST_F(RenderToolRun, StopsOnItsKillFile)
{
    auto env = Env(m_dir.Write("large", "setenv DUDI_RESOLUTION \"1280,960\"\nsetenv DUDI_SAMPLES \"16\"\n"));
    env["BRND_KILLFILE"] = m_dir.File("kill");
    brtest::WriteFile(m_dir.File("kill"), "");
    ToolRun early = RunTool({"marble", "1"}, env, m_dir);
    EXPECT_EQ(early.code, 3);
    EXPECT_EQ(early.out, "shotcall: marble [1] stopped\n");
    ::unlink(m_dir.File("kill").c_str());

    const std::string out = m_dir.File("large.out");
    Tool t({"marble", "2"}, env, out);
    ASSERT_TRUE(brtest::PollFor([&] { return brtest::ReadFile(out).find("rendering") != std::string::npos || t.Ended(); }, 60000))
        << brtest::ReadFile(out);
    ASSERT_FALSE(t.Ended()) << brtest::ReadFile(out);
    brtest::WriteFile(m_dir.File("kill"), "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Wait(30), 3);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Half a second is the promise; a busy machine may hold the process back
    // (a tool that never looks would run on until it is waited for no more).
    EXPECT_LT(took, 5.0);
    RecordProperty("stop_seconds", std::to_string(took));
    std::printf("stopped %.3f s after the kill file appeared\n", took);
    const std::string log = brtest::ReadFile(out);
    EXPECT_NE(log.find("shotcall: marble [2] stopped\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("done in"), std::string::npos) << log;
    EXPECT_FALSE(brtest::Exists(m_dir.File("marble.2.sgi")));
    for (const std::string& n : ListDir(m_dir.Path()))
        EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

// A shader's printf keeps the first lines of a render, within a number of
// lines and of bytes, and one line counts the ones left out.
TEST_F(RenderToolRun, PrintfOutputIsBounded)
{
    const std::string one = m_dir.Write("one", "setenv DUDI_RESOLUTION \"1,1\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                               "setenv DUDI_OBJECT \"plane\"\n");
    const struct {
        const char* name;
        size_t total;
        std::string text;
        bool byLines;
    } cases[] = {
        {"many", 3000000, "n", true},
        {"long", 20000, std::string(300, 'w'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brtest::WriteFile(m_dir.File(c.name), std::string("surface ") + c.name + "() { float i; for (i = 0; i < " +
                                                  std::to_string(c.total) + "; i += 1) printf(\"" + c.text +
                                                  "\", i); Ci = 1; }\n");
        ToolRun r = RunTool({c.name, "1"}, Env(one), m_dir);
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 1000);
        size_t kept = 0, bytes = 0;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            at = end == std::string::npos ? r.out.size() : end + 1;
            if (line.rfind(c.text + " ", 0) != 0)
                continue;
            ASSERT_EQ(line, c.text + " " + std::to_string(kept)) << "the first lines, in order";
            ++kept;
            bytes += line.size() + 1;
        }
        EXPECT_LE(kept, dudi::kPrintfLines);
        EXPECT_LE(bytes, dudi::kPrintfBytes);
        if (c.byLines)
            EXPECT_EQ(kept, dudi::kPrintfLines);
        else
            EXPECT_GT(bytes + c.text.size() + 10, dudi::kPrintfBytes);
        EXPECT_NE(r.out.find("shotcall: " + std::string(c.name) + " [1] " + std::to_string(c.total - kept) +
                             " lines of printf output left out\n"),
                  std::string::npos)
            << r.out.substr(r.out.size() > 1000 ? r.out.size() - 1000 : 0);
    }
}

// A message shows a name or text it quotes up to a bound, cut at the start
// of a character.
TEST(RenderOutput, QuotedTextIsCut)
{
    const std::string a200(dudi::kShownBytes, 'a');
    const std::string e = "\xc3\xa9";  // a character of two bytes
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"name", "name"},
        {a200, a200},
        {a200 + "b", a200 + "..."},
        {std::string(dudi::kShownBytes - 1, 'a') + e + "b", std::string(dudi::kShownBytes - 1, 'a') + "..."},
        {std::string(dudi::kShownBytes - 2, 'a') + e + "b", std::string(dudi::kShownBytes - 2, 'a') + e + "..."},
        // Control characters escaped, never cut within an escape.
        {std::string("a\0b\n\r\t\x1b\x7f", 8), "a\\x00b\\n\\r\\t\\x1b\\x7f"},
        {std::string(dudi::kShownBytes - 3, 'a') + "\x01", std::string(dudi::kShownBytes - 3, 'a') + "..."},
        {std::string(dudi::kShownBytes - 4, 'a') + "\x01", std::string(dudi::kShownBytes - 4, 'a') + "\\x01"},
        // A continuation byte that no lead byte asks for is a character of
        // its own, shown as it stands: the cut falls after the escape or
        // the character before it, never within.
        {Repeat("\x01", 49) + std::string(10, '\x80'), Repeat("\\x01", 49) + std::string(4, '\x80') + "..."},
        {std::string(250, '\x80'), std::string(dudi::kShownBytes, '\x80') + "..."},
        {"/" + std::string(250, '\x80'), "/" + std::string(dudi::kShownBytes - 1, '\x80') + "..."},
        {std::string(dudi::kShownBytes - 5, 'a') + "\x01\x80\x80", std::string(dudi::kShownBytes - 5, 'a') + "\\x01\x80..."},
        {std::string(dudi::kShownBytes - 2, 'a') + e + "\x80" "b", std::string(dudi::kShownBytes - 2, 'a') + e + "..."},
        {std::string(dudi::kShownBytes - 3, 'a') + "\xe2\x82\xac" + "b", std::string(dudi::kShownBytes - 3, 'a') + "\xe2\x82\xac..."},
        {std::string(dudi::kShownBytes - 2, 'a') + "\xe2\x82\xac" + "b", std::string(dudi::kShownBytes - 2, 'a') + "..."},
        // A lead byte without the bytes it asks for stands alone.
        {std::string(dudi::kShownBytes - 1, 'a') + "\xe2\x01", std::string(dudi::kShownBytes - 1, 'a') + "\xe2..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dudi::Shown(c.text), c.shown) << c.text.size();
    EXPECT_EQ(dudi::Quoted(a200 + "b"), "'" + a200 + "...'");
}

// Whatever a shader makes the tool write, the whole output stays within
// its bound: texture faults under ever longer names beside a flood of
// printf, and a refusal that quotes an identifier of megabytes.
TEST_F(RenderToolRun, OutputIsBoundedWhateverItsKind)
{
    const std::string one = m_dir.Write("one", "setenv DUDI_RESOLUTION \"1,1\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                               "setenv DUDI_OBJECT \"plane\"\n");
    // 1,100 names that read no file, the longest 110,000 bytes, and more
    // printf than a render keeps.
    brtest::WriteFile(m_dir.File("faults"),
                      "surface faults()\n{\n    string s = \"no\";\n    float i;\n"
                      "    for (i = 0; i < 1100; i += 1) {\n        s = concat(s, \"" + std::string(100, 'x') + "\");\n"
                      "        Ci += color(texture(s, 0.5, 0.5));\n        printf(s);\n    }\n}\n");
    ToolRun r = RunTool({"faults", "1"}, Env(one), m_dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 2000));
    EXPECT_LE(r.out.size(), dudi::kOutputBytes);
    size_t reports = 0;
    for (size_t at = r.out.find("shotcall: texture "); at != std::string::npos;
         at = r.out.find("shotcall: texture ", at + 1)) {
        const size_t end = r.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, dudi::kShownBytes + 100) << r.out.substr(at, 300);
        ++reports;
    }
    EXPECT_EQ(reports, 1000u);
    std::printf("texture faults and printf: %zu bytes of output\n", r.out.size());

    // A refusal quoting an identifier as long as the code may be.
    const std::string name(dudi::kMaxProgramBytes - 100, 'q');
    brtest::WriteFile(m_dir.File("named"), "surface named()\n{\n    Ci = " + name + ";\n}\n");
    ToolRun n = RunTool({"named", "1"}, Env(one), m_dir);
    EXPECT_EQ(n.code, 1);
    EXPECT_EQ(n.out, "shotcall: named line 3: '" + name.substr(0, dudi::kShownBytes) +
                         "...' is used before it is declared\n");
}

// The kill file stops the tool while its output is a full pipe that nobody
// reads: with its writer thread, and with none (the tool then writes
// where the output comes from).
TEST_F(RenderToolRun, StopsWhileItsOutputIsNotRead)
{
    brtest::WriteFile(m_dir.File("flood"), "surface flood() { while (1) printf(\"flooding the log\"); }\n");
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "writer thread" : "no writer thread");
        ::unlink(m_dir.File("kill").c_str());
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        auto env = Env();
        env["BRND_KILLFILE"] = m_dir.File("kill");
        if (!writer)
            env["DUDI_TEST_NO_OUTPUT_THREAD"] = "1";
        Tool t({"flood", "1"}, env, fds[1]);
        ::close(fds[1]);
        const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
        ASSERT_GT(size, 0);
        auto waiting = [&] {
            int n = -1;
            return ::ioctl(fds[0], FIONREAD, &n) == 0 ? n : -1;
        };
        // Full: no page of the pipe left for another line (a page that is
        // begun takes no more once all are).
        EXPECT_TRUE(brtest::PollFor([&] { return waiting() > size - 5120 || t.Ended(); }, 60000)) << waiting();
        ASSERT_FALSE(t.Ended());
        brtest::WriteFile(m_dir.File("kill"), "");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(t.Wait(30), 3);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Half a second is the promise; a busy machine may hold the process back.
        EXPECT_LT(took, 5.0);
        std::printf("stopped %.3f s after the kill file appeared, output unread\n", took);
        ::close(fds[0]);
        EXPECT_FALSE(brtest::Exists(m_dir.File("flood.1.sgi")));
    }
}

// A reader that has gone away (the read end of the output closed) ends no
// render by a signal: the output is dropped and the picture written.
TEST_F(RenderToolRun, OutputWithoutAReaderIsDropped)
{
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "writer thread" : "no writer thread");
        const std::string picture = m_dir.File(writer ? "marble.1.sgi" : "marble.2.sgi");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        auto env = Env();
        if (!writer)
            env["DUDI_TEST_NO_OUTPUT_THREAD"] = "1";
        const int out = fds[1];
        Tool t({"marble", writer ? "1" : "2"}, env, [out] {
            ::signal(SIGPIPE, SIG_DFL);  // as a program that does not ignore it starts the tool
            return ::dup2(out, 1) >= 0 && ::dup2(out, 2) >= 0;
        });
        ::close(fds[1]);
        EXPECT_EQ(t.Wait(), 0);
        EXPECT_EQ(t.Signal(), 0);
        EXPECT_TRUE(brtest::Exists(picture));
    }
}


// The source and the options are the ones of the start: a program that
// rewrites its work directory does not change a running render.
TEST_F(RenderToolRun, WorksFromItsInputsAtStart)
{
    const std::string opts = m_dir.Write("grow", "setenv DUDI_RESOLUTION \"300,200\"\nsetenv DUDI_SAMPLES \"4\"\n");
    const std::string out = m_dir.File("grow.out");
    Tool t({"marble", "3"}, Env(opts), out);
    ASSERT_TRUE(brtest::PollFor([&] { return brtest::ReadFile(out).find("rendering") != std::string::npos || t.Ended(); }, 60000));
    brtest::WriteFile(opts, "setenv DUDI_RESOLUTION \"2,2\"\n");
    brtest::WriteFile(m_dir.File("marble"), "surface marble() { Ci = nothing; }\n");
    ASSERT_EQ(t.Wait(), 0) << brtest::ReadFile(out);
    EXPECT_EQ(ReadPicture(m_dir.File("marble.3.sgi")).w, 300);
}

// The shading rate: at 4 the shader runs about once per 2 x 2 pixels and the
// picture stays close to the one shaded at every pixel.
TEST_F(RenderToolRun, ShadingRateShadesFewerPoints)
{
    // Each shading prints one line.
    const std::string src = brtest::ReadFile(m_dir.File("marble"));
    const size_t at = src.find("Oi = Os;");
    ASSERT_NE(at, std::string::npos);
    brtest::WriteFile(m_dir.File("counted"), src.substr(0, at) + "printf(\"shaded\");\n" + src.substr(at));
    auto count = [](const std::string& s) {
        size_t n = 0;
        for (size_t p = s.find("shaded\n"); p != std::string::npos; p = s.find("shaded\n", p + 1))
            ++n;
        return n;
    };
    std::map<std::string, size_t> shaded;
    std::map<std::string, dudi::Image> pictures;
    for (const char* rate : {"1", "0.25", "4", "9", "4096", "1e300", "1e999"}) {
        const std::string o = m_dir.Write(std::string("rate") + rate,
                                          std::string("setenv DUDI_RESOLUTION \"80,60\"\nsetenv DUDI_SAMPLES \"4\"\n"
                                                      "setenv DUDI_SHADINGRATE \"") + rate + "\"\n");
        ToolRun r = RunTool({"counted", "1"}, Env(o), m_dir);
        ASSERT_EQ(r.code, 0) << rate;
        shaded[rate] = count(r.out);
        pictures[rate] = ReadPicture(m_dir.File("counted.1.sgi"));
    }
    EXPECT_EQ(shaded["0.25"], shaded["1"]);
    EXPECT_EQ(MaxDifference(pictures["0.25"], pictures["1"]), 0);
    EXPECT_LT(shaded["4"] * 2, shaded["1"]) << shaded["4"] << " of " << shaded["1"];
    EXPECT_LT(shaded["9"], shaded["4"]);
    // Beyond the largest rate, up to infinity, the rate is the largest.
    for (const char* rate : {"1e300", "1e999"}) {
        EXPECT_EQ(shaded[rate], shaded["4096"]) << rate;
        EXPECT_EQ(MaxDifference(pictures[rate], pictures["4096"]), 0) << rate;
    }
    for (const char* rate : {"4", "9"}) {
        const dudi::Image& a = pictures["1"];
        const dudi::Image& b = pictures[rate];
        ASSERT_EQ(a.px.size(), b.px.size());
        long sum = 0;
        for (size_t i = 0; i < a.px.size(); ++i) {
            if (i % 4 == 3)
                EXPECT_EQ(a.px[i], b.px[i]) << "coverage of pixel " << i / 4;
            sum += std::abs(int(a.px[i]) - int(b.px[i]));
        }
        const double mean = double(sum) / a.px.size();
        std::printf("shading rate %s: mean difference %.2f per channel\n", rate, mean);
        EXPECT_LT(mean, 3.0) << rate;
    }
}

// ---------------------------------------------------------------- options

TEST(RenderOptions, LinesValuesAndNumbers)
{
    const std::map<std::string, std::string> want = {
        {"A", "2"}, {"B", "two words"}, {"C", "q\"uote"}, {"F", ""}, {"G", "a\rb"}, {"H", "4\r5"},
        {"I", "x"}, {"J", "\"open"},
    };
    // K is not asked for.
    const std::string_view names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    EXPECT_EQ(dudi::ReadRenderOptions("setenv A \"1\"\n"
                                      "setenv K 1\n"
                                      " \t setenv\tB  two words \t\r\n"
                                      "setenv C \"q\\\"uote\" tail\n"
                                      "setenvD 1\nSetenv E 1\n# setenv H 1\nsetenv\n"
                                      "setenv F\n"
                                      "setenv G a\rb\n"
                                      "setenv H \"4\r5\"\r\n"
                                      "setenv A \"2\"\n"
                                      "setenv J \"\\\"open\n"
                                      "setenv I x",
                                      names),
              want);
    const struct {
        const char* v;
        bool ok;
        double n;
    } numbers[] = {
        {" 12.5e1x", true, 125}, {"+.5", true, 0.5}, {"-3.", true, -3}, {"7e+", true, 7}, {"\t2E-1", true, 0.2},
        {"1e999", true, HUGE_VAL}, {".", false, 0}, {"- 1", false, 0}, {"x1", false, 0}, {"", false, 0},
        {"0x1f", true, 0}, {"-0X1p3", true, 0}, {"12e3x", true, 12000},
    };
    for (const auto& c : numbers) {
        double n = 0;
        EXPECT_EQ(dudi::LeadingNumber(c.v, n), c.ok) << c.v;
        if (c.ok)
            EXPECT_EQ(n, c.n) << c.v;
    }
    const struct {
        const char* v;
        bool ok;
        double w, h;
    } sizes[] = {
        {"640,480", true, 640, 480}, {" 64 x 48", true, 64, 48}, {"64  48", true, 64, 48}, {"64,48,3", true, 64, 48},
        {"64 xx 48", false, 0, 0},   {"64", false, 0, 0},        {"64,", false, 0, 0},     {"x64,48", false, 0, 0},
    };
    for (const auto& c : sizes) {
        double w = 0, h = 0;
        EXPECT_EQ(dudi::ReadResolution(c.v, w, h), c.ok) << c.v;
        if (c.ok)
            EXPECT_TRUE(w == c.w && h == c.h) << c.v << ": " << w << "x" << h;
    }
}

// ---------------------------------------------------------------- hostile shaders

// Every form of nesting is refused at the language's limit, with the line
// it reaches the limit on, however long the chain: none of them may run the
// reader out of stack.
TEST_F(RenderToolRun, EveryNestingIsBounded)
{
    const std::string deep = "the code is nested too deeply (more than 400 levels)";
    const size_t n = 200000, m = 40000;
    const struct {
        const char* name;
        std::string funcs;
        std::string body;  // one line, the fourth of the shader
    } cases[] = {
        {"ternary chain", "", "Ci = " + Repeat("k?1:", n) + "0;"},
        {"ternary in the middle", "", "Ci = " + Repeat("k > 0 ? ", m) + "1" + Repeat(" : 0", m) + ";"},
        {"unary chain", "", "Ci = " + Repeat("- ! + ", m) + "1;"},
        {"parentheses", "", "Ci = " + Repeat("(", m) + "1" + Repeat(")", m) + ";"},
        {"calls", "float f(float x) { return x; }\n", "Ci = " + Repeat("f(", m) + "1" + Repeat(")", m) + ";"},
        {"indexing", "", "color c = 1; Ci = " + Repeat("c[", m) + "0" + Repeat("]", m) + ";"},
        {"assignments", "", "float a; Ci = " + Repeat("a = ", m) + "1;"},
        {"blocks", "", Repeat("{", m) + Repeat("}", m)},
        {"statements", "", Repeat("if (k > 0) ", m) + "Ci = 1;"},
        {"else chain", "", Repeat("if (k > 0) Ci = 1; else ", m) + "Ci = 0;"},
    };
    for (const auto& c : cases) {
        // The functions' lines come first.
        const int lines = static_cast<int>(std::count(c.funcs.begin(), c.funcs.end(), '\n'));
        brtest::WriteFile(m_dir.File("nested"),
                          c.funcs + "surface nested(float k = 1;)\n{\n\n" + c.body + "\n}\n");
        ToolRun r = RunTool({"nested", "1"}, Env(), m_dir);
        ExpectRefused(r, "shotcall: nested line " + std::to_string(lines + 4) + ": " + deep, c.name);
    }
    // A program longer than the reader takes is refused at the line that
    // passes the bound, before it is read.
    brtest::WriteFile(m_dir.File("long"), "surface long()\n{\n" + Repeat("    Ci = 1;\n", 300000) + "}\n");
    ToolRun r = RunTool({"long", "1"}, Env(), m_dir);
    ExpectRefused(r, "shotcall: long line 87382: the code is too long (more than 1 MB)", "long program");
    // A source of a gigabyte (a sparse file) is not read past the bound.
    brtest::WriteFile(m_dir.File("vast"), "");
    ASSERT_EQ(::truncate(m_dir.File("vast").c_str(), 1LL << 30), 0);
    ExpectRefused(RunTool({"vast", "1"}, Env(), m_dir), "shotcall: vast line 1: the code is too long (more than 1 MB)",
                  "vast program");
}

// A texture named in many spellings and through a link is one file and is
// held once; the images held together are bounded, and a file larger than
// any image could be is refused unread.
TEST_F(RenderToolRun, TexturesAreHeldOncePerFileWithinBounds)
{
    // A picture of 4096 x 4096 pixels of one colour: 64 MB when read.
    dudi::Image big;
    big.w = big.h = 4096;
    big.px.resize(size_t(4096) * 4096 * 4);
    for (size_t i = 0; i < big.px.size(); i += 4) {
        big.px[i] = 64;
        big.px[i + 1] = 128;
        big.px[i + 2] = 192;
        big.px[i + 3] = 255;
    }
    const std::string bytes = dudi::EncodeSgi(big, "big");
    big = dudi::Image();
    brtest::WriteFile(m_dir.File("big.sgi"), bytes);
    ASSERT_EQ(::symlink(m_dir.File("big.sgi").c_str(), m_dir.File("link.sgi").c_str()), 0);
    std::string sum;
    for (int i = 0; i < 40; ++i) {
        std::string name = m_dir.Path() + "/" + Repeat("./", size_t(i)) + (i == 39 ? "link.sgi" : "big.sgi");
        sum += std::string(sum.empty() ? "" : " + ") + "color(texture(\"" + name + "\", s, t))";
    }
    const std::string opts = m_dir.Write("o", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_OBJECT \"plane\"\n");
    brtest::WriteFile(m_dir.File("spelled"), "surface spelled()\n{\n    Ci = (" + sum + ") / 40;\n}\n");
    ToolRun r = RunTool({"spelled", "1"}, Env(opts), m_dir);
    EXPECT_EQ(r.signal, 0);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_LT(r.peakKb, kMemoryBoundKb);
    std::printf("one image in 40 spellings: peak %ld MB\n", r.peakKb / 1024);
    const dudi::Image img = ReadPicture(m_dir.File("spelled.1.sgi"));
    const uint8_t* p = img.At(8, 8);
    EXPECT_EQ(p[0], 64);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 192);

    // Five such files are more than the textures may take together: the
    // render ends at the line that asks for the one too many.
    std::string five;
    for (int i = 0; i < 5; ++i) {
        brtest::WriteFile(m_dir.File("copy" + std::to_string(i) + ".sgi"), bytes);
        five += "    Ci += color(texture(\"" + m_dir.File("copy" + std::to_string(i) + ".sgi") + "\", s, t));\n";
    }
    brtest::WriteFile(m_dir.File("many"), "surface many()\n{\n" + five + "}\n");
    ToolRun m = RunTool({"many", "1"}, Env(opts), m_dir);
    ExpectRefused(m, "shotcall: many line 7: out of memory (the textures take more than 256 MB)", "five images");

    // A file of 2 GB (without blocks: a sparse file) as texture and as
    // background is refused before it is read; the texture reads black.
    const std::string huge = m_dir.File("huge.sgi");
    brtest::WriteFile(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), 2LL << 30), 0);
    brtest::WriteFile(m_dir.File("hugetex"), "surface hugetex()\n{\n    Ci = color(texture(\"" + huge + "\", s, t)) + 0.5;\n}\n");
    ToolRun h = RunTool({"hugetex", "1"},
                        Env(m_dir.Write("ho", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_OBJECT \"plane\"\n"
                                              "setenv DUDI_BACKGROUND \"" + huge + "\"\n")),
                        m_dir);
    EXPECT_EQ(h.signal, 0);
    ASSERT_EQ(h.code, 0) << h.out;
    EXPECT_LT(h.peakKb, kMemoryBoundKb);
    EXPECT_NE(h.out.find("shotcall: texture " + huge + ": too large for an image (2147483648 bytes)\n"), std::string::npos)
        << h.out;
    EXPECT_NE(h.out.find("shotcall: background " + huge + ": too large for an image (2147483648 bytes)\n"),
              std::string::npos) << h.out;
    EXPECT_EQ(ReadPicture(m_dir.File("hugetex.1.sgi")).At(8, 8)[0], 128);
}

// Threads look texture names up side by side, each the names the others
// found: on any number of threads the picture is the same, each name that
// leads to no file and each file that fails to read is reported once, and
// a texture is found by any of its spellings.
TEST_F(RenderToolRun, TextureLookupsGiveOneOutcomeOnEveryNumberOfThreads)
{
    const int names = 30;
    for (int i = 0; i < names; ++i)
        brtest::WriteFile(m_dir.File("empty" + std::to_string(i)), "");
    // The wallpaper is spelled "dudi/images/./././wallpaper.sgi" and so on
    // (BRND_DIR is the build tree).
    brtest::WriteFile(m_dir.File("lookups"),
                      "surface lookups()\n{\n    string p = \"dudi/images/\";\n    float i;\n    Ci = 0;\n"
                      // Names of 128 KB that lead to no file: more than a
                      // megabyte of them, each reported once all the same.
                      "    string pad = \"x\";\n    for (i = 0; i < 17; i += 1)\n        pad = concat(pad, pad);\n"
                      "    for (i = 0; i < " + std::to_string(names) + "; i += 1) {\n"
                      "        Ci += color(texture(concat(pad, i), s, t));\n"
                      "        Ci += color(texture(concat(p, \"wallpaper.sgi\"), s, t)) / " + std::to_string(names) + ";\n"
                      "        Ci += color(texture(concat(\"" + m_dir.File("empty") + "\", i), s, t));\n"
                      "        Ci += color(texture(concat(\"" + m_dir.File("none") + "\", i), s, t));\n"
                      "        p = concat(p, \"./\");\n    }\n}\n");
    const std::string opts = m_dir.Write("o", "setenv DUDI_RESOLUTION \"32,32\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                              "setenv DUDI_OBJECT \"plane\"\n");
    auto count = [](const std::string& out, const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    std::string picture;
    for (const char* threads : {"1", "8", "64"}) {
        SCOPED_TRACE(std::string("DUDI_THREADS ") + threads);
        auto env = Env(opts);
        env["DUDI_THREADS"] = threads;
        const ToolRun r = RunTool({"lookups", "1"}, env, m_dir);
        EXPECT_EQ(r.signal, 0);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(count(r.out, "shotcall: texture "), size_t(3 * names)) << r.out.substr(0, 4000);
        for (int i = 0; i < names; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(count(r.out, "shotcall: texture " + m_dir.File("empty" + n) + ": not an SGI image\n"), 1u)
                << r.out;
            EXPECT_EQ(count(r.out, "shotcall: texture " + m_dir.File("none" + n) + ": cannot be read\n"), 1u) << r.out;
        }
        const std::string got = brtest::ReadFile(m_dir.File("lookups.1.sgi"));
        if (picture.empty())
            picture = got;
        EXPECT_EQ(got, picture);
    }
    // The wallpaper's colours, not black.
    EXPECT_GT(LitPixels(ReadPicture(m_dir.File("lookups.1.sgi"))), 32 * 32 / 2);
}

// The standard library's hash of a text (libstdc++'s std::hash of a
// string_view: MurmurHash64A under a fixed seed). Each of its steps can be
// undone, so a name of any hash is made at once.
namespace fixedhash {

constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr uint64_t kSeed = 0xc70f6907ULL;

uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }  // undoes itself

uint64_t Inverse(uint64_t a)
{
    uint64_t x = a;
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}

uint64_t Load(std::string_view s)
{
    uint64_t v = 0;
    for (size_t i = s.size(); i-- > 0;)
        v = (v << 8) | static_cast<uint8_t>(s[i]);
    return v;
}

// The state before the last mixing.
uint64_t State(std::string_view s)
{
    uint64_t h = kSeed ^ (s.size() * kMul);
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8)
        h = (h ^ ShiftMix(Load(s.substr(i, 8)) * kMul) * kMul) * kMul;
    if (i < s.size())
        h = (h ^ Load(s.substr(i))) * kMul;
    return h;
}

uint64_t Hash(std::string_view s) { return ShiftMix(ShiftMix(State(s)) * kMul); }

// A name of 20 printable characters (none of them a quote, a backslash or
// a slash) with the hash of target: "no" and six characters of n's
// choice, eight solved for, ".sgi"; empty when the first n passes.
std::string Twin(std::string_view target, uint32_t& n)
{
    const uint64_t inv = Inverse(kMul), want = State(target);
    const std::string tail = ".sgi";
    for (; n < (1u << 30); ++n) {
        std::string name = "no";
        for (int k = 0; k < 6; ++k)
            name += "abcdefghijklmnopqrstuvwxyz012345"[(n >> (5 * k)) & 31];
        const uint64_t h1 = ((kSeed ^ (20 * kMul)) ^ ShiftMix(Load(name) * kMul) * kMul) * kMul;
        const uint64_t h2 = (want * inv) ^ Load(tail);
        const uint64_t block = ShiftMix(((h2 * inv) ^ h1) * inv) * inv;
        bool plain = true;
        for (int k = 0; k < 8; ++k) {
            const char c = static_cast<char>(block >> (8 * k));
            plain = plain && c > ' ' && c < 127 && c != '"' && c != '\\' && c != '/';
            name += c;
        }
        if (plain) {
            ++n;
            return name + tail;
        }
    }
    return "";
}

}  // namespace fixedhash

// A name that leads to no file and shares the standard hash of a
// texture's name, looked up first, changes nothing: the texture reads as
// beside a name of another hash, on one thread and on eight, and only the
// missing name is reported.
TEST_F(RenderToolRun, TextureNamesThatShareAHashAreToldApart)
{
    const std::string tex = "dudi/images/wallpaper.sgi";
    uint32_t n = 0;
    const std::string twin = fixedhash::Twin(tex, n);
    ASSERT_EQ(twin.size(), 20u);
    ASSERT_EQ(fixedhash::Hash(tex), std::hash<std::string_view>{}(tex)) << "not the hash of this standard library";
    ASSERT_EQ(std::hash<std::string_view>{}(twin), std::hash<std::string_view>{}(tex)) << twin;
    const std::string opts = m_dir.Write("o", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                              "setenv DUDI_OBJECT \"plane\"\n");
    std::string picture;
    for (const std::string& missing : {twin, std::string("nofile-of-other-hash")}) {
        brtest::WriteFile(m_dir.File("pair"), "surface pair()\n{\n    Ci = color(texture(\"" + missing +
                                                  "\", s, t)) + color(texture(\"" + tex + "\", s, t));\n}\n");
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(missing + " on " + threads + " threads");
            auto env = Env(opts);
            env["DUDI_THREADS"] = threads;
            const ToolRun r = RunTool({"pair", "1"}, env, m_dir);
            ASSERT_EQ(r.code, 0) << r.out;
            const std::string report = "shotcall: texture " + std::string(BRINDLE_BUILD_DIR) + "/" + missing +
                                       ": cannot be read\n";
            EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("shotcall: texture "), r.out.rfind("shotcall: texture ")) << r.out;
            const std::string got = brtest::ReadFile(m_dir.File("pair.1.sgi"));
            if (picture.empty())
                picture = got;
            EXPECT_EQ(got, picture);
        }
    }
    // The wallpaper's colours, not black.
    EXPECT_GT(LitPixels(ReadPicture(m_dir.File("pair.1.sgi"))), 16 * 16 / 2);
}

// At the bound of the reports as well, each name that leads to no file is
// reported once, and the names reported are the first ones looked up: on
// eight threads, run after run, the first 1000 of 1100 names.
TEST_F(RenderToolRun, MissingTexturesAreReportedOnceUpToTheBound)
{
    const int names = 1100, most = int(dudi::TextureCache::kMaxTextureFaults);
    brtest::WriteFile(m_dir.File("many"), "surface many()\n{\n    float i;\n    Ci = 0;\n"
                                          "    for (i = 0; i < " + std::to_string(names) + "; i += 1)\n"
                                          "        Ci += color(texture(concat(\"" + m_dir.File("none") +
                                              "\", i), s, t));\n}\n");
    const std::string opts = m_dir.Write("o", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                              "setenv DUDI_OBJECT \"plane\"\n");
    std::multiset<std::string> want;
    for (int i = 0; i < most; ++i)
        want.insert("shotcall: texture " + m_dir.File("none" + std::to_string(i)) + ": cannot be read");
    auto env = Env(opts);
    env["DUDI_THREADS"] = "8";
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ToolRun r = RunTool({"many", "1"}, env, m_dir);
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 2000);
        std::multiset<std::string> got;
        for (size_t at = r.out.find("shotcall: texture "); at != std::string::npos;
             at = r.out.find("shotcall: texture ", at + 1))
            got.insert(r.out.substr(at, r.out.find('\n', at) - at));
        ASSERT_EQ(got, want);
    }
}

// A path that holds a NUL names no file, not the file of the path before
// it; the name is reported with the NUL and other control characters
// escaped.
TEST_F(RenderToolRun, NamesWithControlCharactersAreShownEscaped)
{
    brtest::WriteFile(m_dir.File("a"), brtest::ReadFile(std::string(BRINDLE_BUILD_DIR) + "/dudi/images/wallpaper.sgi"));
    const std::string name = m_dir.File("a") + std::string("\0b\x01\t", 4);
    brtest::WriteFile(m_dir.File("nul"), "surface nul()\n{\n    Ci = color(texture(\"" + name + "\", s, t)) + 0.5;\n}\n");
    const ToolRun r = RunTool({"nul", "1"}, Env(m_dir.Write("o", "setenv DUDI_RESOLUTION \"8,8\"\nsetenv DUDI_OBJECT \"plane\"\n")),
                              m_dir);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("shotcall: texture " + m_dir.File("a") + "\\x00b\\x01\\t: cannot be read\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadPicture(m_dir.File("nul.1.sgi")).At(4, 4)[0], 128);
}

// An option whose text is not what it takes has a line with the value the
// render takes instead, and the picture of that value; an options file
// that cannot be read (without waiting for a FIFO) has its line, and the
// picture of the defaults.
TEST_F(RenderToolRun, WhatTheToolCannotReadIsTold)
{
    brtest::WriteFile(m_dir.File("flat"), "surface flat()\n{\n    Ci = color(s, t, 0.5) * (0.5 + diffuse(N));\n}\n");
    const std::string base = "setenv DUDI_RESOLUTION \"12,9\"\nsetenv DUDI_SAMPLES \"1\"\n";
    const std::string option = "shotcall: render option ";
    const std::string odd = "\x01" + std::string(250, 'x');
    const std::string camera = option + "DUDI_CAMX/Y/Z 0,0,0 is the point the camera looks at: 0,0,-5 used";
    const struct {
        std::string line;  // of the options, after base
        std::string same;  // the options line of the value used
        std::string told;
    } cases[] = {
        {"setenv DUDI_SAMPLES \"abc\"", "setenv DUDI_SAMPLES \"4\"", "DUDI_SAMPLES 'abc' is not a number: 4 used"},
        {"setenv DUDI_SHADINGRATE \"-1\"", "setenv DUDI_SHADINGRATE \"1\"",
         "DUDI_SHADINGRATE '-1' is out of range (above 0, at most 4096): 1 used"},
        {"setenv DUDI_CAMY \"up\"", "setenv DUDI_CAMY \"0\"", "DUDI_CAMY 'up' is not a number: 0 used"},
        {"setenv DUDI_CAMX \"2 m\"", "setenv DUDI_CAMX \"2\"", "DUDI_CAMX '2 m' is not a number: 2 used"},
        {"setenv DUDI_SAMPLES \"0.5\"", "setenv DUDI_SAMPLES \"1\"",
         "DUDI_SAMPLES '0.5' is out of range (1 to 4096): 1 used"},
        {"setenv DUDI_SHADINGRATE \"1e999\"", "setenv DUDI_SHADINGRATE \"4096\"",
         "DUDI_SHADINGRATE '1e999' is out of range (above 0, at most 4096): 4096 used"},
        {"setenv DUDI_SAMPLES \"-1e999\"", "setenv DUDI_SAMPLES \"1\"",
         "DUDI_SAMPLES '-1e999' is out of range (1 to 4096): 1 used"},
        // Numbers too large to hold, where any number may stand: the default.
        {"setenv DUDI_CAMX \"1e999\"", "setenv DUDI_CAMX \"0\"", "DUDI_CAMX '1e999' is out of range: 0 used"},
        {"setenv DUDI_CAMZ \"-1e999\"", "setenv DUDI_CAMZ \"-5\"", "DUDI_CAMZ '-1e999' is out of range: -5 used"},
        // A camera on the point it looks at, also by values used in place
        // of others, takes the default place.
        {"setenv DUDI_CAMX \"0\"\nsetenv DUDI_CAMY \"0\"\nsetenv DUDI_CAMZ \"0\"", "setenv DUDI_CAMZ \"-5\"",
         camera.substr(option.size())},
        {"setenv DUDI_CAMX \"abc\"\nsetenv DUDI_CAMY \"0\"\nsetenv DUDI_CAMZ \"0\"", "setenv DUDI_CAMZ \"-5\"",
         "DUDI_CAMX 'abc' is not a number: 0 used\n" + camera},
        {"setenv DUDI_CAMX \"0\"\nsetenv DUDI_CAMY \"1e999\"\nsetenv DUDI_CAMZ \"0\"", "setenv DUDI_CAMZ \"-5\"",
         "DUDI_CAMY '1e999' is out of range: 0 used\n" + camera},
        {"setenv DUDI_CAMX \"0\"\nsetenv DUDI_CAMY \"0\"\nsetenv DUDI_CAMZ \"0 m\"", "setenv DUDI_CAMZ \"-5\"",
         "DUDI_CAMZ '0 m' is not a number: 0 used\n" + camera},
        {"setenv DUDI_CAMX \"0\"\nsetenv DUDI_CAMY \"0\"\nsetenv DUDI_CAMZ \"abc\"", "setenv DUDI_CAMZ \"-5\"",
         "DUDI_CAMZ 'abc' is not a number: -5 used"},
        {"setenv DUDI_RESOLUTION \"" + std::string(400, '9') + ",9\"", "setenv DUDI_RESOLUTION \"320,240\"",
         "DUDI_RESOLUTION '" + std::string(dudi::kShownBytes, '9') + "...' is out of range: 320,240 used"},
        // A value that holds a CR is read as any other, and replaces the
        // line before it.
        {"setenv DUDI_SAMPLES \"4\r5\"", "setenv DUDI_SAMPLES \"4\"", "DUDI_SAMPLES '4\\r5' is not a number: 4 used"},
        {"setenv DUDI_OBJECT \"cube\r\"\r", "setenv DUDI_OBJECT \"sphere\"",
         "DUDI_OBJECT 'cube\\r' is not sphere, plane or cube: sphere used"},
        {"setenv DUDI_RESOLUTION \"12 by 9\"", "setenv DUDI_RESOLUTION \"320,240\"",
         "DUDI_RESOLUTION '12 by 9' is not a size W,H: 320,240 used"},
        {"setenv DUDI_RESOLUTION \"0,9\"", "setenv DUDI_RESOLUTION \"1,9\"",
         "DUDI_RESOLUTION '0,9' is less than a pixel: 1,9 used"},
        {"setenv DUDI_OBJECT \"Cube\"", "setenv DUDI_OBJECT \"sphere\"",
         "DUDI_OBJECT 'Cube' is not sphere, plane or cube: sphere used"},
        {"setenv DUDI_PREVIEW \"on\"", "setenv DUDI_PREVIEW \"no\"", "DUDI_PREVIEW 'on' is neither yes nor no: no used"},
        {"setenv DUDI_CAMZ \"" + odd + "\"", "setenv DUDI_CAMZ \"-5\"",
         "DUDI_CAMZ '\\x01" + std::string(dudi::kShownBytes - 4, 'x') + "...' is not a number: -5 used"},
        {"setenv DUDI_OBJECT \"" + Repeat("\x01", 49) + std::string(10, '\x80') + "\"", "setenv DUDI_OBJECT \"sphere\"",
         "DUDI_OBJECT '" + Repeat("\\x01", 49) + std::string(4, '\x80') + "...' is not sphere, plane or cube: sphere used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ToolRun told = RunTool({"flat", "1"}, Env(m_dir.Write("told", base + c.line + "\n")), m_dir);
        ASSERT_EQ(told.code, 0) << told.out;
        EXPECT_EQ(told.out.rfind(option + c.told + "\nshotcall: rendering ", 0), 0u) << told.out;
        const ToolRun same = RunTool({"flat", "2"}, Env(m_dir.Write("same", base + c.same + "\n")), m_dir);
        ASSERT_EQ(same.code, 0) << same.out;
        EXPECT_EQ(same.out.find(option), std::string::npos) << same.out;
        EXPECT_EQ(brtest::ReadFile(m_dir.File("flat.1.sgi")), brtest::ReadFile(m_dir.File("flat.2.sgi")));
    }

    // DUDI_THREADS, from the environment: a whole number of at least 1,
    // more than the threads that shade acting as that many.
    const unsigned cores = std::thread::hardware_concurrency();
    const std::string all =
        std::to_string(cores < 1 ? 1 : std::min(cores, unsigned(dudi::kShadingThreads)));
    const struct {
        std::string value;
        std::string told;  // empty: none
    } threads[] = {
        {"3", ""},
        {" 100 ", ""},
        {"abc", "'abc' is not a number: " + all},
        {"", "'' is not a number: " + all},
        {"5x", "'5x' is not a number: 5"},
        {"-1", "'-1' is less than 1: " + all},
        {"0", "'0' is less than 1: " + all},
        {"2.5", "'2.5' is not a whole number: 2"},
        {"1e999", "'1e999' is out of range: " + all},
    };
    const std::string same = m_dir.Write("same", base);
    for (const auto& t : threads) {
        SCOPED_TRACE("DUDI_THREADS " + t.value);
        std::map<std::string, std::string> env = Env(same);
        env["DUDI_THREADS"] = t.value;
        const ToolRun r = RunTool({"flat", "1"}, env, m_dir);
        ASSERT_EQ(r.code, 0) << r.out;
        if (t.told.empty())
            EXPECT_EQ(r.out.rfind("shotcall: rendering ", 0), 0u) << r.out;
        else
            EXPECT_EQ(r.out.rfind("shotcall: DUDI_THREADS " + t.told + " used\nshotcall: rendering ", 0), 0u) << r.out;
    }

    // A path cut in its message keeps what fits of it, the "/" before bytes
    // that are no character's included.
    const ToolRun background = RunTool(
        {"flat", "1"}, Env(m_dir.Write("told", base + "setenv DUDI_BACKGROUND \"/" + std::string(250, '\x80') + "\"\n")),
        m_dir);
    ASSERT_EQ(background.code, 0) << background.out;
    EXPECT_EQ(background.out.rfind("shotcall: background /" + std::string(dudi::kShownBytes - 1, '\x80') +
                                       "...: cannot be read\nshotcall: rendering ",
                                   0),
              0u)
        << background.out;

    ASSERT_EQ(::mkfifo(m_dir.File("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string why;
    } files[] = {
        {m_dir.File("none"), "No such file or directory"},
        {m_dir.Path(), "a folder"},
        {m_dir.File("fifo"), "a FIFO"},
        {"/dev/null", "a device"},
    };
    const ToolRun defaults = RunTool({"flat", "2"}, Env(m_dir.Write("empty", "")), m_dir);
    ASSERT_EQ(defaults.code, 0) << defaults.out;
    EXPECT_EQ(defaults.out.find("shotcall: render option"), std::string::npos) << defaults.out;
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        const ToolRun r = RunTool({"flat", "1"}, Env(f.path), m_dir);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.rfind("shotcall: render options " + f.path + ": " + f.why +
                                  "; the defaults used\nshotcall: rendering surface shader flat, render 1: 320x240, 4 samples\n",
                              0),
                  0u)
            << r.out;
        EXPECT_EQ(brtest::ReadFile(m_dir.File("flat.1.sgi")), brtest::ReadFile(m_dir.File("flat.2.sgi")));
    }
}

// Memory the system does not give is reported as "out of memory" with the
// line that asked for it. (Not under the address sanitizer, which reserves
// more address space than any such limit.)
TEST_F(RenderToolRun, RunningOutOfMemoryNamesTheLine)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space";
    // Four textures of 64 MB each: within the bound of the textures, not
    // within an address space of 270 MB.
    const std::string bytes = LargeSgi(100);
    std::string body;
    for (int i = 0; i < 4; ++i) {
        const std::string f = m_dir.File("tex" + std::to_string(i) + ".sgi");
        brtest::WriteFile(f, bytes);
        body += "    Ci += color(texture(\"" + f + "\", s, t));\n";
    }
    brtest::WriteFile(m_dir.File("many"), "surface many()\n{\n" + body + "}\n");
    auto env = Env(m_dir.Write("o", "setenv DUDI_RESOLUTION \"16,16\"\nsetenv DUDI_OBJECT \"plane\"\n"));
    env["DUDI_THREADS"] = "1";
    env["MALLOC_ARENA_MAX"] = "1";  // no address space reserved per thread
    ToolRun r = RunTool({"many", "1"}, env, m_dir, 270L << 20);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1) << r.out;
    int line = 0;
    char rest[64] = "";
    const size_t at = r.out.find("shotcall: many line ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "shotcall: many line %d: %63[^\n]", &line, rest), 2) << r.out;
    EXPECT_GE(line, 3) << r.out;
    EXPECT_LE(line, 6) << r.out;
    EXPECT_STREQ(rest, "out of memory") << r.out;
    EXPECT_FALSE(brtest::Exists(m_dir.File("many.1.sgi")));
}

// Whatever address space the system gives, the tool ends with a message,
// never by a signal: an endless recursion whose thread stacks cannot be had
// at their size, and a large background with threads that find no memory
// at their start. (Not under the address sanitizer, which reserves more
// address space than any such limit.)
TEST_F(RenderToolRun, SmallAddressSpacesEndWithAMessage)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space";
    brtest::WriteFile(m_dir.File("endless"), "float f(float x)\n{\n    return f(x + 1);\n}\n"
                                             "surface endless() { Ci = f(0); }\n");
    brtest::WriteFile(m_dir.File("big.sgi"), LargeSgi(90));
    const std::string small = m_dir.Write("small", "setenv DUDI_RESOLUTION \"8,8\"\n");
    const std::string background = m_dir.Write(
        "bg", "setenv DUDI_RESOLUTION \"32,24\"\nsetenv DUDI_BACKGROUND \"" + m_dir.File("big.sgi") + "\"\n");
    const struct {
        const char* name;
        std::string opts;
        std::vector<long> megabytes;
        bool mayRender;
    } cases[] = {
        {"endless", small, {20, 30, 46, 64, 100}, false},
        {"marble", background, {100, 150, 200, 300, 400, 700}, true},
    };
    for (const auto& c : cases)
        for (const char* threads : {"1", "8", "64"})
            for (const long mb : c.megabytes) {
                const std::string what = std::string(c.name) + " on " + threads + " threads in " +
                                         std::to_string(mb) + " MB";
                auto env = Env(c.opts);
                env["DUDI_THREADS"] = threads;
                ToolRun r = RunTool({c.name, "1"}, env, m_dir, mb << 20);
                EXPECT_EQ(r.signal, 0) << what << "\n" << r.out;
                const std::string line = LastLine(r.out);
                if (r.code == 0 && c.mayRender) {
                    EXPECT_NE(line.find(" done in "), std::string::npos) << what << "\n" << r.out;
                    continue;
                }
                EXPECT_EQ(r.code, 1) << what << "\n" << r.out;
                EXPECT_EQ(line.rfind("shotcall: " + std::string(c.name), 0), 0u) << what << "\n" << r.out;
                EXPECT_TRUE(line.find("out of memory") != std::string::npos ||
                            line.find("function calls nest too deeply") != std::string::npos)
                    << what << "\n" << r.out;
            }
}

// Within an address space that renders a shader on one thread, any number
// of threads renders it too, to the same picture, and where one thread ends
// with a message, so do all: more threads never cost a shader its stack or
// its heap. The cases: a deep recursion, which needs stack; an endless one,
// whose message names the depth its stack allows; and a texture of 64 MB
// over a background of 64 MB, which needs heap after the threads have
// started (the threads share one heap: a heap of its own for the render's
// thread, which reads the background, would take the room of the texture
// that the shading thread reads). (Not under the address sanitizer, which
// reserves more address space than any such limit.)
TEST_F(RenderToolRun, AnAddressSpaceThatRendersOnOneThreadRendersOnAny)
{
    if (brtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space";
    brtest::WriteFile(m_dir.File("deep"), "float f(float n) { if (n <= 0) return 0; return f(n - 1) + 0; }\n"
                                          "surface deep() { Ci = color(f(9990) + s, t, 0.5); }\n");
    brtest::WriteFile(m_dir.File("endless"), "float f(float x)\n{\n    return f(x + 1);\n}\n"
                                             "surface endless() { Ci = f(0); }\n");
    const std::string bytes = LargeSgi(60);
    brtest::WriteFile(m_dir.File("tex.sgi"), bytes);
    brtest::WriteFile(m_dir.File("bg.sgi"), bytes);
    brtest::WriteFile(m_dir.File("tex"), "surface tex()\n{\n    Ci = color(texture(\"" + m_dir.File("tex.sgi") +
                                         "\", s, t) * 0.5 + color(s, t, 0));\n}\n");
    const std::string small = m_dir.Write("small", "setenv DUDI_RESOLUTION \"8,8\"\n");
    const std::string background = m_dir.Write("o", "setenv DUDI_RESOLUTION \"8,8\"\nsetenv DUDI_OBJECT \"plane\"\n"
                                                    "setenv DUDI_BACKGROUND \"" + m_dir.File("bg.sgi") + "\"\n");
    const struct {
        const char* name;
        std::string opts;
        std::vector<long> megabytes;
        std::vector<long> rendersOnOne;  // of those
    } cases[] = {
        {"deep", small, {60, 200, 700}, {60, 200, 700}},
        {"endless", small, {20, 46, 200, 700}, {}},
        {"tex", background, {150, 200, 240, 260, 400, 700}, {200, 240, 260, 400, 700}},
    };
    for (const auto& c : cases)
        for (const long mb : c.megabytes) {
            const std::string picture = m_dir.File(std::string(c.name) + ".1.sgi");
            std::string onOne, onOneLine;
            int onOneCode = -1;
            for (const char* threads : {"1", "8", "64"}) {
                const std::string what = std::string(c.name) + " on " + threads + " threads in " +
                                         std::to_string(mb) + " MB";
                std::remove(picture.c_str());
                auto env = Env(c.opts);
                env["DUDI_THREADS"] = threads;
                ToolRun r = RunTool({c.name, "1"}, env, m_dir, mb << 20);
                EXPECT_EQ(r.signal, 0) << what << "\n" << r.out;
                const std::string line = LastLine(r.out);
                const std::string got = r.code == 0 ? brtest::ReadFile(picture) : "";
                if (onOneCode < 0) {
                    onOneCode = r.code, onOneLine = line, onOne = got;
                    const bool renders = std::find(c.rendersOnOne.begin(), c.rendersOnOne.end(), mb) !=
                                         c.rendersOnOne.end();
                    EXPECT_EQ(r.code, renders ? 0 : 1) << what << "\n" << r.out;
                    if (r.code == 0)
                        EXPECT_NE(line.find("shotcall: " + std::string(c.name) + " [1] done in "), std::string::npos)
                            << what << "\n" << r.out;
                    continue;
                }
                EXPECT_EQ(r.code, onOneCode) << what << "\n" << r.out << "\non one thread: " << onOneLine;
                if (r.code != onOneCode)
                    continue;
                if (r.code == 0)
                    EXPECT_TRUE(got == onOne) << what << ": another picture than on one thread";
                else
                    EXPECT_EQ(line, onOneLine) << what;
            }
        }
}

// Whatever stack the tool is started with, from 32 KB (where the system's
// own small programs still run) up, it renders or ends with its message,
// never by a signal: the marble sample and a texture over a background, on
// one thread and on eight.
TEST_F(RenderToolRun, SmallStacksEndWithAPictureOrAMessage)
{
    brtest::WriteFile(m_dir.File("texture"), brtest::ReadFile(kData + "/shaders/op_texture_0"));
    const std::string opts = m_dir.Write("bg", "setenv DUDI_RESOLUTION \"40,30\"\nsetenv DUDI_SAMPLES \"1\"\n"
                                               "setenv DUDI_BACKGROUND \"dudi/images/wallpaper.sgi\"\n");
    for (const long kb : {32, 64, 72, 128})
        for (const char* threads : {"1", "8"})
            for (const char* name : {"marble", "texture"}) {
                const std::string what = std::string(name) + " on " + threads + " threads with " +
                                         std::to_string(kb) + " KB of stack";
                auto env = Env(opts);
                env["DUDI_THREADS"] = threads;
                ToolRun r = RunTool({name, "1"}, env, m_dir, 0, kb << 10);
                EXPECT_EQ(r.signal, 0) << what << "\n" << r.out;
                if (r.code == 0) {
                    EXPECT_NE(r.out.find("shotcall: " + std::string(name) + " [1] done in "), std::string::npos)
                        << what << "\n" << r.out;
                    continue;
                }
                // Memory not given: "NAME: out of memory" or "NAME line N: out of memory".
                EXPECT_EQ(r.code, 1) << what << "\n" << r.out;
                EXPECT_NE(r.out.find("shotcall: " + std::string(name)), std::string::npos) << what << "\n" << r.out;
                EXPECT_NE(r.out.find("out of memory"), std::string::npos) << what << "\n" << r.out;
            }
}

// A text doubled without end and deep calls with many locals end the render
// with "out of memory" at their line, on every thread, below the bound.
TEST_F(RenderToolRun, TextsAndValueStacksAreBounded)
{
    std::string locals = "    float a0";
    for (int i = 1; i < 3000; ++i)
        locals += ", a" + std::to_string(i);
    const struct {
        const char* name;
        std::string src;
        std::string message;
    } cases[] = {
        {"doubled text",
         "surface grow()\n{\n    string s = \"ab\";\n    float i;\n    for (i = 0; i < 26; i += 1)\n"
         "        s = concat(s, s);\n    Ci = 1;\n}\n",
         "shotcall: grow line 6: out of memory (a text of more than 1048576 characters)"},
        {"doubled by format",
         "surface grow()\n{\n    string s = \"ab\";\n    float i;\n    for (i = 0; i < 26; i += 1)\n"
         "        s = format(s, s);\n    Ci = 1;\n}\n",
         "shotcall: grow line 6: out of memory (a text of more than 1048576 characters)"},
        {"locals of deep calls",
         "float f(float n)\n{\n" + locals + ";\n    if (n <= 0)\n        return 0;\n    return f(n - 1);\n}\n"
         "surface grow()\n{\n    Ci = f(1000);\n}\n",
         // a thread's bound or the bound of all threads, whichever is met first
         "shotcall: grow line 6: out of memory (the values of "},
    };
    for (const auto& c : cases) {
        brtest::WriteFile(m_dir.File("grow"), c.src);
        ToolRun r = RunTool({"grow", "1"}, Env(m_dir.Write("g", "setenv DUDI_RESOLUTION \"8,8\"\n")), m_dir);
        ExpectRefused(r, c.message, c.name);
        EXPECT_FALSE(brtest::Exists(m_dir.File("grow.1.sgi")));
    }
}

// ---------------------------------------------------------------- images

TEST(RenderImages, ReaderChecksTheFileBeforeAllocating)
{
    auto header = [](unsigned w, unsigned h, unsigned z) {
        std::string d(512, '\0');
        auto put16 = [&](size_t at, unsigned v) {
            d[at] = char(v >> 8);
            d[at + 1] = char(v & 255);
        };
        put16(0, 474);
        d[2] = 1;
        d[3] = 1;
        put16(4, 3);
        put16(6, w);
        put16(8, h);
        put16(10, z);
        return d;
    };
    struct Case {
        std::string data;
        const char* err;
    };
    std::string huge = header(10000, 10000, 3);
    huge += std::string(8u * 10000 * 3, '\0');
    std::string outside = header(2, 1, 3);
    for (int k = 0; k < 3; ++k)
        outside += std::string("\0\0\x10\0", 4);
    outside += std::string(12, '\1');
    const Case cases[] = {
        {"short", "not an SGI image"},
        {header(4, 4, 1), "not a run-length RGB(A) SGI image"},
        {header(4, 4, 3), "tables cut short"},
        {huge, "too large (more than 64 million pixels)"},
        {header(0, 0, 3), "has no pixels"},
        {outside, "row table points outside the file"},
    };
    for (const Case& c : cases) {
        dudi::Image img;
        std::string err;
        EXPECT_FALSE(dudi::DecodeSgi(c.data, img, err));
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(img.px.empty());
    }
}

TEST(RenderImages, WrittenPictureReadsBack)
{
    dudi::Image img;
    img.w = 3;
    img.h = 2;
    img.px = {1, 2, 3, 4, 250, 251, 252, 253, 7, 7, 7, 7, 0, 0, 0, 0, 9, 9, 9, 255, 9, 9, 9, 255};
    dudi::Image back;
    std::string err;
    ASSERT_TRUE(dudi::DecodeSgi(dudi::EncodeSgi(img, "dudi render"), back, err)) << err;
    EXPECT_EQ(back.w, 3);
    EXPECT_EQ(back.h, 2);
    EXPECT_EQ(back.px, img.px);
}

}  // namespace
