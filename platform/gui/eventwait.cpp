#include "platform/gui/eventwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

bool RunEventsUntil(const std::function<bool()>& done, int limitMs)
{
    if (done())
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* disp = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    if (!disp)
        return true;
    QEventLoop loop;
    bool ended = false;   // we ended the loop ourselves
    auto end = [&] {
        if (!ended) {
            ended = true;
            loop.exit(0);
        }
    };
    // The loop is about to block: everything waiting has been handled.
    QObject::connect(disp, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (!ended && done())
            end();
    });
    QTimer timer;
    if (limitMs >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, end);
        timer.start(limitMs);
    }
    // The application's exit ends every running loop, and a loop begun after
    // it returns at once; either way `ended` stays false.
    loop.exec();
    // What other threads posted before the condition came to hold (a job's
    // last output before its end) is delivered before the caller goes on.
    if (ended)
        QCoreApplication::sendPostedEvents();
    return ended;
}
