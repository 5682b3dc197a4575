// shotcall - the render tool of the dudi library (a background job).
//
//   shotcall NAME NUMBER
//
// Renders the shader NAME of the work directory (BRND_WORKDIR) as render
// NUMBER with the render options of the file named by BRND_RENOPTS. Both
// files are read when shotcall starts, since the program may rewrite them
// while the render runs. The source is checked and read, then the object
// (DUDI_OBJECT: sphere, plane or cube) is shaded as the camera at
// DUDI_CAMX/Y/Z, looking at the origin, sees it, over the background image
// DUDI_BACKGROUND, at DUDI_RESOLUTION with DUDI_SAMPLES samples per pixel
// for its edges, one shaded point per DUDI_SHADINGRATE pixels; a preview
// (DUDI_PREVIEW on) renders at half size. Rows are shaded on up to 8 cores
// (DUDI_THREADS, when set, limits the threads). The progress goes to
// standard output, the picture to BRND_WORKDIR/NAME.NUMBER.sgi. A finished
// render ends its output with a bell character (BEL) unless BRND_QUIET is
// "1".
//
// NAME is a file of the work directory: a name holding "/" or "..", or no
// BRND_WORKDIR, is a usage error.
//
// shotcall stops within half a second once the file named by BRND_KILLFILE
// exists, also while nobody reads its output. Exit codes: 0 rendered; 1 the
// source is missing or faulty (or the options ask for too large a picture,
// or the options file is larger than kMaxOptionsBytes, or memory ran out);
// 2 usage error; 3 stopped. Every way it ends is a message, none a signal.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "dudilang.h"
#include "dudiopts.h"
#include "dudiout.h"
#include "dudiscene.h"
#include "dudisgi.h"

namespace {

using namespace dudi;

// Largest picture rendered: a side and the number of pixels.
constexpr long long kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1000 * 1000;

// The shader and the render number as messages show them, and as given.
std::string g_name, g_number;
std::string g_file, g_fileNumber;
// The picture while it is written, before it takes its name.
std::string g_partial;
std::mutex g_partialMutex;

std::string Format(const char* fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

void Out(const std::string& text) { WriteOutput(1, text); }

void Err(const std::string& msg) { WriteOutput(2, "shotcall: " + msg + "\n"); }

// The line that counts the printf lines a render left out.
std::string LeftOutLine(size_t n)
{
    return Format("shotcall: %s [%s] %zu %s of printf output left out\n", g_name.c_str(), g_number.c_str(), n,
                  n == 1 ? "line" : "lines");
}

std::string Env(const char* n, bool& set)
{
    const char* v = std::getenv(n);
    set = v != nullptr;
    return v ? v : "";
}
std::string Env(const char* n)
{
    bool set;
    return Env(n, set);
}

// Asks for no memory: it is looked at while memory may be short.
bool Killed()
{
    const char* k = std::getenv("BRND_KILLFILE");
    struct stat st;
    return k && *k && ::stat(k, &st) == 0;
}

// The message of memory not given, which needs none of its own when none
// is left.
void ErrNoMemory(const std::string& what = "") noexcept
{
    try {
        Err(g_name + ": out of memory" + (what.empty() ? "" : " (" + what + ")"));
    } catch (const std::bad_alloc&) {
        static const char kLine[] = "shotcall: out of memory\n";
        if (::write(2, kLine, sizeof kLine - 1) < 0) {
            // nobody to read it
        }
    }
}

// The stop: the picture being written goes, output still queued for a
// slow reader is dropped, and the last lines get a fifth of a second to be
// read before the tool ends.
[[noreturn]] void Stopped()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    {
        std::lock_guard<std::mutex> lock(g_partialMutex);
        if (!g_partial.empty())
            std::remove(g_partial.c_str());
    }
    try {
        if (const size_t left = CloseOutput())
            WriteOutput(1, LeftOutLine(left), true);
        WriteOutput(1, Format("shotcall: %s [%s] stopped\n", g_name.c_str(), g_number.c_str()), true);
    } catch (const std::bad_alloc&) {
        // stopped all the same
    }
    FlushOutput(deadline);
    std::_Exit(3);
}

std::string NumText(double d)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", d);
    return b;
}

