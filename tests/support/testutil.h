#pragma once
// Helpers shared by the tests: scratch folders, captured alerts, log and
// message boxes, small files, a renderer library read for the shader
// commands.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codegen/pipeline.h"
#include "platform/msgbox.h"

class CBrDoc;

namespace brtest {

// Whether the tests run under the address sanitizer, which reserves more
// address space than a test may limit a process to.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The environment of a program that a test starts: this process's own
// without the variables that place the program's files (BRND_*, HOME,
// XDG_CONFIG_HOME, TEMP, TMPDIR), then `extra` ("NAME=value" each).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra);
// The strings of `env` as exec takes them, ended by a null.
std::vector<char*> EnvPointers(std::vector<std::string>& env);

// A fresh folder under the build tree's scratch area, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file below the folder (folders on its way are made).
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

// Makes a FIFO (named pipe) below the folder; returns its path.
std::string MakeFifo(const TempDir& dir, const std::string& name);
// While it lives, a thread of its own watches for a call blocked on the
// FIFO at `fifo` (an open waiting for the other end, a read waiting for
// data): 30 s after the guard was made it releases such a call, again and
// again until the guard goes, so that the test fails instead of hanging.
class FifoGuard {
public:
    explicit FifoGuard(std::string fifo);
    ~FifoGuard();
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;
    // Whether the time ran out (a call may have been released).
    bool Released() const { return m_released; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
// Runs `fn` under a FifoGuard of `fifo`: TRUE when it ended within the time.
bool EndsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& fn);

// Polls `done` every 50 ms (without running events) for up to `limitMs`:
// for conditions outside this process, such as a child's files or its end.
// TRUE when it came true.
bool PollFor(const std::function<bool()>& done, int limitMs);

// The user "nobody", whom the tests that run as root take for another user.
constexpr int kOtherUser = 65534;
// Runs `fn` in a child process that has become that user (user and group
// 65534) and waits for it: TRUE when it became that user and fn returned
// TRUE. Only root can become another user.
bool AsOtherUser(const std::function<bool()>& fn);

// Runs `fn` in a child process whose files may grow to `bytes` at most (a
// write past that fails with "File too large", as in the program, which
// ignores SIGXFSZ) and waits for it: TRUE when fn returned TRUE. This
// process's own limit is untouched.
bool UnderFileSizeLimit(std::size_t bytes, const std::function<bool()>& fn);

// Sets the process's umask for one scope and puts the old one back when the
// scope ends, however it ends.
class UmaskScope {
public:
    explicit UmaskScope(unsigned mask);
    ~UmaskScope();
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    unsigned m_old;
};

// Installs a hook for one scope and puts the one it replaced back when the
// scope ends, however it ends (a failed ASSERT returns early), so that no
// hook holding a test's locals outlives the test.
template <class Fn>
class ScopedHook {
public:
    ScopedHook(Fn (*set)(Fn), Fn fn) : m_set(set), m_old(set(std::move(fn))) {}
    ~ScopedHook() { m_set(std::move(m_old)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;
    // The hook in place before this one.
    const Fn& Old() const { return m_old; }

private:
    Fn (*m_set)(Fn);
    Fn m_old;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// The text with CR LF line ends in place of LF ones.
std::string ToCrLf(const std::string& text);
// The text with every carriage return taken out.
std::string ToLf(const std::string& text);

// Sets (or unsets, with nullopt) process variables for one scope. The
// process table children get is reloaded both ways, and on the way out
// theApp takes its start values from the restored environment again.
class EnvScope {
public:
    EnvScope(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars);
    ~EnvScope();
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Collects what reaches the Log and the message boxes while it lives;
// message boxes answer with `answer`.
class Capture {
public:
    explicit Capture(int answer = IDOK);
    ~Capture();
    std::string log;
    std::vector<MessageBoxRequest> boxes;
    int answer;

private:
    MessageBoxFn m_oldBox;
};

// One process as /proc/PID/stat shows it.
struct ProcStat {
    int pid = 0;
    std::string name;   // the program's name, as the system keeps it
    char state = '?';   // 'Z' once it has ended and is not yet reaped
    int ppid = 0;
    int pgrp = 0;
};

// Every process of the system at this moment.
std::vector<ProcStat> AllProcesses();

// The bytes process `pid` has handed to write calls so far (its own count,
// whether they went to a pipe, a file or a terminal); -1 when it cannot be
// read (the process is gone).
long long WrittenBytes(int pid);

// Processes that are not yet ended (zombies left out) in process group
// `group`, and the process groups led by children of this process (the
// background jobs' children lead their own).
std::vector<int> LiveProcessesInGroup(int group);
std::vector<int> ChildGroupLeaders();

// The ids of the background jobs running now. Ids are never handed out twice
// in a process, so a test takes its jobs' ids from here, never assumes them.
std::set<int> RunningJobs();

// Puts theApp back to its state after construction with the current
// environment (settings, alerts, tables), and points it at `installDir`
// (when not empty) with library `lib`.
void ResetApp(const std::string& installDir = std::string(), const std::string& lib = "dudi");

// Makes the folder "work" below `tmp` (mode 0700) theApp's work directory;
// returns its path.
std::string UseWorkDir(const TempDir& tmp);

// The build tree's install layout (<build>/dudi etc.).
std::string InstallDir();
std::string Fixture(const std::string& rel);

// Points theApp at library `lib` under `installDir` (menu folder "menu")
// and reads the library's settings file and operator catalogue. Returns the
// alert the settings file left, "" when it read cleanly.
std::string LoadLibrary(const std::string& installDir, const std::string& lib);

// The document tests' library (tests/fixtures/document/lib, whose tools copy
// definitions unchanged) with its catalogue loaded, program version
// "1.0.0.1", and the work directory below `tmp`; returns the work directory.
std::string UseDocumentLibrary(const TempDir& tmp);

// Tests of the shader commands on a renderer library. StartLibrary (from
// SetUp) loads the library; the work directory and HOME are the test's own;
// the active document is m_doc; what the pipeline opens in the editor or adds
// to the render history is recorded. TearDown stops every job and lets go of
// the document and the catalogue.
class LibraryTest : public ::testing::Test {
protected:
    LibraryTest();
    ~LibraryTest() override;

    void StartLibrary(const std::string& installDir, const std::string& lib);
    void TearDown() override;

    // Waits until no job runs, then delivers what the jobs posted.
    static bool WaitForJobs();

    TempDir m_work;
    TempDir m_home;
    std::string m_settingsAlert;
    std::unique_ptr<CBrDoc> m_doc;
    CShaderPipeline m_pipe;
    std::vector<std::string> m_edited;
    std::vector<std::string> m_history;
};

} // namespace brtest
