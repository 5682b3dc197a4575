// The window-free half of the idle-time work: which events restart idle
// processing, and the start-up checks of the install and temporary
// directories.
#include "app/brapp.h"

#include "platform/env.h"
#include "platform/paths.h"

bool CBrApp::IsIdleMessage(int eventKind) const
{
    // Timer ticks (1), mouse moves (2) and window moves (3) never restart
    // idle processing; everything else does.
    return eventKind != 1 && eventKind != 2 && eventKind != 3;
}

std::string CBrApp::CheckStartupDirs() const
{
    std::string install = ProcessEnv().Get("BRND_DIR").value_or(std::string());
    std::string temp = ProcessEnv().Get("BRND_TMPDIR").value_or(std::string());
    if (install.find(' ') != std::string::npos)
        return "Brindle directory path \"" + install + "\" includes whitespace";
    if (temp.find(' ') != std::string::npos)
        return "Temporary directory path \"" + temp + "\" includes whitespace";
    if (!DirExists(install))
        return "Brindle directory \"" + install + "\" does not exist";
    return std::string();
}
