// Outside programs and background jobs (stub until the process layer lands).
#include "app/brapp.h"

int ProcessInfo::WaitExitCode() { return exitCode; }
bool CBrApp::RunCommand(const std::string& cmd, bool, int, ProcessInfo*)
{
    Alert("command failed: %s", cmd.c_str());
    return false;
}
