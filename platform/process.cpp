#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<std::string> SplitCommandLine(const std::string& cmdLine)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = cmdLine.size();
    for (;;) {
        while (i < n && IsBlank(cmdLine[i]))
            ++i;
        if (i >= n)
            break;
        std::string word;
        bool quoted = false;
        for (; i < n; ++i) {
            char c = cmdLine[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && IsBlank(c))
                break;
            else
                word += c;
        }
        words.push_back(std::move(word));
    }
    return words;
}

static bool IsRunnableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& word)
{
    if (word.empty())
        return std::string();
    if (word.find('/') != std::string::npos)
        return word;
    std::string own = GetExeDir() + "/" + word;
    if (IsRunnableFile(own))
        return own;
    std::string path = ProcessEnv().Get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry means the current directory.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + word;
        if (IsRunnableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return std::string();
}

namespace {

// Frees the spawn attribute and file-action records however we leave.
struct SpawnRecords {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    bool haveActions = false;
    bool haveAttr = false;
    ~SpawnRecords()
    {
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
        if (haveAttr)
            posix_spawnattr_destroy(&attr);
    }
};

} // namespace

bool SpawnWords(const std::vector<std::string>& words, const SpawnOptions& opts, pid_t& pid, std::string* error)
{
    pid = -1;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (words.empty())
        return fail("empty command line");
    std::string program = FindProgram(words[0]);
    if (program.empty())
        return fail(words[0] + ": program not found (" + std::strerror(ENOENT) + ")");

    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings = ProcessEnv().Block();
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (const std::string& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    SpawnRecords rec;
    if (posix_spawn_file_actions_init(&rec.actions) != 0)
        return fail("out of memory");
    rec.haveActions = true;
    if (posix_spawnattr_init(&rec.attr) != 0)
        return fail("out of memory");
    rec.haveAttr = true;

    // dup2 onto the standard handles clears close-on-exec on the copies.
    const int fds[3] = {opts.stdinFd, opts.stdoutFd, opts.stderrFd};
    for (int target = 0; target < 3; ++target) {
        if (fds[target] < 0)
            continue;
        if (fds[target] == target) {
            // Same number: dup2 would be a no-op and keep close-on-exec.
            int flags = ::fcntl(target, F_GETFD);
            if (flags >= 0)
                ::fcntl(target, F_SETFD, flags & ~FD_CLOEXEC);
            continue;
        }
        posix_spawn_file_actions_adddup2(&rec.actions, fds[target], target);
    }

    // Beyond close-on-exec on our own descriptors: the child keeps only its
    // three standard handles, whatever else the process holds open (a
    // library's descriptor without close-on-exec, a pipe of another job).
    posix_spawn_file_actions_addclosefrom_np(&rec.actions, 3);

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&rec.attr, &none);
    // Children start with the default actions of the signals this process
    // ignores or catches (a broken pipe or the file-size limit ends a
    // child that does not ask otherwise, as it would started on its own).
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&rec.attr, &defaults);
    if (opts.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&rec.attr, 0);
    }
    posix_spawnattr_setflags(&rec.attr, flags);

    pid_t child = -1;
    int rc = posix_spawn(&child, program.c_str(), &rec.actions, &rec.attr, argv.data(), envp.data());
    if (rc != 0)
        return fail(program + ": " + std::strerror(rc));
    pid = child;
    return true;
}

bool SpawnProcess(const std::string& cmdLine, const SpawnOptions& opts, pid_t& pid, std::string* error)
{
    return SpawnWords(SplitCommandLine(cmdLine), opts, pid, error);
}

int ExitCodeFromStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int WaitProcess(pid_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            return ExitCodeFromStatus(status);
        if (r < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

bool TryWaitProcess(pid_t pid, int& exitCode)
{
    ProcessEnd end;
    if (!TryWaitProcessEnd(pid, end))
        return false;
    exitCode = end.exitCode;
    return true;
}

bool TryWaitProcessEnd(pid_t pid, ProcessEnd& end)
{
    if (pid <= 0)
        return false;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            end.exitCode = ExitCodeFromStatus(status);
            end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

int OpenProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    if (pid > 0) {
        // A process descriptor is always close-on-exec.
        long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0)
            return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

void ReapInBackground(pid_t pid)
{
    if (pid <= 0)
        return;
    int code = 0;
    if (TryWaitProcess(pid, code))
        return;
    // The waiter touches nothing but the child, so it may outlive every
    // other object of the program.
    try {
        std::thread([pid] { WaitProcess(pid); }).detach();
    } catch (...) {
        // No thread to spare: the child stays a zombie until we exit.
    }
}

bool MakePipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC) == 0;
}
