// The render tool bin/shotcall against the library's first renderer (the
// perl one kept with the test data, tests/fixtures/render/reference):
//   Speedup/<sample>   the sample's code at its saved render options
//                      (320 x 240, 4 samples): wall time of the perl
//                      renderer, of the tool on every core and on one
//                      thread (DUDI_THREADS=1), with their ratios;
//   SmallRender        the marble sample at 16 x 12 on eight threads:
//                      wall time (best and median of 15 runs), which a
//                      render that ends as its last row is done keeps
//                      close to the start of the process;
//   PixelCost/<w>      the marble sample at w x 3/4 w on one thread:
//                      nanoseconds per pixel (flat across sizes), also
//                      without the start of the process (a one-pixel
//                      render);
//   PeakMemory/<w>     the tool's peak resident memory against 4 x the
//                      picture's size plus 50 MB;
//   TextureLookup/<kind>  shaders that look textures up by many names (a
//                      thousand spellings of one file at each point) or
//                      by long ones (names doubled up to 1 MB, each looked
//                      up), at 120 x 90, and by names of about 1 MB built
//                      at each point (a text doubled by concat, then
//                      joined with s and t), at 64 x 48: wall time on one
//                      thread (best, and worst against best over three
//                      runs) and on eight, their ratio, the page faults of
//                      a run on one thread and the peak resident memory on
//                      eight;
//   TextureFlood       the long names at the default size (320 x 240) on
//                      eight threads;
//   SharedHash         15000 names of textures (links to one file, names
//                      from the folder BRND_DIR names), each
//                      looked up at each point of 4 x 4: names that share
//                      the standard library's hash against names that do
//                      not, on one thread, and their ratio (about 1 when
//                      no name can be made to share the render's hash).
// Every run is a process of its own, as the program starts it. The machine
// load at the start is reported with each result.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace {

const std::string kData = std::string(BRINDLE_SOURCE_DIR) + "/tests/fixtures/render";
const std::string kTool = std::string(BRINDLE_BUILD_DIR) + "/dudi/bin/shotcall";

struct Result {
    double seconds = 0;
    long maxRssKb = 0;
    long minorFaults = 0;
    int code = -1;
};

// Runs a render command with the given environment; its wall time and peak
// resident memory. Its messages are dropped with its progress where they
// are expected by the thousand.
Result RunRender(const std::vector<std::string>& cmd, const std::map<std::string, std::string>& env,
                 bool dropMessages = false)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("BRND_QUIET", "1", 1);
        ::setenv("BRND_DIR", BRINDLE_BUILD_DIR, 1);
        ::unsetenv("BRND_KILLFILE");
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout) || (dropMessages && ::dup2(::fileno(stdout), 2) < 0))
            ::_exit(126);
        std::vector<char*> argv;
        for (const auto& a : cmd)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int st = 0;
    struct rusage ru {};
    ::wait4(pid, &st, 0, &ru);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = ru.ru_maxrss;
    r.minorFaults = ru.ru_minflt;
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

double Load()
{
    double l[1] = {0};
    return ::getloadavg(l, 1) == 1 ? l[0] : -1;
}

// A work directory holding the sample's shader and its options at a size.
struct Setup {
    brtest::TempDir dir;
    std::string name;
    std::map<std::string, std::string> env;
    Setup(const std::string& sample, int w, int h)
    {
        name = sample;
        brtest::WriteFile(dir.File(name), brtest::ReadFile(kData + "/shaders/sample_" + sample));
        std::string opts = brtest::ReadFile(kData + "/shaders/sample_" + sample + ".opts");
        const size_t at = opts.find("setenv DUDI_RESOLUTION");
        opts.replace(at, opts.find('\n', at) - at,
                     "setenv DUDI_RESOLUTION \"" + std::to_string(w) + "," + std::to_string(h) + "\"");
        env = {{"BRND_WORKDIR", dir.Path()}, {"BRND_RENOPTS", dir.Write("opts", opts)}};
    }
    Result Tool(int threads) const
    {
        auto e = env;
        if (threads > 0)
            e["DUDI_THREADS"] = std::to_string(threads);
        return RunRender({kTool, name, "1"}, e);
    }
    Result Perl() const { return RunRender({"perl", kData + "/reference/shotcall.pl", name, "1"}, env); }
};

double Best(const std::vector<Result>& rs)
{
    double b = 1e30;
    for (const Result& r : rs)
        b = std::min(b, r.seconds);
    return b;
}

