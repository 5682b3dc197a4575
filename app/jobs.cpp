// Outside programs and background jobs.
//
// RunCommand starts a child from the user-interface thread and may wait for
// it. StartJob runs a command through the launcher Runvane on a worker
// thread of its own, with the child's standard output and error piped back
// and handed to the user-interface thread (OnJobOutput). The output is read
// in pieces of at most kJobOutputPiece bytes, each ending at its first zero
// byte, and reaches the Log through the output queue (app/joboutput.h),
// which holds a job's reader back while the Log is behind, so a tool that
// writes without end is held back by its pipe.
//
// A job counts as running until its output pipe closes and its tool has
// ended; a tool ended by a signal that the program did not send is named in
// the Log, which is brought up (OnJobEndedBySignal). Stop Render
// (KillJobs) creates the kill files the tools watch for; a job still running
// 2 s later is ended through its process group (SIGTERM, SIGKILL a second
// later), and a job whose pipe is still held a second after that (by a
// process that left the group) is given up. EndJobs does the same for every
// job before the program ends, on shorter steps, and waits for them, so no
// job outlives the program or its work directory.
//
// A job whose output cannot be kept (no memory for it) is stopped as Stop
// Render stops it, and the Log says so; what its thread needs for that is
// made before its tool starts. Whatever else a job's thread does runs under
// one guard at its entry (JobThreadProc): anything thrown there stops that
// job alone in the same way, so no job thread ends the program. Output that
// was kept is never lost for a call that could not be posted: it waits for
// the next one, tried again until the job is stopped or the program ends.
//
// Job threads run under the thread registry (app/jobthreads.h), which wakes
// and joins those still running when the program ends.
#include "app/brapp.h"
#include "app/joboutput.h"
#include "app/jobthreads.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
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

// A job's output travels in pieces of at most this many bytes.
constexpr std::size_t kJobOutputPiece = 31;

// How long a job's thread waits at most before it looks again at what it
// has no descriptor to wait on (its own wake-up, a child's end).
constexpr int kLookAgainMs = 20;

// `waitMs` (-1: no limit) cut to the look-again time.
int WithinLookAgain(int waitMs)
{
    return waitMs < 0 || waitMs > kLookAgainMs ? kLookAgainMs : waitMs;
}

// How long a job may go on after its kill file before its process group is
// sent SIGTERM, then SIGKILL, and then given up; when the program ends, the
// shorter steps, so that it ends within two seconds whatever its jobs do.
struct StopSteps {
    Clock::duration term, kill, giveUp;
};
constexpr StopSteps kStopSteps{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000),
                               std::chrono::milliseconds(4000)};
constexpr StopSteps kEndSteps{std::chrono::milliseconds(1000), std::chrono::milliseconds(1400),
                              std::chrono::milliseconds(1700)};

// What the job set knows of one running job (under the job mutex), keyed by
// the serial of the thread that runs it: a thread only ever looks at and
// takes out its own record, even when a test sets the id counter back.
struct JobRecord {
    int id = 0;
    pid_t group = -1;   // the child's process group (the child leads it)
    int wakeFd = -1;    // tells the thread that its kill file was made
    bool stopAsked = false;
    // The program is ending: nobody shows the job's output any more.
    bool programEnding = false;
    Clock::time_point termAt, killAt, giveUpAt;
    bool termSent = false;
    bool killSent = false;

    // Plans the steps from `now`, keeping any that come sooner.
    void PlanStop(Clock::time_point now, const StopSteps& steps)
    {
        if (!stopAsked) {
            stopAsked = true;
            termAt = killAt = giveUpAt = Clock::time_point::max();
        }
        termAt = std::min(termAt, now + steps.term);
        killAt = std::min(killAt, now + steps.kill);
        giveUpAt = std::min(giveUpAt, now + steps.giveUp);
    }
};

