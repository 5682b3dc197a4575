// The alert and log funnel.
#include "app/brapp.h"

#include <cstdarg>
#include <cstring>

#include "platform/msgbox.h"
#include "platform/strutil.h"

// Formats the message and stores it as the pending alert, replacing any earlier one; clearing the
// file means ShowPendingAlert opens no editor.
void CBrApp::Alert(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    m_alertText = StrFormatV(fmt, ap);
    va_end(ap);
    m_alertFile.clear();
}

void CBrApp::ParseError(CArchive& ar, const char* fmt, ...)
{
    // Keeping the path makes ShowPendingAlert open this file in the editor before showing the
    // text.
    m_alertFile = ar.GetFilePath();
    va_list ap;
    va_start(ap, fmt);
    std::string msg = StrFormatV(fmt, ap);
    va_end(ap);
    int line = GetLineNumber(ar);
    m_alertText = StrFormat("%s near line %d: %s", ar.GetFilePath().c_str(), line, msg.c_str());
}

void CBrApp::LogLine(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = StrFormatV(fmt, ap);
    va_end(ap);
    // Writing the text and "\r\n" separately still closes the line, since LogText sees the final
    // '\n'.
    LogText(text);
    LogText("\r\n");
}

void CBrApp::LogText(const std::string& text)
{
    if (text.empty())
        return;
    if (m_logSink)
        m_logSink(text);
    // Without a sink the text is dropped, but the open-line state is still tracked.
    m_logLineOpen = text.back() != '\n';
}

void CBrApp::StartLogLine()
{
    if (m_logLineOpen)
        LogText("\r\n");
}

// Raw chunks may stop mid-line and leave m_logLineOpen set for StartLogLine.
void CBrApp::OnJobOutput(const std::string& text)
{
    LogText(text);
}

void CBrApp::OnJobEndedBySignal(const std::string& tool, int signal)
{
    const char* what = ::strsignal(signal);
    LogLine("%s ended by signal %d (%s)", tool.c_str(), signal, what ? what : "unknown signal");
    if (m_jobFailedHook)
        m_jobFailedHook();
}

void CBrApp::ShowPendingAlert(bool hasMainWindow)
{
    if (m_alertText.empty())
        return;
    // Take the record first: a nested event loop inside the message box must
    // not show the same alert again.
    std::string text = m_alertText;
    std::string file = m_alertFile;
    m_alertText.clear();
    m_alertFile.clear();
    // The editor opens first, so the file is up while the box waits.
    if (!file.empty())
        EditFile(file);
    BrMessageBox(text, "Alert", MB_ICONERROR, MB_OK, hasMainWindow);
    LogText("ALERT: ");
    LogText(text);
    LogText("\r\n");
}
