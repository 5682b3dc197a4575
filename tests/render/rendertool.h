// The render tool bin/shotcall run as a child process, as the program runs
// it, for the render tool's tests: its exit code, output, the signal that
// ended it and its peak memory.
#pragma once

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dudilang.h"
#include "dudiscene.h"
#include "dudisgi.h"
#include "tests/support/testutil.h"

namespace rendertest {

inline const std::string kTool = std::string(BRINDLE_BUILD_DIR) + "/dudi/bin/shotcall";

// The tool started in the background with its output (standard output and
// standard error) in a file, or in the write end of a pipe; with
// addressLimit, its address space is limited to that many bytes, with
// stackLimit, the stack it is started with.
class Tool {
public:
    Tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const std::string& out,
         long addressLimit = 0, long stackLimit = 0)
        : Tool(args, env,
               [&out] {
                   std::FILE* f = std::freopen(out.c_str(), "w", stdout);
                   return f && ::dup2(::fileno(stdout), 2) >= 0;
               },
               addressLimit, stackLimit)
    {
    }
    Tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int outFd)
        : Tool(args, env, [outFd] { return ::dup2(outFd, 1) >= 0 && ::dup2(outFd, 2) >= 0; })
    {
    }
    Tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
         const std::function<bool()>& redirect, long addressLimit = 0, long stackLimit = 0)
    {
        // The child's peak counts what this process holds when it forks:
        // memory freed by earlier tests is given back first.
        ::malloc_trim(0);
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto [resource, limit] : {std::pair{RLIMIT_AS, addressLimit}, std::pair{RLIMIT_STACK, stackLimit}}) {
                const struct rlimit lim = {rlim_t(limit), rlim_t(limit)};
                if (limit > 0 && ::setrlimit(resource, &lim) != 0)
                    ::_exit(125);
            }
            ::setenv("BRND_DIR", BRINDLE_BUILD_DIR, 1);
            ::setenv("BRND_QUIET", "1", 1);
            for (const char* name : {"BRND_KILLFILE", "DUDI_THREADS", "BRND_WORKDIR", "BRND_RENOPTS"})
                ::unsetenv(name);
            for (const auto& [k, v] : env)
                ::setenv(k.c_str(), v.c_str(), 1);
            if (!redirect())
                ::_exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kTool.c_str()));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kTool.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Tool()
    {
        if (m_pid > 0 && m_code < 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ended()
    {
        if (m_code >= 0)
            return true;
        int st = 0;
        struct rusage ru {};
        if (::wait4(m_pid, &st, WNOHANG, &ru) == m_pid) {
            m_code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            m_signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
            m_peakKb = ru.ru_maxrss;
            return true;
        }
        return false;
    }
    // The signal that ended it (0: it exited) and its largest resident size
    // (at least what this process held when it was started).
    int Signal() const { return m_signal; }
    long PeakKb() const { return m_peakKb; }
    // While it runs: its own largest resident size since it was started
    // (-1 when it cannot be read).
    long HighWaterKb() const
    {
        const std::string status = brtest::ReadFile("/proc/" + std::to_string(m_pid) + "/status");
        const size_t at = status.find("\nVmHWM:");
        return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 7, nullptr, 10);
    }
    // The exit code, waiting up to the bound; -1 when it did not end. The
    // bound only catches a tool that hangs: a run under the address
    // sanitizer, several times slower, on a busy machine gets longer.
    int Wait(int seconds = brtest::kAddressSanitizer ? 360 : 120)
    {
        brtest::PollFor([this] { return Ended(); }, seconds * 1000);
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_code = -1;
    int m_signal = 0;
    long m_peakKb = 0;
};

struct ToolRun {
    int code;
    std::string out;
    int signal = 0;
    long peakKb = 0;
};

inline ToolRun RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const brtest::TempDir& dir, long addressLimit = 0, long stackLimit = 0)
{
    const std::string out = dir.File("tool.out");
    Tool t(args, env, out, addressLimit, stackLimit);
    const int code = t.Wait();
    return {code, brtest::ReadFile(out), t.Signal(), t.PeakKb()};
}

// What the tool may take at most for any shader at the default picture size.
constexpr long kMemoryBoundKb = 1024L * 1024;

// Expects the tool to have ended by itself with exit code 1 and the message,
// below the memory bound.
inline void ExpectRefused(const ToolRun& r, const std::string& message, const std::string& what)
{
    EXPECT_EQ(r.signal, 0) << what << ": ended by signal " << r.signal;
    EXPECT_EQ(r.code, 1) << what << "\n" << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find(message), std::string::npos) << what << "\n" << r.out.substr(0, 2000);
    EXPECT_LT(r.peakKb, kMemoryBoundKb) << what;
    std::printf("%s: peak %ld MB\n", what.c_str(), r.peakKb / 1024);
}

inline std::string Repeat(const std::string& s, size_t n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

// Reads and renders a source in this process, as the tool would, on the
// plane, 8 x 8 pixels, one sample, with the threads given: empty with the
// picture, or the fault ("error: line N: ..." when the source is refused,
// "fault: line N: ..." when shading fails).
inline std::string RenderHere(const std::string& src, int threads, dudi::Image& img)
{
    std::string err;
    int line = 0;
    auto prog = dudi::ReadProgram(src, err, line);
    if (!prog)
        return "error: line " + std::to_string(line) + ": " + err;
    dudi::SceneOptions o;
    o.width = o.height = 8;
    o.samples = 1;
    o.object = "plane";
    o.threads = threads;
    o.textureBase = BRINDLE_BUILD_DIR;
    dudi::SceneFault fault;
    bool ok = false;
    dudi::StackThread render([&] { ok = dudi::RenderScene(*prog, o, img, [](int) {}, fault); });
    if (!render.Running())
        return "error: no thread for the render";
    render.Join();
    if (!ok)
        return "fault: line " + std::to_string(fault.line) + ": " + fault.message;
    return "";
}

}  // namespace rendertest
