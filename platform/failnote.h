#pragma once
// What a command of the user interface tells the user when it fails by an
// exception that leaves it (no memory, most often). While it runs, the
// command names its report with a FailureNote; the guard at the event
// dispatch, which catches whatever leaves a command, makes the report of the
// innermost note the exception passed through (TakeFailureReport), or a
// plain one of its own when there is none.
#include <functional>

using FailureReport = std::function<void()>;

class FailureNote {
public:
    explicit FailureNote(FailureReport report);
    // When an exception leaves the command, the report is kept for the guard.
    ~FailureNote();
    FailureNote(const FailureNote&) = delete;
    FailureNote& operator=(const FailureNote&) = delete;

private:
    FailureReport m_report;
    int m_uncaught;
};

// The report of the innermost note that an exception left since the last
// call (on this thread), or an empty one.
FailureReport TakeFailureReport();
