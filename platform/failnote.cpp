#include "platform/failnote.h"

#include <exception>
#include <utility>

namespace {

thread_local FailureReport t_left;

} // namespace

FailureNote::FailureNote(FailureReport report) : m_report(std::move(report)), m_uncaught(std::uncaught_exceptions())
{
}

FailureNote::~FailureNote()
{
    // Moving a report needs no memory; an inner note's report stays first.
    if (std::uncaught_exceptions() > m_uncaught && !t_left)
        t_left = std::move(m_report);
}

FailureReport TakeFailureReport()
{
    return std::exchange(t_left, nullptr);
}
