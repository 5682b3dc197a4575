#pragma once
// The program's application object. Every event it dispatches (a command, a
// dialog's step, a queued call) runs under one guard: whatever leaves it,
// a failed allocation above all, ends that command alone, is reported as
// the command's failure, and the program goes on.
#include <QApplication>

#include <exception>
#include <functional>

class BrApplication : public QApplication {
public:
    BrApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports the command that failed by an exception (`what` says which): the
// report of its failure note (platform/failnote.h), else the plain one
// (SetFailedCommandHook; standard error without one). Never throws.
void ReportFailedCommand(const char* what) noexcept;
using FailedCommandFn = std::function<void(const char* what)>;
FailedCommandFn SetFailedCommandHook(FailedCommandFn fn);

// Runs `fn` under the guard; false when it failed (and was reported).
template <class Fn>
bool RunGuarded(Fn&& fn) noexcept
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ReportFailedCommand(e.what());
    } catch (...) {
        ReportFailedCommand("unknown exception");
    }
    return false;
}
