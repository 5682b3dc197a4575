// Shared text readers and path helpers.
#include "app/brapp.h"

#include <new>

#include "platform/process.h"
#include "platform/strutil.h"

static bool IsTokenBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads one blank-separated word; "#" outside quotes drops the rest of the line. Double quotes
// group blanks into the word, and a closing quote ends the token at once, so "" gives an empty
// token that still counts. A backslash keeps a following quote or backslash, and before any other
// character it is dropped; for example a\"b c gives a"b. Returns false only when the input ends
// with no token read.
bool CBrApp::ReadToken(CArchive& ar, std::string& token)
{
    token.clear();
    bool quoted = false;
    bool escaped = false;
    for (;;) {
        int c = ar.ReadByte();
        // An unclosed quoted token still counts at the end of the input.
        if (c < 0)
            return !token.empty();
        if (c == '#' && !quoted) {
            std::string rest;
            ar.ReadString(rest);
            if (!token.empty())
                return true;
            escaped = false;
            continue;
        }
        if (IsTokenBlank(c) && !quoted) {
            if (!token.empty()) {
                // A token ended by a bare LF leaves the reader on its own
                // line, as the CR of a CR LF line end does.
                if (c == '\n')
                    ar.UnreadByte();
                return true;
            }
            escaped = false;
            continue;
        }
        if (c == '"') {
            if (escaped) {
                token += '"';
                escaped = false;
            } else if (quoted) {
                return true;
            } else {
                quoted = true;
            }
            continue;
        }
        if (c == '\\') {
            if (escaped) {
                token += '\\';
                escaped = false;
            } else {
                escaped = true;
            }
            continue;
        }
        token += static_cast<char>(c);
        escaped = false;
    }
}

// Collects trimmed lines up to a line that is just "}". Leading blank lines are skipped, one
// leading ">" is removed and the lines are joined with CR LF; for example "", ">a", "b", "}" gives
// "a\r\nb". Returns false when the input ends before the "}".
bool CBrApp::ReadTextBlock(CArchive& ar, std::string& text)
{
    text.clear();
    bool first = true;
    std::string line;
    while (ar.ReadString(line)) {
        line = Trim(line);
        if (line == "}")
            return true;
        if (first && line.empty())
            continue;
        if (!line.empty() && line[0] == '>')
            line.erase(0, 1);
        if (!first)
            text += "\r\n";
        text += line;
        first = false;
    }
    return false;
}

std::string CBrApp::QuoteString(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void CBrApp::Unquote(std::string& s)
{
    // Strips only a matching outer pair and leaves escapes as they are; a lone quote becomes
    // empty.
    if (!s.empty() && s.front() == '"' && s.back() == '"') {
        if (s.size() == 1)
            s.clear();
        else
            s = s.substr(1, s.size() - 2);
    }
}

bool CBrApp::ReadTextFile(const std::string& path, std::string& text)
{
    text.clear();
    std::string raw;
    if (!ReadWholeFile(path, raw))
        return false;
    try {
        // The extra sixteenth leaves room for the CRs that are added.
        text.reserve(raw.size() + raw.size() / 16);
        std::size_t pos = 0;
        while (pos < raw.size()) {
            std::size_t lf = raw.find('\n', pos);
            if (lf == std::string::npos) {
                text.append(raw, pos, std::string::npos);
                break;
            }
            std::size_t end = lf;
            // Both LF and CR LF become CR LF, and a last line without an LF is copied as it is;
            // for example "a\nb\r\nc" gives "a\r\nb\r\nc".
            if (end > pos && raw[end - 1] == '\r')
                --end;
            text.append(raw, pos, end - pos);
            text += "\r\n";
            pos = lf + 1;
        }
    } catch (const std::bad_alloc&) {
        // No memory for the converted text: as a file that cannot be read.
        std::string().swap(text);
        return false;
    }
    return true;
}

int CBrApp::GetLineNumber(CArchive& ar)
{
    return ar.GetLineNumber();
}

// Either kind of slash counts, and the later one wins; npos when the path has neither.
static std::size_t LastSeparator(const std::string& path)
{
    std::size_t a = path.rfind('/');
    std::size_t b = path.rfind('\\');
    if (a == std::string::npos)
        return b;
    if (b == std::string::npos)
        return a;
    return a > b ? a : b;
}

std::string CBrApp::GetPathDir(const std::string& path)
{
    std::size_t sep = LastSeparator(path);
    // The directory keeps its trailing separator: "x/y.txt" gives "x/", and a bare name gives "".
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string CBrApp::GetPathFileName(const std::string& path)
{
    std::size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string CBrApp::GetPathBaseName(const std::string& path)
{
    std::string name = GetPathFileName(path);
    // Only the last dot is cut: "a.tar.gz" gives "a.tar", and ".rc" gives "".
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CBrApp::ResolvePath(const std::string& path, const std::string& base)
{
    if (path.empty())
        return ".";
    std::string out;
    // A path that starts with ".", a slash or a drive letter and colon is kept as it is; any other
    // path is joined to base. Either way the result is converted by ToSlashes.
    if (path[0] == '.' || path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        out = path;
    else
        out = base + "/" + path;
    return ToSlashes(out);
}

void CBrApp::EditFile(const std::string& path)
{
    // This quoted form is run in the common case and shown in every failure message.
    const std::string cmdLine = m_editorCmd + " \"" + path + "\"";
    const std::vector<std::string> editor = SplitCommandLine(m_editorCmd);
    if (editor.empty()) {
        // Without an editor the command line would name the file itself as
        // the program to run.
        Alert("command failed: %s", cmdLine.c_str());
        return;
    }
    if (path.find('"') == std::string::npos) {
        RunCommand(cmdLine, false, SW_SHOWNORMAL);
        return;
    }
    // A double quote in the file name would end the quoted word early and
    // turn the rest of the name into words of their own: the editor gets the
    // path as one word instead.
    std::vector<std::string> words = editor;
    // The path is added as the last word, after the editor's own words.
    words.push_back(path);
    pid_t pid = -1;
    bool started;
    std::string why;
    {
        std::lock_guard<std::mutex> g(m_jobMutex);
        started = SpawnWords(words, SpawnOptions(), pid, &why);
    }
    if (!started) {
        Alert("command failed: %s", cmdLine.c_str());
        LogLine("%s", why.c_str());
        return;
    }
    ReapInBackground(pid);
}
