/*
 * Every event the application dispatches runs through RunGuarded, so an exception ends only that
 * event. ReportFailedCommand then uses the pending failure note's report, else the installed hook,
 * else standard error.
 */
#include "platform/gui/guardedapp.h"

#include <cstdio>
#include <utility>

#include "platform/failnote.h"

namespace {

FailedCommandFn& Hook()
{
    static FailedCommandFn hook;
    return hook;
}

} // namespace

BrApplication::BrApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BrApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when notify throws, so the failed event counts as unhandled.
    bool result = false;
    RunGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void ReportFailedCommand(const char* what) noexcept
{
    FailureReport report = TakeFailureReport();
    try {
        if (report)
            report();
        else if (Hook())
            Hook()(what);
        else
            std::fprintf(stderr, "command failed: %s\n", what);
    } catch (...) {
        // Nothing is left to tell it with; the program goes on all the same.
    }
}

FailedCommandFn SetFailedCommandHook(FailedCommandFn fn)
{
    // Hands back the previous hook so a caller can restore it.
    return std::exchange(Hook(), std::move(fn));
}