void Speedup(benchmark::State& state, const char* sample)
{
    Setup s(sample, 320, 240);
    for (auto _ : state) {
        const double load = Load();
        const Result perl = s.Perl();
        std::vector<Result> all, one;
        for (int i = 0; i < 5; ++i)
            all.push_back(s.Tool(0));
        for (int i = 0; i < 3; ++i)
            one.push_back(s.Tool(1));
        if (perl.code != 0 || all[0].code != 0 || one[0].code != 0) {
            state.SkipWithError("a render failed");
            return;
        }
        state.SetIterationTime(Best(all));
        state.counters["perl_s"] = perl.seconds;
        state.counters["tool_all_s"] = Best(all);
        state.counters["tool_one_s"] = Best(one);
        state.counters["speedup_all"] = perl.seconds / Best(all);
        state.counters["speedup_one"] = perl.seconds / Best(one);
        state.counters["load"] = load;
    }
}
BENCHMARK_CAPTURE(Speedup, marble, "marble")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Speedup, tiles, "tiles")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void SmallRender(benchmark::State& state)
{
    Setup s("marble", 16, 12);
    for (auto _ : state) {
        const double load = Load();
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const Result r = s.Tool(8);
            if (r.code != 0) {
                state.SkipWithError("the render failed");
                return;
            }
            times.push_back(r.seconds);
        }
        std::sort(times.begin(), times.end());
        state.SetIterationTime(times.front());
        state.counters["best_ms"] = times.front() * 1e3;
        state.counters["median_ms"] = times[times.size() / 2] * 1e3;
        state.counters["load"] = load;
    }
}
BENCHMARK(SmallRender)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void PixelCost(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    Setup s("marble", w, h);
    Setup start("marble", 1, 1);
    for (auto _ : state) {
        const double load = Load();
        std::vector<Result> rs, starts;
        for (int i = 0; i < 3; ++i) {
            rs.push_back(s.Tool(1));
            starts.push_back(start.Tool(1));
        }
        if (rs[0].code != 0) {
            state.SkipWithError("the render failed");
            return;
        }
        state.SetIterationTime(Best(rs));
        state.counters["ns_per_pixel"] = Best(rs) * 1e9 / (double(w) * h);
        // without the cost of starting a process (a render of one pixel)
        state.counters["ns_per_pixel_net"] = (Best(rs) - Best(starts)) * 1e9 / (double(w) * h);
        state.counters["start_ms"] = Best(starts) * 1e3;
        state.counters["load"] = load;
    }
}
BENCHMARK(PixelCost)->Arg(160)->Arg(320)->Arg(640)->Arg(1280)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void PeakMemory(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    Setup s("marble", w, h);
    for (auto _ : state) {
        const Result r = s.Tool(0);
        if (r.code != 0) {
            state.SkipWithError("the render failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        const double picture = 4.0 * w * h;
        state.counters["peak_MB"] = r.maxRssKb / 1024.0;
        state.counters["limit_MB"] = (4 * picture) / (1024.0 * 1024.0) + 50;
    }
}
BENCHMARK(PeakMemory)->Arg(320)->Arg(1280)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A thousand names of one texture at each point, up to 2 KB long: "./"
// spelled ever more often.
const char* const kManyNames = R"(surface flood()
{
    string p = "dudi/images/";
    float i;
    Ci = 0;
    for (i = 0; i < 1000; i += 1) {
        Ci += texture(concat(p, "wallpaper.sgi"), s, t) / 1000;
        p = concat(p, "./");
    }
}
)";

// A name doubled twenty times, up to 1 MB, and looked up at each length:
// names that lead to no file.
const char* const kLongNames = R"(surface flood()
{
    string n = "a";
    float i;
    Ci = 0;
    for (i = 0; i < 20; i += 1) {
        n = concat(n, n);
        Ci += texture(n, s, t);
    }
}
)";

struct Flood {
    brtest::TempDir dir;
    std::map<std::string, std::string> env;
    Flood(const char* shader, int w, int h)
    {
        brtest::WriteFile(dir.File("flood"), shader);
        env = {{"BRND_WORKDIR", dir.Path()},
               {"BRND_RENOPTS", dir.Write("opts", "setenv DUDI_RESOLUTION \"" + std::to_string(w) + "," +
                                                      std::to_string(h) + "\"\n")}};
    }
    Result Tool(int threads) const
    {
        auto e = env;
        e["DUDI_THREADS"] = std::to_string(threads);
        return RunRender({kTool, "flood", "1"}, e, true);
    }
};

void TextureLookup(benchmark::State& state, const char* shader, int w, int h)
{
    const Flood f(shader, w, h);
    for (auto _ : state) {
        const double load = Load();
        std::vector<Result> one, eight;
        for (int i = 0; i < 3; ++i) {
            one.push_back(f.Tool(1));
            eight.push_back(f.Tool(8));
        }
        double worst = 0;
        long faults = 0, peakKb = 0;
        for (int i = 0; i < 3; ++i) {
            if (one[i].code != 0 || eight[i].code != 0) {
                state.SkipWithError("a render failed");
                return;
            }
            worst = std::max(worst, one[i].seconds);
            faults = std::max(faults, one[i].minorFaults);
            peakKb = std::max(peakKb, eight[i].maxRssKb);
        }
        state.SetIterationTime(Best(eight));
        state.counters["one_thread_s"] = Best(one);
        state.counters["one_thread_spread"] = worst / Best(one);
        state.counters["eight_threads_s"] = Best(eight);
        state.counters["speedup"] = Best(one) / Best(eight);
        state.counters["one_thread_faults"] = double(faults);
        state.counters["peak_MB"] = peakKb / 1024.0;
        state.counters["load"] = load;
    }
}

