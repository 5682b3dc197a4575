/*
 * Routes SIGTERM, SIGHUP and SIGINT through one non-blocking, close-on-exec pipe. The signal
 * handler writes the number as one byte, and a socket notifier on the read end drains the pipe and
 * calls the stored handler. A later InstallEndSignals replaces the handler and sets the signal
 * actions again, but keeps the first pipe and notifier.
 */
#include "platform/gui/endsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int s_pipe[2] = {-1, -1};

std::function<void(int)>& Handler()
{
    static std::function<void(int)> fn;
    return fn;
}

// Async-signal-safe: one write of one byte, errno kept.
extern "C" void OnEndSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (s_pipe[1] >= 0) {
        ssize_t n = ::write(s_pipe[1], &byte, 1);
        (void)n;
    }
    errno = saved;
}

} // namespace

void InstallEndSignals(std::function<void(int)> onSignal)
{
    Handler() = std::move(onSignal);
    if (s_pipe[0] < 0) {
        // If the pipe cannot be made, no signal action is installed and the signals keep their
        // previous behaviour.
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            s_pipe[0] = s_pipe[1] = -1;
            return;
        }
        auto* notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            unsigned char buf[16];
            ssize_t n;
            int last = 0;
            // Reads until the pipe is empty, so signals that arrive together give one call, with
            // the last number read.
            while ((n = ::read(s_pipe[0], buf, sizeof buf)) > 0)
                last = buf[n - 1];
            if (last && Handler())
                Handler()(last);
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
}
