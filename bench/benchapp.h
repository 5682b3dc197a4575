#pragma once
// The one QApplication of a benchmark that needs windows, made on first use
// and prepared as the program prepares its own.
#include <QApplication>

#include <cstdlib>
#include <string>

#include "platform/gui/framework.h"
#include "tests/support/testutil.h"

namespace brbench {

enum BenchAppFlags {
    // Without a display, Qt's offscreen platform stands in for one.
    kOffscreenWithoutDisplay = 1,
    // The settings go to a scratch folder, never the user's own.
    kScratchConfig = 2,
};

inline QApplication* BenchApp(const char* name, int flags)
{
    static QApplication* app = [&] {
        if ((flags & kOffscreenWithoutDisplay) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (flags & kScratchConfig) {
            static brtest::TempDir config;
            ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        }
        static int argc = 1;
        static std::string arg0 = name;
        static char* argv[] = {arg0.data(), nullptr};
        auto* a = new QApplication(argc, argv);
        PrepareApplication();
        return a;
    }();
    return app;
}

// Points the program at the build tree's install layout and its shipped
// library, with the temporary folder and HOME in `scratch`; returns the
// install folder.
inline std::string UseBuildInstall(const brtest::TempDir& scratch)
{
    const std::string install = BRINDLE_BUILD_DIR;
    ::setenv("BRND_DIR", install.c_str(), 1);
    ::setenv("BRND_LIB", (install + "/dudi").c_str(), 1);
    ::setenv("BRND_TMPDIR", scratch.Path().c_str(), 1);
    ::setenv("HOME", scratch.Path().c_str(), 1);
    return install;
}

} // namespace brbench