// The line of a value whose text is not what it takes (what: the render
// option or the variable): its text, why, and the value the render takes
// instead.
void UnreadValue(const std::string& what, const std::string& text, const std::string& why, const std::string& used)
{
    Err(what + " " + Quoted(text) + " " + why + ": " + used + " used");
}
void Unread(const char* key, const std::string& text, const std::string& why, const std::string& used)
{
    UnreadValue(std::string("render option ") + key, text, why, used);
}

// A number at the start of an option, or the default: the number used.
// A text that is not one number, or a number that the render takes as
// another (limit, with the range it keeps to), has its line. A number too
// large for the tool to hold is out of range: an option with a range
// takes the end it passes, another its default.
template <class Limit>
double NumOpt(const std::map<std::string, std::string>& o, const char* key, double def, const char* range,
              Limit limit)
{
    auto it = o.find(key);
    if (it == o.end())
        return def;
    const std::string& v = it->second;
    double d;
    size_t end = 0;
    const bool number = LeadingNumber(v, d, &end);
    const bool huge = number && !std::isfinite(d);
    const double used = !number || (huge && !*range) ? limit(def) : limit(d);
    if (!number || !OnlyBlanksFrom(v, end))
        Unread(key, v, "is not a number", NumText(used));
    else if (huge || used != d)
        Unread(key, v, *range ? range : "is out of range", NumText(used));
    return used;
}
double NumOpt(const std::map<std::string, std::string>& o, const char* key, double def)
{
    return NumOpt(o, key, def, "", [](double d) { return d; });
}

// The shading threads that DUDI_THREADS asks for, else def: a whole
// number of at least 1; more than kShadingThreads shade as that many. A
// value that is not such a number has its line, with the count used.
int ThreadsOpt(int def)
{
    bool set;
    const std::string v = Env("DUDI_THREADS", set);
    if (!set)
        return def;
    double d;
    size_t end = 0;
    const bool number = LeadingNumber(v, d, &end);
    const auto count = [](double n) { return n > kShadingThreads ? kShadingThreads : static_cast<int>(n); };
    const bool usable = number && std::isfinite(d) && d >= 1;
    const char* why = nullptr;
    if (!number || !OnlyBlanksFrom(v, end))
        why = "is not a number";
    else if (!std::isfinite(d))
        why = "is out of range";
    else if (d < 1)
        why = "is less than 1";
    else if (d != std::floor(d))
        why = "is not a whole number";
    const int used = usable ? count(std::floor(d)) : def;
    if (why)
        UnreadValue("DUDI_THREADS", v, why, std::to_string(used));
    return used;
}

std::string ExeDir()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, static_cast<size_t>(n));
    size_t s = p.rfind('/');
    return s == std::string::npos ? "." : p.substr(0, s);
}