// Creates a job's kill file when missing (never through a link); an
// existing file is left as it is.
void MakeKillFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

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

} // namespace

void CBrApp::KillJobs()
{
    std::lock_guard<std::mutex> g(m_jobMutex);
    const Clock::time_point now = Clock::now();
    for (auto& [serial, rec] : JobRecords()) {
        if (!m_jobs.count(rec.id))
            continue;
        if (!m_workDir.empty())
            MakeKillFile(GetKillFileName(rec.id));
        if (!rec.stopAsked)
            rec.PlanStop(now, kStopSteps);
        WakeJobThread(rec.wakeFd);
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
    std::unique_lock<std::mutex> lock(m_jobMutex);
    const Clock::time_point now = Clock::now();
    for (auto& [serial, rec] : JobRecords()) {
        if (!m_jobs.count(rec.id))
            continue;
        rec.PlanStop(now, kEndSteps);
        rec.programEnding = true;
        WakeJobThread(rec.wakeFd);
    }
    // Each job's thread ends its job on the way (see above); wait for them
    // all, with a margin beyond the last step.
    JobEnded().wait_for(lock, kEndSteps.giveUp + std::chrono::milliseconds(1000), [this] {
        for (const auto& [serial, rec] : JobRecords())
            if (m_jobs.count(rec.id))
                return false;
        return true;
    });
}

namespace {

// Length of the part of `s` that ends on a whole UTF-8 character: an
// incomplete sequence at the very end is held back for the next piece.
// Bytes that are not UTF-8 at all pass through unchanged.
std::size_t WholeCharsLength(std::string_view s)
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

// What a job's thread is given: the launcher line's two halves, the name of
// the tool (shared, so that a call naming it is made without copying it)
// and the note to StartJob.
struct JobStart {
    std::string launcher;
    std::string command;
    std::shared_ptr<const std::string> tool;
    std::shared_ptr<Registered> registered;
};

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Both ends of a pipe, closed unless taken.
struct PipeEnds {
    int fd[2] = {-1, -1};
    PipeEnds() = default;
    PipeEnds(const PipeEnds&) = delete;
    PipeEnds& operator=(const PipeEnds&) = delete;
    ~PipeEnds()
    {
        CloseFd(fd[0]);
        CloseFd(fd[1]);
    }
};

// Hands `call` to the user-interface thread from a job's thread; false when
// there was no memory for it (`call` is left as it was, to be tried again).
// The call itself gives up what it cannot get the memory for: nothing a job
// posts can end the program.
template <class Call>
bool PostFromJob(const Call& call)
{
    try {
        PostToUiThread([call] {
            try {
                call();
            } catch (const std::bad_alloc&) {
            }
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What one wait of a job's thread saw.
enum class JobWait {
    Ready,          // the descriptor waited on is readable
    Again,          // woken, or the time is up: look again
    ProgramEnding,  // nobody reads the output any more
    Failed,
};

// Waits up to `waitMs` (-1: no limit) for `fd` (-1: none) or a wake-up.
JobWait WaitOnJob(int fd, int wakeJobFd, int waitMs)
{
    const int wakeFd = JobThreadRegistry().WakeFd();
    // Without a wake-up of its own the job looks again now and then.
    if (wakeJobFd < 0)
        waitMs = WithinLookAgain(waitMs);
    // Negative descriptors are left out by poll.
    pollfd fds[3] = {{fd, POLLIN, 0}, {wakeJobFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 3, waitMs) < 0)
        return errno == EINTR ? JobWait::Again : JobWait::Failed;
    if (fds[2].revents)
        return JobWait::ProgramEnding;
    if (fds[1].revents) {
        std::uint64_t count;
        while (::read(wakeJobFd, &count, sizeof count) > 0) {
        }
    }
    return fd >= 0 && fds[0].revents ? JobWait::Ready : JobWait::Again;
}

// Tries `attempt` until it succeeds, looking again now and then while the
// memory it needs is short; true when it succeeded. Gives up once the
// program ends, and at the stop limit: the end of the stop asked for the
// job `serial` (Stop Render, or output that could not be kept), else
// kStopSteps.giveUp after the first try. So a job whose tool has ended
// leaves the set within the limits of a stop, whatever cannot be posted.
template <class Attempt>
bool KeepTrying(std::uint64_t serial, int wakeJobFd, Attempt attempt)
{
    Clock::time_point until = Clock::now() + kStopSteps.giveUp;
    while (!attempt()) {
        {
            std::lock_guard<std::mutex> g(theApp.m_jobMutex);
            auto it = JobRecords().find(serial);
            if (it != JobRecords().end()) {
                if (it->second.programEnding)
                    return false;
                if (it->second.stopAsked)
                    until = std::min(until, it->second.giveUpAt);
            }
        }
        if (Clock::now() >= until || WaitOnJob(-1, wakeJobFd, kLookAgainMs) == JobWait::ProgramEnding)
            return false;
    }
    return true;
}

// Where a stopped job stands: how long its thread may wait before the next
// step (-1: no limit; 0: the job is to be given up), and whether the
// program is ending.
struct StopState {
    int waitMs = -1;
    bool programEnding = false;
};

// Ends the job's process group once it has outlived its kill file long
// enough.
StopState EscalateStop(std::uint64_t serial)
{
    std::lock_guard<std::mutex> g(theApp.m_jobMutex);
    auto it = JobRecords().find(serial);
    if (it == JobRecords().end() || !it->second.stopAsked)
        return {};
    JobRecord& rec = it->second;
    const Clock::time_point now = Clock::now();
    auto until = [&](Clock::time_point step) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(step - now).count();
        return StopState{static_cast<int>(ms < 1 ? 1 : ms), rec.programEnding};
    };
    if (now >= rec.giveUpAt)
        return {0, rec.programEnding};
    if (now >= rec.killAt) {
        if (!rec.killSent && rec.group > 0)
            ::kill(-rec.group, SIGKILL);
        rec.killSent = true;
        return until(rec.giveUpAt);
    }
    if (now >= rec.termAt) {
        if (!rec.termSent && rec.group > 0 && ::kill(-rec.group, SIGTERM) == 0) {
            const int id = rec.id;
            PostFromJob([id] { theApp.LogLine("job %d did not stop; ended", id); });
        }
        rec.termSent = true;
        return until(rec.killAt);
    }
    return until(rec.termAt);
}

// How a job ended.
enum class JobEnd {
    OutputClosed,   // every writer of its output is gone
    ToolEnded,      // its output closed and its tool ended (reaped)
    GivenUp,        // something outside the job's group still holds its output
    ProgramEnding,  // nobody reads the output any more
};

// One read of a job's output at most.
constexpr std::size_t kJobOutputRead = kJobOutputPiece * 128;

// Cuts what one read gave into the pieces a job's output travels in (at
// most kJobOutputPiece bytes, each ending at its first zero byte) and adds
// them to `text`.
void AddPieces(const char* bytes, std::size_t n, std::string& text)
{
    for (std::size_t at = 0; at < n; at += kJobOutputPiece) {
        const std::size_t len = std::min(kJobOutputPiece, n - at);
        const void* zero = std::memchr(bytes + at, '\0', len);
        text.append(bytes + at, zero ? static_cast<const char*>(zero) - (bytes + at) : len);
    }
}

// A job as its thread starts it: in the set of running jobs, its child
// started (or not), the pipe end it reads, and what its thread needs once
// memory runs short, made beforehand.
struct LaunchedJob {
    int id = 0;
    std::uint64_t serial = 0;
    int wakeFd = -1;
    pid_t pid = -1;
    // The child has been reaped, or handed to what reaps it.
    bool reaped = false;
    int readFd = -1;
    bool started = false;
    // Room in the output queue for the reader to wait.
    bool reader = false;
    std::string killFile;
    // The line the Log shows when the job's output could not be kept.
    std::list<std::string> lostNotice;
    // One read and the start of a character a read cut.
    std::string held;
};

// The job's output could not be kept: it is stopped as Stop Render stops
// it, and the Log is told.
void StopForLostOutput(LaunchedJob& job)
{
    JobOutput().AddNotice(job.lostNotice);
    std::lock_guard<std::mutex> g(theApp.m_jobMutex);
    auto it = JobRecords().find(job.serial);
    if (it == JobRecords().end())
        return;
    if (!job.killFile.empty())
        MakeKillFile(job.killFile);
    if (!it->second.stopAsked)
        it->second.PlanStop(Clock::now(), kStopSteps);
}

// Reads the child's output until every writer is gone and hands it to the
// Log, waiting while the Log is behind. Output that cannot be kept (or all
// of it, without `keep`) stops the job; what it writes from then on is read
// and dropped. Output that was kept waits for a delivery that can be
// posted, and the job goes on.
JobEnd PumpJobOutput(LaunchedJob& job, bool keep)
{
    std::string& held = job.held; // its room was made at the start
    char buf[kJobOutputRead];
    JobEnd result = JobEnd::OutputClosed;
    bool told = keep; // whether what waits in the queue is on its way
    for (;;) {
        if (!told)
            told = JobOutput().Flush();
        const StopState stop = EscalateStop(job.serial);
        if (stop.waitMs == 0) {
            result = JobEnd::GivenUp; // whatever still holds the pipe is not ours any more
            break;
        }
        // Once the program ends nobody shows the output: it is read on (and
        // what does not fit dropped), so that the tool is never held up.
        const bool holdBack = keep && !stop.programEnding && JobOutput().MustWait(job.wakeFd);
        // Until a delivery is posted, nothing wakes a reader that waits.
        const int waitMs = told ? stop.waitMs : WithinLookAgain(stop.waitMs);
        const JobWait wait = WaitOnJob(holdBack ? -1 : job.readFd, job.wakeFd, waitMs);
        if (wait == JobWait::ProgramEnding)
            return JobEnd::ProgramEnding;
        if (wait == JobWait::Failed) {
            result = JobEnd::GivenUp;
            break;
        }
        if (wait != JobWait::Ready)
            continue;
        ssize_t n = ::read(job.readFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!keep)
            continue;
        AddPieces(buf, static_cast<std::size_t>(n), held);
        const std::size_t whole = WholeCharsLength(held);
        const JobOutputAdded added = JobOutput().Add(std::string_view(held).substr(0, whole), stop.programEnding);
        if (added == JobOutputAdded::NotKept) {
            keep = told = false;
            held.clear();
            StopForLostOutput(job);
            continue;
        }
        told = added == JobOutputAdded::Sent;
        held.erase(0, whole);
    }
    if (keep && JobOutput().Add(held) == JobOutputAdded::NotKept)
        StopForLostOutput(job);
    return result;
}

// Reaps the job's child once its output has closed, and says how the job
// ended: its tool ended (`end` says how), or it was given up, or the
// program is ending.
JobEnd ReapJobChild(pid_t pid, int wakeJobFd, std::uint64_t serial, ProcessEnd& end)
{
    int childFd = -1; // readable once the child has ended
    bool childFdTried = false;
    JobEnd result = JobEnd::GivenUp;
    for (;;) {
        if (TryWaitProcessEnd(pid, end)) {
            result = JobEnd::ToolEnded;
            break;
        }
        if (!childFdTried) {
            childFd = OpenProcessFd(pid);
            childFdTried = true;
        }
        int waitMs = EscalateStop(serial).waitMs;
        if (waitMs == 0)
            break;
        // Without a descriptor for the child's end, look again shortly.
        if (childFd < 0)
            waitMs = WithinLookAgain(waitMs);
        const JobWait wait = WaitOnJob(childFd, wakeJobFd, waitMs);
        if (wait == JobWait::ProgramEnding) {
            result = JobEnd::ProgramEnding;
            break;
        }
        if (wait == JobWait::Failed)
            break;
    }
    CloseFd(childFd);
    return result;
}

// Once the job's output is over (as `how` says): its child reaped, and a
// tool ended by a signal that the program did not send named (`tool`).
void SettleJob(LaunchedJob& job, JobEnd how, const std::shared_ptr<const std::string>& tool)
{
    CloseFd(job.readFd);
    ProcessEnd end;
    if (how == JobEnd::OutputClosed)
        how = ReapJobChild(job.pid, job.wakeFd, job.serial, end);
    bool forced = false, stopAsked = false;
    {
        std::lock_guard<std::mutex> g(theApp.m_jobMutex);
        auto it = JobRecords().find(job.serial);
        if (it != JobRecords().end()) {
            forced = it->second.termSent;
            stopAsked = it->second.stopAsked;
        }
    }
    if (how != JobEnd::ToolEnded) {
        if (forced) {
            // A child that was sent its signals is at its end: reap it now,
            // so that nothing of the job is left once it is out of the set.
            ::kill(job.pid, SIGKILL);
            WaitProcess(job.pid);
        } else {
            ReapInBackground(job.pid);
        }
    }
    job.reaped = true;
    // A tool ended by a signal we did not send (a crash, or a kill from
    // outside) would otherwise pass for a finished job. A job that was asked
    // to stop ends as it may.
    if (how == JobEnd::ToolEnded && end.signal && !stopAsked && tool) {
        const int sig = end.signal;
        KeepTrying(job.serial, job.wakeFd, [&] {
            return PostFromJob([tool, sig] { theApp.OnJobEndedBySignal(*tool, sig); });
        });
    }
}

// Takes a job id, makes the kill file known and starts the child with its
// pipes, all under the job mutex; StartJob learns the outcome. Whatever of
// it cannot be had (no memory) is thrown, to the guard of the job's thread.
void LaunchJob(JobStart& start, LaunchedJob& out)
{
    std::lock_guard<std::mutex> g(theApp.m_jobMutex);
    out.id = ++CBrApp::s_jobCounter;
    static std::uint64_t s_lastSerial = 0;
    out.serial = ++s_lastSerial;
    const std::string line = start.launcher + " " + start.command;
    std::string killFile = theApp.GetKillFileName(out.id);
    out.lostNotice.push_back(StrFormat("job %d: output could not be kept; stopped\r\n", out.id));
    out.held.reserve(kJobOutputRead + 4);
    ::unlink(killFile.c_str());
    ProcessEnv().Set("BRND_KILLFILE", killFile);
    theApp.m_jobs.insert(out.id);
    JobRecord& rec = JobRecords()[out.serial];
    rec.id = out.id;
    out.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    rec.wakeFd = out.wakeFd;
    JobOutput().AddReader();
    out.reader = true;
    out.killFile = std::move(killFile);
    PipeEnds in, pipeOut;
    if (MakePipe(in.fd) && MakePipe(pipeOut.fd)) {
        SpawnOptions opts;
        opts.stdinFd = in.fd[0];
        opts.stdoutFd = pipeOut.fd[1];
        opts.stderrFd = pipeOut.fd[1];
        opts.newProcessGroup = true;
        out.started = SpawnProcess(line, opts, out.pid);
    }
    if (out.started) {
        rec.group = out.pid;
        // The child's input is at its end at once (both ends close here);
        // the output pipe ends when the child and whatever inherited its
        // output are done.
        out.readFd = std::exchange(pipeOut.fd[0], -1);
    }
}

// Tells StartJob whether the job started, once.
void TellStarted(JobStart& start, bool started)
{
    if (start.registered) {
        start.registered->Signal(started);
        start.registered.reset();
    }
}

// The job's thread failed (no memory, or anything else thrown): a job whose
// tool runs is stopped as Stop Render stops it, the Log saying so when it
// can, and what its tool writes from then on is read and dropped. Needs no
// memory.
void StopFailedJob(JobStart& start, LaunchedJob& job) noexcept
{
    TellStarted(start, job.started);
    if (job.pid <= 0 || job.reaped)
        return;
    StopForLostOutput(job);
    const JobEnd how = job.readFd >= 0 ? PumpJobOutput(job, false) : JobEnd::OutputClosed;
    SettleJob(job, how, nullptr);
}

// The Log line of a job that did not start, when there is memory for it.
void TellNotStarted(const JobStart& start) noexcept
{
    try {
        JobOutput().Add(StrFormat("CreateProcess failed: \"%s %s\"", start.launcher.c_str(), start.command.c_str()));
    } catch (const std::exception&) {
    }
}

// Takes the job out of the set of running jobs.
void LeaveJobSet(LaunchedJob& job)
{
    {
        std::lock_guard<std::mutex> g(theApp.m_jobMutex);
        JobRecords().erase(job.serial);
        bool idElsewhere = false;
        for (const auto& [other, r] : JobRecords())
            idElsewhere = idElsewhere || r.id == job.id;
        if (!idElsewhere)
            theApp.m_jobs.erase(job.id);
        if (job.reader)
            JobOutput().Forget(job.wakeFd);
        CloseFd(job.wakeFd);
    }
    JobEnded().notify_all();
    // A job's end wakes the user-interface thread, so the update rules and a
    // script waiting for the jobs look at them again at once.
    KeepTrying(0, -1, [] { return PostFromJob([] {}); });
}

// The worker of one job. Whatever its work throws ends at the one guard
// here: the job alone is stopped, and the thread ends as every job's
// thread does, never the program.
void JobThreadProc(JobStart start) noexcept
{
    LaunchedJob job;
    try {
        LaunchJob(start, job);
        TellStarted(start, job.started);
        if (job.started)
            SettleJob(job, PumpJobOutput(job, true), start.tool);
    } catch (...) {
        StopFailedJob(start, job);
    }
    if (!job.started)
        TellNotStarted(start);
    // Whatever of the job waits (its last words, the line saying its output
    // was lost) is on its way before the job counts as ended, or given up
    // within the limits of a stop.
    KeepTrying(job.serial, job.wakeFd, [] { return JobOutput().Flush(); });
    LeaveJobSet(job);
}

} // namespace

bool CBrApp::StartJob(const std::string& cmdLine)
{
    // A job's kill file lives in the work directory.
    if (!CheckWorkDir())
        return false;
    std::shared_ptr<Registered> registered;
    bool ok = false;
    try {
        // What the job's thread uses is made here, so that it never makes it
        // short of memory.
        JobOutput();
        JobRecords();
        JobEnded();
        registered = std::make_shared<Registered>();
        // The launcher runs the tool in its own place, so the child is the
        // tool.
        const std::vector<std::string> words = SplitCommandLine(cmdLine);
        // The thread gets its own copy of the command line and the launcher.
        JobStart job{m_jobLauncher, cmdLine,
                     std::make_shared<const std::string>(words.empty() ? cmdLine : words.front()), registered};
        ok = JobThreadRegistry().Start([job = std::move(job)]() mutable { JobThreadProc(std::move(job)); });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        // No thread to run it on (or the program is ending): the job never
        // started, as when its launcher cannot be started.
        try {
            LogText(StrFormat("CreateProcess failed: \"%s %s\"", m_jobLauncher.c_str(), cmdLine.c_str()));
        } catch (const std::bad_alloc&) {
        }
        return false;
    }
    std::unique_lock<std::mutex> g(registered->lock);
    registered->cv.wait(g, [&] { return registered->done; });
    return registered->started;
}
