#pragma once
// A program that a test starts in a process of its own, with the test's
// environment (ChildEnvironment) plus lines of its own, and reaps: however
// the test ends, a program still running is killed and reaped.
#include <sys/types.h>

#include <string>
#include <vector>

namespace brtest {

class ChildProgram {
public:
    struct Options {
        std::string workDir;   // the folder it starts in; "" for ours
        std::string errFile;   // where its standard error goes; "" for ours
    };
    ChildProgram(const std::string& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& envLines, const Options& opts);
    ChildProgram(const std::string& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& envLines)
        : ChildProgram(exe, args, envLines, Options())
    {
    }
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Reaps the program when it has ended; TRUE once it has.
    bool Ended();
    // Polls for its end for up to `limitMs`; TRUE when it ended.
    bool WaitForEnd(int limitMs);
    // Its wait status, once it has ended.
    int Status() const { return m_status; }
    void Signal(int sig);
    // Kills a program still running and reaps it.
    void Kill();

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace brtest