// Names of about 1 MB built at each point, each its own: a text doubled
// to 768 KB, then joined with the point's s and t (names that lead to no
// file).
const char* const kBuiltNames = R"(surface flood()
{
    string acc = "abc";
    float i;
    for (i = 0; i < 18; i += 1)
        acc = concat(acc, acc);
    Ci = texture(concat(acc, s, t), s, t);
}
)";

BENCHMARK_CAPTURE(TextureLookup, many_names, kManyNames, 120, 90)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureLookup, long_names, kLongNames, 120, 90)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureLookup, built_names, kBuiltNames, 64, 48)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void TextureFlood(benchmark::State& state)
{
    const Flood f(kLongNames, 320, 240);
    for (auto _ : state) {
        const double load = Load();
        const Result r = f.Tool(8);
        if (r.code != 0) {
            state.SkipWithError("the render failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        state.counters["load"] = load;
    }
}
BENCHMARK(TextureFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// libstdc++'s hash of a text (MurmurHash64A under a fixed seed) undone: the
// name of a file ("l", at least seven characters of n's choice,
// eight solved for, ".sgi") whose hash has the state want before its last
// mixing; without solve, eight characters of n's instead. Empty when those
// do not make a file name that a shader can quote.
constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }
uint64_t Bytes(const std::string& s, size_t at, size_t n)
{
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}
std::string NameOfState(uint64_t want, uint64_t n, bool solve)
{
    uint64_t inv = kMul;
    for (int i = 0; i < 6; ++i)
        inv *= 2 - kMul * inv;
    std::string name = "l";
    for (int k = 0; k < 7; ++k)
        name += "abcdefghijklmnopqrstuvwxyz012345"[(n >> (5 * k)) & 31];
    uint64_t h = 0xc70f6907ULL ^ ((name.size() + 12) * kMul);
    for (size_t i = 0; i < name.size(); i += 8)
        h = (h ^ ShiftMix(Bytes(name, i, 8) * kMul) * kMul) * kMul;
    const std::string tail = ".sgi";
    const uint64_t block =
        solve ? ShiftMix(((((want * inv) ^ Bytes(tail, 0, 4)) * inv) ^ h) * inv) * inv : n * 0x9e3779b97f4a7c15ULL;
    for (int k = 0; k < 8; ++k) {
        const char c = static_cast<char>(block >> (8 * k));
        if (c <= ' ' || c >= 127 || c == '"' || c == '\\' || c == '/')
            return "";
        name += c;
    }
    return name + tail;
}

void SharedHash(benchmark::State& state)
{
    const int names = 15000;
    std::string shaders[2];
    brtest::TempDir dir;
    const std::string image = std::string(BRINDLE_BUILD_DIR) + "/dudi/images/wallpaper.sgi";
    for (int shared = 0; shared < 2; ++shared) {
        std::string body;
        int made = 0;
        for (uint64_t n = 0; made < names; ++n) {
            const std::string name = NameOfState(0x5eed, n, shared);
            if (name.empty() || ::symlink(image.c_str(), dir.File(name).c_str()) != 0)
                continue;
            body += "    Ci += texture(\"" + name + "\", s, t);\n";
            ++made;
        }
        shaders[shared] = "surface flood()\n{\n    Ci = 0;\n" + body + "}\n";
    }
    // The names are of files in dir, the folder texture names start from.
    Flood distinct(shaders[0].c_str(), 4, 4), shared(shaders[1].c_str(), 4, 4);
    distinct.env["BRND_DIR"] = shared.env["BRND_DIR"] = dir.Path();
    for (auto _ : state) {
        const double load = Load();
        std::vector<Result> d, s;
        for (int i = 0; i < 3; ++i) {
            d.push_back(distinct.Tool(1));
            s.push_back(shared.Tool(1));
        }
        if (d[0].code != 0 || s[0].code != 0) {
            state.SkipWithError("a render failed");
            return;
        }
        state.SetIterationTime(Best(s));
        state.counters["distinct_s"] = Best(d);
        state.counters["shared_s"] = Best(s);
        state.counters["ratio"] = Best(s) / Best(d);
        state.counters["load"] = load;
    }
}
BENCHMARK(SharedHash)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
