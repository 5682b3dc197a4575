/*
 * Gives the tests scratch folders under the build tree, child processes that first become another
 * user or get a file-size limit, a watchdog thread that frees calls blocked on a FIFO, scopes that
 * restore the umask or environment, capture of log and message boxes, and readers of /proc.
 * Several helpers share theApp's global state: EnvScope and ResetApp reload ProcessEnv before
 * theApp reads its start environment, and a listener registered at load time clears theApp's hooks
 * after every test. InChild forks, runs `become` and then `fn` in the child, and the parent
 * reduces the outcome to one boolean.
 */
#include "tests/support/testutil.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/brapp.h"
#include "platform/env.h"

// The process's own variables, read directly so that the child's list starts from exactly what
// this process holds.
extern char** environ;

namespace fs = std::filesystem;

namespace brtest {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // rfind(x, 0) only tests the start of the entry, and the '=' keeps near names: "HOMEDIR=a"
        // stays, "HOME=/x" and "BRND_LIB=y" go.
        if (v.rfind("BRND_", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            v.rfind("TEMP=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers point into the strings of `env`, so `env` must outlive the result and not be
// resized or changed meanwhile.
std::vector<char*> EnvPointers(std::vector<std::string>& env)
{
    std::vector<char*> out;
    for (std::string& v : env)
        out.push_back(v.data());
    out.push_back(nullptr);
    return out;
}

TempDir::TempDir()
{
    // Shared by every TempDir in the process; with the pid it makes names such as "t4711_0",
    // "t4711_1".
    static std::atomic<int> counter{0};
    fs::path base = fs::path(BRINDLE_BUILD_DIR) / "scratch";
    fs::create_directories(base);
    for (;;) {
        fs::path p = base / ("t" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::error_code ec;
        // create_directory fails on an existing name (left by an earlier run with the same pid),
        // so the loop tries the next counter value.
        if (fs::create_directory(p, ec)) {
            m_path = p.string();
            break;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::string p = File(name);
    // `name` may hold slashes, such as "a/b.txt", so the folders above the file are made first.
    fs::create_directories(fs::path(p).parent_path());
    WriteFile(p, bytes);
    return p;
}

// Runs `fn` in a child process once `become` has made it what it is to be
// (FALSE: it could not) and waits for it: TRUE when both returned TRUE.
static bool InChild(const std::function<bool()>& become, const std::function<bool()>& fn)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The child leaves with _exit, so the parent's atexit handlers and buffered output do not run
    // a second time in it.
    if (pid == 0) {
        if (!become())
            ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other error counts as failure.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // Exit code 2 (`become` failed), 1 (`fn` failed) and a death by signal all come out as FALSE.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AsOtherUser(const std::function<bool()>& fn)
{
    return InChild(
        [] {
            const gid_t g = static_cast<gid_t>(kOtherUser);
            const uid_t u = static_cast<uid_t>(kOtherUser);
            // Supplementary groups and group ids are dropped first, while the process still has
            // root's rights; after setresuid it could no longer change them.
            return ::setgroups(0, nullptr) == 0 && ::setresgid(g, g, g) == 0 && ::setresuid(u, u, u) == 0;
        },
        fn);
}

bool UnderFileSizeLimit(std::size_t bytes, const std::function<bool()>& fn)
{
    return InChild(
        [bytes] {
            rlimit limit{};
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child.
            if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
                return false;
            // Only the soft limit is lowered; the hard limit stays as it was.
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        fn);
}

// umask returns the mask it replaces, which the destructor puts back.
UmaskScope::UmaskScope(unsigned mask) : m_old(::umask(static_cast<mode_t>(mask))) {}

UmaskScope::~UmaskScope()
{
    ::umask(static_cast<mode_t>(m_old));
}

std::string MakeFifo(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.File(name);
    // A failed mkfifo marks the test failed but still returns the path.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

bool PollFor(const std::function<bool()>& done, int limitMs)
{
    // The steady clock is used so that changes of the wall clock do not shorten or lengthen the
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        // `done` is checked before the time, so it is called at least once even when `limitMs` is
        // 0.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

FifoGuard::FifoGuard(std::string fifo)
{
    // The thread uses m_lock, m_wake and m_stop, which are declared before m_thread and so already
    // exist when it starts.
    m_thread = std::thread([this, fifo = std::move(fifo)] {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate form returns TRUE when the guard was destroyed within the 30 s, and the
        // FIFO is then never touched.
        if (m_wake.wait_for(hold, std::chrono::seconds(30), [this] { return m_stop; }))
            return;
        m_released = true;
        // A writer that comes and goes ends both a blocked open and a
        // blocked read.
        do {
            // Opening read-write and without blocking gives the FIFO both a reader and a writer
            // for a moment; this is repeated every 100 ms until the guard stops.
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        } while (!m_wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_stop; }));
    });
}

FifoGuard::~FifoGuard()
{
    {
        // m_stop is set under the lock, so the waiting thread cannot miss it between its check and
        // its wait.
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The destructor blocks until the thread has left, at most about 100 ms after the
    // notification.
    m_thread.join();
}

bool EndsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& fn)
{
    FifoGuard guard(fifo);
    fn();
    // Released is read after `fn` has returned but before the guard goes, so a call that finished
    // only after the 30 s counts as a wait.
    return !guard.Released();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Truncates an existing file; failures to open or write are not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // With the error_code form an error such as a denied search counts as "not there" instead of
    // throwing.
    return fs::exists(path, ec);
}

// "a\nb" becomes "a\r\nb"; text that already has CR LF gets a second CR ("a\r\n" becomes
// "a\r\r\n").
std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string ToLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

EnvScope::EnvScope(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars)
{
    for (const auto& [name, value] : vars) {
        // The old value is copied into its own string before setenv below can replace the one
        // getenv points to.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // ProcessEnv is reloaded so that later children see the new values; theApp's start values are
    // reread only in the destructor.
    ProcessEnv().Reload();
}

EnvScope::~EnvScope()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // The restored environment is reloaded first, so ReadStartEnvironment reads the values as they
    // were before the scope.
    ProcessEnv().Reload();
    theApp.ReadStartEnvironment();
}

namespace {

// After every test the application's hooks are dropped, so that none that a
// test pointed at its own objects outlives it (a failed ASSERT leaves the
// test before it can put them back itself).
class AppHookReset : public ::testing::EmptyTestEventListener {
    // Called after each test, whether it passed or failed.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        theApp.m_actionHooks = CActionHooks();
        theApp.m_activeDocHook = nullptr;
        theApp.m_logSink = nullptr;
        theApp.m_variableChangedHook = nullptr;
        theApp.m_selectShaderTypeHook = nullptr;
        theApp.m_setTitleHook = nullptr;
        theApp.m_extensionsChangedHook = nullptr;
        theApp.m_rebaseExportPathsHook = nullptr;
        theApp.m_readFormHook = nullptr;
        theApp.m_jobFailedHook = nullptr;
    }
};

// Runs at static initialisation, before any test; gtest takes ownership of the listener, and the
// bool only exists to run the lambda.
const bool s_appHookReset = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AppHookReset);
    return true;
}();

} // namespace

Capture::Capture(int ans) : answer(ans)
{
    // Clearing the sink in the destructor leaves no sink at all, so a Capture made before this one
    // gets no further log once this one ends.
    theApp.m_logSink = [this](const std::string& t) { log += t; };
    // SetMessageBoxHook returns the hook it replaces, which the destructor puts back.
    m_oldBox = SetMessageBoxHook([this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return answer;
    });
}

Capture::~Capture()
{
    theApp.m_logSink = nullptr;
    SetMessageBoxHook(m_oldBox);
}

void ResetApp(const std::string& installDir, const std::string& lib)
{
    // The environment is reloaded before theApp reads its start values from it.
    ProcessEnv().Reload();
    theApp.ReadStartEnvironment();
    // With an empty `installDir` the install folder and the library are left as they are.
    if (!installDir.empty()) {
        CBrApp::m_installDir = installDir;
        CBrApp::m_libName.clear();
        theApp.SetRendererLibrary(lib);
    }
}

std::string UseWorkDir(const TempDir& tmp)
{
    std::string work = tmp.File("work");
    ::mkdir(work.c_str(), 0700);
    CBrApp::m_workDir = work;
    return work;
}

std::string InstallDir()
{
    return BRINDLE_BUILD_DIR;
}

std::string Fixture(const std::string& rel)
{
    return std::string(BRINDLE_FIXTURES) + "/" + rel;
}

} // namespace brtest

namespace brtest {

std::vector<ProcStat> AllProcesses()
{
    std::vector<ProcStat> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only the all-digit entries of /proc are processes; "self" and the others are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended meanwhile gives an empty text, which has no '(' and is skipped
        // below.
        std::string text = ReadFile("/proc/" + name + "/stat");
        // The name stands in brackets and may hold any byte, brackets too.
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        ProcStat st;
        st.pid = std::atoi(name.c_str());
        st.name = text.substr(open + 1, close - open - 1);
        char state = '?';
        int ppid = 0, pgrp = 0;
        // After the closing bracket come the state, the parent pid and the process group, in that
        // order; lines without all three are skipped.
        if (std::sscanf(text.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3)
            continue;
        st.state = state;
        st.ppid = ppid;
        st.pgrp = pgrp;
        out.push_back(st);
    }
    return out;
}

long long WrittenBytes(int pid)
{
    const std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("wchar:");
    // The 6 skips "wchar:", and atoll skips the blank after it: "wchar: 4096" gives 4096.
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

std::vector<int> LiveProcessesInGroup(int group)
{
    std::vector<int> out;
    for (const ProcStat& p : AllProcesses())
        if (p.pgrp == group && p.state != 'Z' && p.state != 'X')
            out.push_back(p.pid);
    return out;
}

std::set<int> RunningJobs()
{
    // The same mutex that guards the job set is held, so the copy is of one consistent moment.
    std::lock_guard<std::mutex> g(theApp.m_jobMutex);
    return theApp.m_jobs;
}

std::vector<int> ChildGroupLeaders()
{
    std::vector<int> out;
    const int me = static_cast<int>(::getpid());
    for (const ProcStat& p : AllProcesses())
        if (p.ppid == me && p.pgrp == p.pid && p.state != 'Z')
            out.push_back(p.pid);
    return out;
}

} // namespace brtest