// The folder texture and background paths are relative to: BRND_DIR, else
// the folder above the library.
std::string InstallDir()
{
    bool set;
    std::string dir = Env("BRND_DIR", set);
    if (set)
        return dir;
    std::string lib = Env("BRND_LIB");
    struct stat st;
    if (lib.empty() || ::stat(lib.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        lib = ExeDir() + "/..";
    return lib + "/..";
}

// The word of a yes or no value in small letters, without a line end; "?"
// for a value longer than any (no copy of a long value).
std::string YesNoWord(const std::string& v)
{
    if (v.size() > 6)
        return "?";  // longer than "false\n"
    std::string s = v;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool IsYes(const std::string& w) { return w == "yes" || w == "1" || w == "true"; }
bool IsNo(const std::string& w) { return w == "no" || w == "0" || w == "false" || w.empty(); }

// Blocks up to this size come from the heap, larger ones are mapped on
// their own (the most the C library's allocator takes for the heap).
constexpr int kHeapBlockBytes = 32 << 20;
static_assert(kThreadValueBytes < size_t(kHeapBlockBytes), "every value of a shading thread is a heap block");

// While the picture is shaded, the allocator keeps what the shading frees
// for its next use. A shader may make and drop long texts, frames and
// matrices at every point: were those blocks mapped on their own, or the
// heap's free top given back to the system, each point would fault its
// memory in again, and the system's work on pages, not the shading, would
// decide the time a render takes (and grow with the number of threads).
// So from here on every block a thread's values may take comes from the
// heap and no heap shrinks; what the render holds at most is still what
// its bounds allow, since freed memory is taken again before a heap grows.
// Larger blocks (images, the picture) are mapped and given back when
// freed. Reading the inputs, before, gives back what it frees as usual.
void KeepFreedMemory()
{
    ::mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, -1);
}

// The render itself; runs on a thread of its own while the main thread
// watches the kill file. Returns the exit code.
enum State { kRunning, kCommitting, kStopping };
std::atomic<int> g_state{kRunning};

// The render options the tool reads; the file's other lines are passed
// over.
constexpr std::string_view kOptionNames[] = {"DUDI_RESOLUTION", "DUDI_PREVIEW", "DUDI_SAMPLES",
                                             "DUDI_SHADINGRATE", "DUDI_CAMX", "DUDI_CAMY",
                                             "DUDI_CAMZ", "DUDI_OBJECT", "DUDI_BACKGROUND"};

// What the render options ask for, read and checked; the size is within
// what the tool renders.
struct Settings {
    SceneOptions scene;
    bool preview = false;
    std::string background;  // the path of the background image; empty: none
};

// Reads the render options from the options file's text: an option whose
// text is not what it takes has its line, with the value used instead.
// False, with its message, when the picture is too large.
bool ReadSettings(std::string renoptsText, Settings& s)
{
    // The options take at most the file's size twice: its text and the
    // values kept, then the values and what is made of one of them.
    auto opts = ReadRenderOptions(renoptsText, kOptionNames);
    std::string().swap(renoptsText);
    // Each value is taken once, out of the options.
    auto take = [&](const char* k, bool& has) {
        auto it = opts.find(k);
        has = it != opts.end();
        return has ? std::move(it->second) : std::string();
    };
    bool has;
    double w = 320, h = 240;
    {
        const std::string v = take("DUDI_RESOLUTION", has);
        size_t end = 0;
        const bool size = ReadResolution(v, w, h, &end);
        // A side too large for the tool to hold is out of range.
        const bool huge = size && !(std::isfinite(w) && std::isfinite(h));
        if (!size || huge)
            w = 320, h = 240;
        const bool small = w < 1 || h < 1;
        if (w < 1) w = 1;
        if (h < 1) h = 1;
        if (has && (!size || !OnlyBlanksFrom(v, end)))
            Unread("DUDI_RESOLUTION", v, "is not a size W,H", NumText(w) + "," + NumText(h));
        else if (has && huge)
            Unread("DUDI_RESOLUTION", v, "is out of range", NumText(w) + "," + NumText(h));
        else if (has && small)
            Unread("DUDI_RESOLUTION", v, "is less than a pixel", NumText(w) + "," + NumText(h));
    }
    {
        const std::string v = take("DUDI_PREVIEW", has);
        const std::string word = YesNoWord(v);
        s.preview = IsYes(word);
        if (has && !s.preview && !IsNo(word))
            Unread("DUDI_PREVIEW", v, "is neither yes nor no", "no");
    }
    if (s.preview) {
        w = std::floor((w + 1) / 2);
        h = std::floor((h + 1) / 2);
    }
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        Err(g_name + ": a picture of " + NumText(w) + "x" + NumText(h) + " pixels is too large (at most " +
            std::to_string(kMaxSide) + " on a side and 64 million pixels)");
        return false;
    }
    SceneOptions& so = s.scene;
    so.width = static_cast<int>(w);
    so.height = static_cast<int>(h);
    so.samples = NumOpt(opts, "DUDI_SAMPLES", 4, "is out of range (1 to 4096)",
                        [](double d) { return d < 1 ? 1 : d > kMaxSamples ? kMaxSamples : d; });
    // A rate of 1 or less shades every pixel: only one of no area is told.
    so.shadingRate = NumOpt(opts, "DUDI_SHADINGRATE", 1, "is out of range (above 0, at most 4096)",
                            [](double d) { return d <= 0 ? 1 : d > kMaxShadingRate ? kMaxShadingRate : d; });
    so.cam[0] = NumOpt(opts, "DUDI_CAMX", 0);
    so.cam[1] = NumOpt(opts, "DUDI_CAMY", 0);
    so.cam[2] = NumOpt(opts, "DUDI_CAMZ", -5);
    // A camera on the point it looks at sees in no direction: it takes
    // its default place.
    if (so.cam[0] == 0 && so.cam[1] == 0 && so.cam[2] == 0) {
        const SceneOptions defaults;
        Err("render option DUDI_CAMX/Y/Z " + NumText(so.cam[0]) + "," + NumText(so.cam[1]) + "," +
            NumText(so.cam[2]) + " is the point the camera looks at: " + NumText(defaults.cam[0]) + "," +
            NumText(defaults.cam[1]) + "," + NumText(defaults.cam[2]) + " used");
        for (int i = 0; i < 3; ++i)
            so.cam[i] = defaults.cam[i];
    }
    so.object = take("DUDI_OBJECT", has);
    if (!has)
        so.object = "sphere";
    if (so.object != "sphere" && so.object != "plane" && so.object != "cube") {
        Unread("DUDI_OBJECT", so.object, "is not sphere, plane or cube", "sphere");
        so.object = "sphere";
    }
    s.background = take("DUDI_BACKGROUND", has);
    return true;
}

int Render(const std::string& srcpath, bool haveSource, const std::string& source, std::string renoptsText)
{
    if (!haveSource) {
        Err("no shader source " + Shown(srcpath));
        return 1;
    }
    std::string err;
    int errLine = 0;
    auto prog = ReadProgram(source, err, errLine);
    if (!prog) {
        Err(g_name + " line " + std::to_string(errLine) + ": " + err);
        return 1;
    }
    Settings settings;
    if (!ReadSettings(std::move(renoptsText), settings))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    SceneOptions& so = settings.scene;
    const std::string install = InstallDir();
    so.textureBase = install;
    Image background;
    if (std::string& bgp = settings.background; !bgp.empty()) {
        for (auto& c : bgp)
            if (c == '\\')
                c = '/';
        if (bgp[0] != '/')
            bgp = install + "/" + bgp;
        std::string berr;
        if (ReadSgi(bgp, background, berr))
            so.background = &background;
        else
            Err("background " + Shown(bgp) + ": " + berr);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    so.threads = ThreadsOpt(cores < 1 ? 1 : cores > unsigned(kShadingThreads) ? kShadingThreads : int(cores));

    Out(Format("shotcall: rendering %s shader %s, render %s: %dx%d, %s samples%s\n", prog->kind.c_str(),
               g_name.c_str(), g_number.c_str(), so.width, so.height, NumText(so.samples).c_str(),
               settings.preview ? " (preview)" : ""));
    Image img;
    SceneFault fault;
    StartShaderOutput();
    KeepFreedMemory();
    const bool ok = RenderScene(*prog, so, img, [](int pct) {
        Out(Format("shotcall: %s [%s] %d%%\n", g_name.c_str(), g_number.c_str(), pct));
    }, fault);
    if (const size_t left = ShaderOutputLeftOut())
        Out(LeftOutLine(left));
    if (!ok) {
        Err(g_name + " line " + std::to_string(fault.line) + ": " + fault.message);
        return 1;
    }
    const std::string image = Env("BRND_WORKDIR") + "/" + g_file + "." + g_fileNumber + ".sgi";
    const std::string tmp = image + ".part" + std::to_string(::getpid());
    const std::string bytes = EncodeSgi(img, "dudi render");
    FILE* f;
    {
        std::lock_guard<std::mutex> lock(g_partialMutex);
        if (g_state != kRunning)
            return 3;
        g_partial = tmp;
        f = std::fopen(tmp.c_str(), "wb");
    }
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        written = false;
    if (!written) {
        const int e = errno;
        std::remove(tmp.c_str());
        Err("cannot write " + Shown(image) + ": " + std::strerror(e));
        return 1;
    }
    // A stop that came first wins: no picture.
    int expect = kRunning;
    if (!g_state.compare_exchange_strong(expect, kCommitting)) {
        std::remove(tmp.c_str());
        return 3;
    }
    if (std::rename(tmp.c_str(), image.c_str()) != 0) {
        const int e = errno;
        std::remove(tmp.c_str());
        Err("cannot write " + Shown(image) + ": " + std::strerror(e));
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Out(Format("shotcall: %s [%s] done in %.1f s, image %s\n", g_name.c_str(), g_number.c_str(), secs,
               Shown(image).c_str()));
    // The sound effect of a finished render: one bell character, which the
    // program's Log turns into a beep; BRND_QUIET "1" keeps it silent.
    if (Env("BRND_QUIET") != "1")
        Out("\a");
    return 0;
}

// The last output, while the kill file is still watched: a stop drops
// what a slow reader has not taken.
void FinishOutput()
{
    while (!FlushOutput(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        if (Killed()) {
            CloseOutput();
            FlushOutput(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
            break;
        }
    }
}

int Shotcall(const std::string& work)
{
    const std::string srcpath = work + "/" + g_file;
    // The inputs as they are now: the program may rewrite them later.
    std::string source, renopts;
    const bool haveSource = ReadRegularFile(srcpath, source, kMaxProgramBytes + 1);  // more is refused
    const std::string renoptsPath = Env("BRND_RENOPTS");
    std::string unreadOptions;
    const FileRead options = renoptsPath.empty()
                                 ? FileRead::Done
                                 : ReadWholeFile(renoptsPath, renopts, kMaxOptionsBytes, &unreadOptions);
    if (Killed())
        Stopped();
    if (options == FileRead::TooLarge) {
        Err("render options " + Shown(renoptsPath) + ": larger than " + std::to_string(kMaxOptionsBytes >> 20) +
            " MB");
        return 1;
    }
    if (options == FileRead::Unreadable)
        Err("render options " + Shown(renoptsPath) + ": " + unreadOptions + "; the defaults used");

    // The render runs on a thread of its own, whose stack is known; this
    // one, whose stack may be small, looks at the kill file every 20 ms
    // until it ends.
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    int code = 1;
    StackThread driver([&] {
        // Memory not given while the program is read or the picture
        // written, or to start the shading threads.
        try {
            code = Render(srcpath, haveSource, source, std::move(renopts));
        } catch (const std::bad_alloc&) {
            ErrNoMemory();
            code = 1;
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        cv.notify_one();
    });
    if (!driver.Running()) {
        ErrNoMemory("no thread for the render");
        return 1;
    }
    // Nothing below asks for memory until the render has ended.
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) {
            if (Killed()) {
                int expect = kRunning;
                if (g_state.compare_exchange_strong(expect, kStopping))
                    Stopped();
                // The picture is being put in place: let the render end,
                // without waiting for its output to be read.
                CloseOutput();
                break;
            }
        }
    }
    driver.Join();
    if (code == 3)
        Stopped();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // A picture larger than the user's file-size limit is a write that
    // fails with its reason, not a signal.
    ::signal(SIGXFSZ, SIG_IGN);
    // Output whose reader has gone is dropped, and the render goes on.
    ::signal(SIGPIPE, SIG_IGN);
    bool usable = argc == 3 && argv[2][0] != '\0';
    if (usable)
        for (const char* p = argv[2]; *p; ++p)
            if (*p < '0' || *p > '9')
                usable = false;
    // The shader and its picture stay in the work directory.
    const char* work = std::getenv("BRND_WORKDIR");
    if (usable && (!work || !*work || std::strchr(argv[1], '/') || std::strstr(argv[1], "..")))
        usable = false;
    if (!usable) {
        std::fprintf(stderr, "shotcall: usage: shotcall NAME NUMBER\n");
        return 2;
    }
    // Under a limit of address space the shading threads share one heap:
    // a heap of its own for each reserves 64 MB, so the number of threads
    // would decide whether a shader fits the limit.
    struct rlimit space;
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
    int code = 1;
    try {
        g_file = argv[1];
        g_fileNumber = argv[2];
        g_name = Shown(g_file);
        g_number = Shown(g_fileNumber);
        code = Shotcall(work);
    } catch (const std::bad_alloc&) {
        // Memory not given while the inputs are read.
        ErrNoMemory();
    }
    FinishOutput();
    return code;
}
