// Outside programs and background jobs.
//
// RunCommand starts a child from the user-interface thread and may wait for
// it. StartJob runs a command through the launcher Runvane on a worker
// thread of its own, with the child's standard output and error piped back
// and handed to the user-interface thread piece by piece (OnJobOutput).
//
// A job counts as running until its output pipe closes and its tool has
// ended; a tool ended by a signal that the program did not send is named in
// the Log, which is brought up (OnJobEndedBySignal). Stop Render
// (KillJobs) creates the kill files the tools watch for; a job still running
// 2 s later is ended through its process group (SIGTERM, SIGKILL a second
// later), and a job whose pipe is still held a second after that (by a
// process that left the group) is given up. EndJobs does the same for every
// job before the program ends and waits for them, so no job outlives the
// program or its work directory.
//
// Job threads are joined when the program ends: a static registry, made
// after theApp and so destroyed before it, wakes every job thread still
// waiting for output and joins it.
#include "app/brapp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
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
    std::string why;
    {
        // Children start one at a time, so each inherits the environment of
        // the moment (a job's kill file) and no half-made job pipe.
        std::lock_guard<std::mutex> g(m_jobMutex);
        started = SpawnProcess(cmdLine, SpawnOptions(), pid, &why);
    }
    if (!started) {
        Alert("command failed: %s", cmdLine.c_str());
        // The alert keeps its words; the system's reason goes to the Log.
        LogLine("%s", why.c_str());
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

using Clock = std::chrono::steady_clock;

// How long a job may go on after its kill file before its process group is
// sent SIGTERM, then SIGKILL, and then given up.
constexpr auto kGraceTerm = std::chrono::milliseconds(2000);
constexpr auto kGraceKill = std::chrono::milliseconds(3000);
constexpr auto kGraceGiveUp = std::chrono::milliseconds(4000);

// What the job set knows of one running job (under the job mutex), keyed by
// the serial of the thread that runs it: a thread only ever looks at and
// takes out its own record, even when a test sets the id counter back.
struct JobRecord {
    int id = 0;
    pid_t group = -1;   // the child's process group (the child leads it)
    int wakeFd = -1;    // tells the thread that its kill file was made
    bool stopAsked = false;
    Clock::time_point stopAskedAt;
    bool termSent = false;
    bool killSent = false;
};

std::map<std::uint64_t, JobRecord>& JobRecords()
{
    static auto* records = new std::map<std::uint64_t, JobRecord>;
    return *records;
}

// Signalled (with the job mutex) whenever a job leaves the set.
std::condition_variable& JobEnded()
{
    static auto* cv = new std::condition_variable;
    return *cv;
}

void Wake(int fd)
{
    if (fd < 0)
        return;
    std::uint64_t one = 1;
    ssize_t n;
    do
        n = ::write(fd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

} // namespace

void CBrApp::KillJobs()
{
    std::lock_guard<std::mutex> g(m_jobMutex);
    const Clock::time_point now = Clock::now();
    for (auto& [serial, rec] : JobRecords()) {
        if (!m_jobs.count(rec.id))
            continue;
        // Created when missing (never through a link); an existing file is
        // left as it is.
        if (!m_workDir.empty()) {
            int fd = ::open(GetKillFileName(rec.id).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        if (!rec.stopAsked) {
            rec.stopAsked = true;
            rec.stopAskedAt = now;
        }
        Wake(rec.wakeFd);
    }
}

bool CBrApp::IsJobRunning()
{
    std::lock_guard<std::mutex> g(m_jobMutex);
    return !m_jobs.empty();
}

void CBrApp::EndJobs()
{
    KillJobs();
    // Each job's thread ends its job on the way (see above); wait for them
    // all, with a margin beyond the last step.
    std::unique_lock<std::mutex> lock(m_jobMutex);
    JobEnded().wait_for(lock, kGraceGiveUp + std::chrono::milliseconds(1000), [this] {
        for (const auto& [serial, rec] : JobRecords())
            if (m_jobs.count(rec.id))
                return false;
        return true;
    });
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

// Tells StartJob that the job is in the set of running jobs and whether its
// launcher started.
struct Registered {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    bool started = false;
    void Signal(bool launched)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            done = true;
            started = launched;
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

// Ends the job's process group once it has outlived its kill file long
// enough; says how long the thread may wait before the next step (-1: no
// limit), or 0 when the job is to be given up.
int EscalateStop(std::uint64_t serial)
{
    std::lock_guard<std::mutex> g(theApp.m_jobMutex);
    auto it = JobRecords().find(serial);
    if (it == JobRecords().end() || !it->second.stopAsked)
        return -1;
    JobRecord& rec = it->second;
    const auto since = Clock::now() - rec.stopAskedAt;
    auto until = [&](Clock::duration step) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(step - since).count();
        return static_cast<int>(ms < 1 ? 1 : ms);
    };
    if (since >= kGraceGiveUp)
        return 0;
    if (since >= kGraceKill) {
        if (!rec.killSent && rec.group > 0)
            ::kill(-rec.group, SIGKILL);
        rec.killSent = true;
        return until(kGraceGiveUp);
    }
    if (since >= kGraceTerm) {
        if (!rec.termSent && rec.group > 0 && ::kill(-rec.group, SIGTERM) == 0) {
            const int id = rec.id;
            PostToUiThread([id] { theApp.LogLine("job %d did not stop; ended", id); });
        }
        rec.termSent = true;
        return until(kGraceKill);
    }
    return until(kGraceTerm);
}

// How the wait for a job ended.
enum class JobEnd {
    ToolEnded,      // its output closed and its tool ended (reaped)
    GivenUp,        // something outside the job's group still holds its output
    ProgramEnding,  // nobody reads the output any more
};

// Reads the child's output until every writer is gone and posts it piece by
// piece, then waits for the child itself to end; `end` says how it did.
JobEnd PumpJobOutput(int readFd, int wakeJobFd, std::uint64_t serial, pid_t pid, ProcessEnd& end)
{
    const int wakeFd = Threads().WakeFd();
    std::string held;
    char buf[32];
    bool outputOpen = true;
    int childFd = -1;      // readable once the child has ended
    bool childFdTried = false;
    JobEnd result = JobEnd::GivenUp;
    for (;;) {
        if (!outputOpen) {
            if (TryWaitProcessEnd(pid, end)) {
                result = JobEnd::ToolEnded;
                break;
            }
            if (!childFdTried) {
                childFd = OpenProcessFd(pid);
                childFdTried = true;
            }
        }
        int timeout = EscalateStop(serial);
        if (timeout == 0)
            break; // whatever still holds the pipe is not ours any more
        // Without a descriptor for the child's end, look again shortly.
        if (!outputOpen && childFd < 0 && (timeout < 0 || timeout > 20))
            timeout = 20;
        pollfd fds[3] = {{outputOpen ? readFd : childFd, POLLIN, 0}, {wakeJobFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(fds, wakeFd >= 0 ? 3 : 2, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (wakeFd >= 0 && fds[2].revents) {
            CloseFd(childFd);
            return JobEnd::ProgramEnding; // nobody reads the output any more
        }
        if (fds[1].revents) {
            std::uint64_t count;
            while (::read(wakeJobFd, &count, sizeof count) > 0) {
            }
        }
        if (!outputOpen || !fds[0].revents)
            continue;
        ssize_t n = ::read(readFd, buf, sizeof buf - 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            outputOpen = false;
            continue;
        }
        held.append(buf, static_cast<std::size_t>(n));
        std::size_t whole = WholeCharsLength(held);
        PostJobOutput(held.substr(0, whole));
        held.erase(0, whole);
    }
    CloseFd(childFd);
    PostJobOutput(held);
    return result;
}

// The worker of one job.
void JobThreadProc(std::string cmd, std::shared_ptr<Registered> registered)
{
    const std::string line = CBrApp::s_jobLauncher + " " + cmd;
    // The launcher runs the tool in its own place, so the child is the tool.
    const std::vector<std::string> words = SplitCommandLine(cmd);
    const std::string tool = words.empty() ? cmd : words.front();
    cmd.clear();

    std::unique_lock<std::mutex> lock(theApp.m_jobMutex);
    const int id = ++CBrApp::s_jobCounter;
    const std::string killFile = theApp.GetKillFileName(id);
    ::unlink(killFile.c_str());
    ProcessEnv().Set("BRND_KILLFILE", killFile);
    theApp.m_jobs.insert(id);
    static std::uint64_t s_lastSerial = 0;
    const std::uint64_t serial = ++s_lastSerial;
    const int wakeJobFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    JobRecord& rec = JobRecords()[serial];
    rec.id = id;
    rec.wakeFd = wakeJobFd;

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
    if (started)
        JobRecords()[serial].group = pid;
    // The child's input is at its end at once; the output pipe ends when
    // the child and whatever inherited its output are done.
    CloseFd(in[0]);
    CloseFd(in[1]);
    CloseFd(out[1]);
    if (!started) {
        CloseFd(out[0]);
        PostJobOutput(StrFormat("CreateProcess failed: \"%s\"", line.c_str()));
    }
    registered->Signal(started);
    registered.reset();
    lock.unlock();

    if (started) {
        ProcessEnd end;
        const JobEnd how = PumpJobOutput(out[0], wakeJobFd, serial, pid, end);
        CloseFd(out[0]);
        bool forced, stopAsked;
        {
            std::lock_guard<std::mutex> g(theApp.m_jobMutex);
            forced = JobRecords()[serial].termSent;
            stopAsked = JobRecords()[serial].stopAsked;
        }
        if (how == JobEnd::ToolEnded) {
            // A tool ended by a signal we did not send (a crash, or a kill
            // from outside) would otherwise pass for a finished job. A job
            // that was asked to stop ends as it may.
            if (end.signal && !stopAsked) {
                const int sig = end.signal;
                PostToUiThread([tool, sig] { theApp.OnJobEndedBySignal(tool, sig); });
            }
        } else if (forced) {
            // A child that was sent its signals is at its end: reap it now,
            // so that nothing of the job is left once it is out of the set.
            ::kill(pid, SIGKILL);
            WaitProcess(pid);
        } else {
            ReapInBackground(pid);
        }
    }

    lock.lock();
    JobRecords().erase(serial);
    bool idElsewhere = false;
    for (const auto& [other, r] : JobRecords())
        idElsewhere = idElsewhere || r.id == id;
    if (!idElsewhere)
        theApp.m_jobs.erase(id);
    int fd = wakeJobFd;
    CloseFd(fd);
    lock.unlock();
    JobEnded().notify_all();
    // A job's end wakes the user-interface thread, so the update rules and a
    // script waiting for the jobs look at them again at once.
    PostToUiThread([] {});
}

} // namespace

std::string CBrApp::s_jobLauncher = "Runvane";

bool CBrApp::StartJob(const std::string& cmdLine)
{
    // A job's kill file lives in the work directory.
    if (!CheckWorkDir())
        return false;
    auto registered = std::make_shared<Registered>();
    // The thread gets its own copy of the command line.
    bool ok = Threads().Start([cmd = cmdLine, registered]() mutable { JobThreadProc(std::move(cmd), registered); });
    if (!ok) {
        // No thread to run it on (or the program is ending): the job never
        // started, as when its launcher cannot be started.
        LogText(StrFormat("CreateProcess failed: \"%s %s\"", s_jobLauncher.c_str(), cmdLine.c_str()));
        return false;
    }
    std::unique_lock<std::mutex> g(registered->lock);
    registered->cv.wait(g, [&] { return registered->done; });
    return registered->started;
}
