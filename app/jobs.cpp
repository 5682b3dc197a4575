// Outside programs and background jobs.
//
// RunCommand starts a child from the user-interface thread and may wait for
// it. StartJob runs a command through the launcher Runvane on a worker
// thread of its own, with the child's standard output and error piped back
// and handed to the user-interface thread piece by piece (OnJobOutput).
//
// Job threads are joined when the program ends: a static registry, made
// after theApp and so destroyed before it, wakes every job thread still
// waiting for output and joins it. The threads then stop reading and leave
// their children running (each child has its own process group, and its
// pipe simply loses its reader), so quitting neither waits for a job nor
// lets a thread touch the application object after it is gone.
#include "app/brapp.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/strutil.h"
#include "platform/uithread.h"

int ProcessInfo::WaitExitCode()
{
    if (!reaped && pid > 0) {
        exitCode = WaitProcess(pid);
        reaped = true;
    }
    return exitCode;
}

bool CBrApp::RunCommand(const std::string& cmdLine, bool wait, int show, ProcessInfo* info)
{
    // The show state has no meaning for programs started on this system: a
    // program that opens windows opens them as it sees fit.
    (void)show;
    BeginWaitCursor();
    pid_t pid = -1;
    bool started;
    {
        // Children start one at a time, so each inherits the environment of
        // the moment (a job's kill file) and no half-made job pipe.
        std::lock_guard<std::mutex> g(m_jobMutex);
        started = SpawnProcess(cmdLine, SpawnOptions(), pid);
    }
    if (!started) {
        Alert("command failed: %s", cmdLine.c_str());
        EndWaitCursor();
        return false;
    }
    int code = -1;
    if (wait)
        code = WaitProcess(pid);
    EndWaitCursor();
    if (info) {
        info->pid = pid;
        info->reaped = wait;
        info->exitCode = wait ? code : -1;
    } else if (!wait) {
        ReapInBackground(pid);
    }
    return true;
}

std::string CBrApp::GetKillFileName(int jobId) const
{
    return StrFormat("%s/kill.%d", m_workDir.c_str(), jobId);
}

namespace {

// Which job thread entered each id of the job set (under the job mutex).
// A thread takes out only the id it entered itself, so a thread that ends
// after KillJobs never removes a later job that happens to carry the same
// id (ids repeat only when the counter is set back, as tests do).
std::map<int, std::uint64_t>& JobOwners()
{
    static std::map<int, std::uint64_t>* owners = new std::map<int, std::uint64_t>;
    return *owners;
}

} // namespace

void CBrApp::KillJobs()
{
    std::lock_guard<std::mutex> g(m_jobMutex);
    JobOwners().clear();
    for (int id : m_jobs) {
        // Created when missing; an existing file is left as it is.
        int fd = ::open(GetKillFileName(id).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
    }
    m_jobs.clear();
}

bool CBrApp::IsJobRunning()
{
    std::lock_guard<std::mutex> g(m_jobMutex);
    return !m_jobs.empty();
}

namespace {

// Every job thread, so that the end of the program can stop and join them.
class JobThreads {
public:
    JobThreads()
    {
        if (!MakePipe(m_wake))
            m_wake[0] = m_wake[1] = -1;
    }

    ~JobThreads()
    {
        std::map<int, std::thread> threads;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quitting = true;
            threads.swap(m_threads);
            m_finished.clear();
        }
        if (m_wake[1] >= 0) {
            char c = 'q';
            ssize_t n;
            do
                n = ::write(m_wake[1], &c, 1);
            while (n < 0 && errno == EINTR);
        }
        for (auto& [serial, t] : threads) {
            if (t.joinable())
                t.join();
        }
        // The wake pipe is left open: nothing reads it any more and the
        // process is ending.
    }

    // Starts `body` on a new thread; false when no thread could be made.
    bool Start(std::function<void()> body)
    {
        JoinFinished();
        std::lock_guard<std::mutex> g(m_lock);
        if (m_quitting)
            return false;
        int serial = ++m_serial;
        try {
            m_threads.emplace(serial, std::thread([this, serial, body = std::move(body)] {
                body();
                Finished(serial);
            }));
        } catch (...) {
            return false;
        }
        return true;
    }

    // Readable once the program is ending.
    int WakeFd() const { return m_wake[0]; }

private:
    void Finished(int serial)
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_quitting)
            m_finished.push_back(serial);
    }

    // Joins the threads that have ended (each is past its last use of us).
    void JoinFinished()
    {
        std::vector<std::thread> done;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int serial : m_finished) {
                auto it = m_threads.find(serial);
                if (it != m_threads.end()) {
                    done.push_back(std::move(it->second));
                    m_threads.erase(it);
                }
            }
            m_finished.clear();
        }
        for (std::thread& t : done) {
            if (t.joinable())
                t.join();
        }
    }

    std::mutex m_lock;
    std::map<int, std::thread> m_threads;
    std::vector<int> m_finished;
    int m_serial = 0;
    bool m_quitting = false;
    int m_wake[2] = {-1, -1};
};

