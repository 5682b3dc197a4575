/*
 * Starts a program with posix_spawn and follows it by its pid. Ended reaps it without blocking and
 * keeps its wait status, and WaitForEnd polls Ended. Signal and Kill act only on a program not yet
 * reaped, so a pid is not signalled after waitpid has returned it. The destructor calls Kill.
 */
#include "tests/support/childprogram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/testutil.h"

namespace brtest {

ChildProgram::ChildProgram(const std::string& exe, const std::vector<std::string>& args,
                           const std::vector<std::string>& envLines, const Options& opts)
{
    std::vector<std::string> env = ChildEnvironment(envLines);
    std::vector<char*> envp = EnvPointers(env);
    // argv needs non-const char pointers, so the arguments are copied into strings that stay alive
    // until the spawn.
    std::vector<std::string> words = args;
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!opts.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, opts.workDir.c_str());
    if (!opts.errFile.empty())
        posix_spawn_file_actions_addopen(&fa, 2, opts.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // After a failed spawn m_pid is -1: Started is false, Signal and Kill do nothing and Ended
    // stays false.
    if (::posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
}

ChildProgram::~ChildProgram()
{
    Kill();
}

bool ChildProgram::Ended()
{
    if (m_pid > 0 && !m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_ended = true;
    return m_ended;
}

bool ChildProgram::WaitForEnd(int limitMs)
{
    return PollFor([this] { return Ended(); }, limitMs);
}

void ChildProgram::Signal(int sig)
{
    if (m_pid > 0 && !Ended())
        ::kill(m_pid, sig);
}

void ChildProgram::Kill()
{
    if (m_pid <= 0 || Ended())
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
    m_ended = true;
}

} // namespace brtest
