/*
 * Gives the fuzz targets a scratch folder of their own, made on the first ScratchDir call and
 * removed at exit. ResetApp puts one message box and wait cursor hook in place on its first call,
 * then points theApp's library and work paths into that folder. Fail prints the broken invariant
 * and aborts, which libFuzzer records as a crash.
 */
#include "fuzz/fuzz_common.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/brapp.h"
#include "platform/msgbox.h"

namespace brfuzz {

namespace {

void RemoveScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

} // namespace

const std::string& ScratchDir()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::string& dir = *new std::string([] {
        std::string base = std::filesystem::temp_directory_path().string() + "/brfuzz.XXXXXX";
        // mkdtemp rewrites the XXXXXX of base's buffer in place, so base then holds the folder's
        // real name.
        if (!::mkdtemp(base.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::filesystem::create_directories(base + "/lib");
        std::filesystem::create_directories(base + "/work");
        std::atexit(RemoveScratch);
        return base;
    }());
    return dir;
}

void ResetApp()
{
    static bool hooked = false;
    if (!hooked) {
        // Every box is answered IDOK at once, so no input can wait on a user.
        SetMessageBoxHook([](const MessageBoxRequest&) { return static_cast<int>(IDOK); });
        SetWaitCursorHook([](bool) {});
        hooked = true;
    }
    theApp.ReadStartEnvironment();
    theApp.m_logSink = nullptr;
    theApp.m_readFormHook = nullptr;
    CBrApp::m_libPath = ScratchDir() + "/lib";
    CBrApp::m_workDir = ScratchDir() + "/work";
    theApp.ResetDataTypes();
    theApp.ClearAlert();
}

bool NamesSpecialFiles(const std::string& text)
{
    // A plain substring test: both slash forms are listed, and text holding "/devices" also
    // matches "/dev", so that input is passed over too.
    for (const char* place : {"/dev", "/proc", "/sys", "/run", "\\dev", "\\proc", "\\sys", "\\run"})
        if (text.find(place) != std::string::npos)
            return true;
    return false;
}

void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace brfuzz
