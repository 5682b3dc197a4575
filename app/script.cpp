// The script interpreter: the statement reader, RunScript, HaltScript and
// the wait for jobs after each statement.
#include "app/script.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <unistd.h>

#include "app/brapp.h"
#include "platform/archive.h"
#include "platform/strutil.h"
#include "platform/uithread.h"

// ---- Statement reader ----

int CScriptReader::Next()
{
    int c;
    if (m_pending != -2) {
        c = m_pending;
        m_pending = -2;
    } else {
        c = m_source();
    }
    if (c == '\r') {
        // CR LF reads as LF; a CR alone stays what it is.
        int d = m_source();
        if (d == '\n')
            return '\n';
        m_pending = d;
    }
    return c;
}

bool CScriptReader::ReadStatement(std::string& text)
{
    text.clear();
    bool cut = false;
    for (;;) {
        int c = Next();
        if (c == EOF)
            return false;
        if (c == '\n' || c == ';')
            return true;
        if (c == '#') {
            // A comment runs to the line end, which ends the statement too.
            do
                c = Next();
            while (c != EOF && c != '\n');
            return c != EOF;
        }
        // A NUL ends the statement's text; the rest of it is dropped.
        if (c == 0)
            cut = true;
        if (!cut)
            text.push_back(static_cast<char>(c));
    }
}

ScriptWords SplitStatement(const std::string& text)
{
    ScriptWords w;
    std::string* slots[3] = {&w.target, &w.message, &w.argument};
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (w.count < 3) {
        while (i < n && IsTrimSpace(text[i]))
            ++i;
        if (i == n)
            break;
        std::size_t start = i;
        while (i < n && !IsTrimSpace(text[i]))
            ++i;
        slots[w.count++]->assign(text, start, i - start);
    }
    return w;
}

std::vector<ScriptWords> ReadScriptText(const std::string& bytes)
{
    std::size_t pos = 0;
    CScriptReader reader([&]() -> int {
        return pos < bytes.size() ? static_cast<unsigned char>(bytes[pos++]) : EOF;
    });
    std::vector<ScriptWords> out;
    std::string text;
    for (;;) {
        bool more = reader.ReadStatement(text);
        out.push_back(SplitStatement(text));
        if (!more)
            break;
    }
    return out;
}

// ---- The interpreter's stream ----

CScriptFile::~CScriptFile()
{
    Close();
}

bool CScriptFile::Open(const std::string& path)
{
    Close();
    // Only a regular file: a FIFO would block the open, a device never end.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    m_file = ::fdopen(fd, "r");
    if (!m_file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return m_file != nullptr;
}

void CScriptFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

int CScriptFile::GetByte()
{
    return m_file ? std::fgetc(m_file) : EOF;
}

// ---- Interpreter ----

bool CBrApp::RunEvents(const std::function<bool()>& done, int limitMs)
{
    if (m_actionHooks.runEvents)
        return m_actionHooks.runEvents(done, limitMs);
    // Without an event loop: run the calls other threads post (job output,
    // job ends), blocking until the next one arrives.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
    while (!done()) {
        int wait = 1000;
        if (limitMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                break;
            wait = static_cast<int>(left);
        }
        PumpUiQueue(wait);
    }
    return true;
}

bool CBrApp::IsScriptRunning() const
{
    return m_scriptFile != nullptr;
}

void CBrApp::HaltScript()
{
    if (!m_scriptFile)
        return;
    if (IsJobRunning())
        KillJobs();
    // The interpreter notices at the end of its statement or wait.
    m_scriptFile->Close();
    m_scriptFile.reset();
}

void CBrApp::RunScript(const std::string& path)
{
    if (IsScriptRunning()) {
        Alert("%s", "script already running");
        return;
    }
    auto file = std::make_shared<CScriptFile>();
    if (!file->Open(path)) {
        const int err = errno;
        const std::string text = path + ": " + OpenErrorText(err) + "\n";
        Alert("%s", text.c_str());
        return;
    }
    m_scriptFile = file;

    // The interpreter keeps its own stream: once halted it never reads again,
    // even when another script has started in the meantime.
    CScriptReader reader([file] { return file->GetByte(); });
    std::string text;
    for (;;) {
        const bool more = reader.ReadStatement(text);
        const ScriptWords words = SplitStatement(text);
        if (words.count > 0) {
            DoAction(words.target, words.message, words.argument);
            // The wait for jobs: events and idle work go on meanwhile, so
            // the menus, the Log, Halt Script and Stop Render all work.
            if (!RunEvents([this] { return !IsJobRunning(); }, -1))
                break;   // the program is quitting
        }
        if (!more || !file->IsOpen())
            break;
    }
    file->Close();
    if (m_scriptFile == file)
        m_scriptFile.reset();
}