JobThreads& Threads()
{
    static JobThreads threads;
    return threads;
}

// Length of the part of `s` that ends on a whole UTF-8 character: an
// incomplete sequence at the very end is held back for the next piece.
// Bytes that are not UTF-8 at all pass through unchanged.
std::size_t WholeCharsLength(const std::string& s)
{
    const std::size_t n = s.size();
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        unsigned char c = static_cast<unsigned char>(s[n - k]);
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte: look further back
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > k ? n - k : n;
    }
    return n;
}

void PostJobOutput(std::string text)
{
    if (text.empty())
        return;
    PostToUiThread([text = std::move(text)] { theApp.OnJobOutput(text); });
}

// Tells StartJob that the job is in the set of running jobs.
struct Registered {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    void Signal()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            done = true;
        }
        cv.notify_all();
    }
};

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads the child's output until every writer is gone (or the program ends)
// and posts it piece by piece.
void PumpJobOutput(int readFd)
{
    const int wakeFd = Threads().WakeFd();
    std::string held;
    char buf[32];
    for (;;) {
        pollfd fds[2] = {{readFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (wakeFd >= 0 && fds[1].revents)
            return; // the program is ending: nobody reads the output any more
        if (!fds[0].revents)
            continue;
        ssize_t n = ::read(readFd, buf, sizeof buf - 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held.append(buf, static_cast<std::size_t>(n));
        std::size_t whole = WholeCharsLength(held);
        PostJobOutput(held.substr(0, whole));
        held.erase(0, whole);
    }
    PostJobOutput(held);
}

// The worker of one job.
void JobThreadProc(std::string cmd, std::shared_ptr<Registered> registered)
{
    const std::string line = "Runvane " + cmd;
    cmd.clear();

    std::unique_lock<std::mutex> lock(theApp.m_jobMutex);
    const int id = ++CBrApp::s_jobCounter;
    const std::string killFile = theApp.GetKillFileName(id);
    ::unlink(killFile.c_str());
    ProcessEnv().Set("BRND_KILLFILE", killFile);
    theApp.m_jobs.insert(id);
    static std::uint64_t s_lastOwner = 0;
    const std::uint64_t owner = ++s_lastOwner;
    JobOwners()[id] = owner;
    registered->Signal();
    registered.reset();

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    pid_t pid = -1;
    bool started = MakePipe(in) && MakePipe(out);
    if (started) {
        SpawnOptions opts;
        opts.stdinFd = in[0];
        opts.stdoutFd = out[1];
        opts.stderrFd = out[1];
        opts.newProcessGroup = true;
        started = SpawnProcess(line, opts, pid);
    }
    // The child's input is at its end at once; the output pipe ends when
    // the child and whatever inherited its output are done.
    CloseFd(in[0]);
    CloseFd(in[1]);
    CloseFd(out[1]);
    if (!started) {
        CloseFd(out[0]);
        PostJobOutput(StrFormat("CreateProcess failed: \"%s\"", line.c_str()));
    }
    lock.unlock();

    if (started) {
        PumpJobOutput(out[0]);
        CloseFd(out[0]);
        ReapInBackground(pid);
    }

    lock.lock();
    auto it = JobOwners().find(id);
    if (it != JobOwners().end() && it->second == owner) {
        JobOwners().erase(it);
        theApp.m_jobs.erase(id);
    }
    lock.unlock();
    // A job's end wakes the user-interface thread, so a script waiting for
    // the jobs looks at them again at once.
    PostToUiThread([] {});
}

} // namespace

void CBrApp::StartJob(const std::string& cmdLine)
{
    auto registered = std::make_shared<Registered>();
    // The thread gets its own copy of the command line.
    bool ok = Threads().Start([cmd = cmdLine, registered]() mutable { JobThreadProc(std::move(cmd), registered); });
    if (!ok)
        return;
    std::unique_lock<std::mutex> g(registered->lock);
    registered->cv.wait(g, [&] { return registered->done; });
}
