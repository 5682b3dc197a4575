// The "codegen." directive language, read from settings files and box
// definitions.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "platform/archive.h"
#include "platform/strutil.h"

namespace {

// Longest piece of a file line that becomes one block line.
constexpr std::size_t kMaxFileLine = 2047;

// Where a file-form directive's file lies: a name starting with "/" or "."
// is used as written, any other lies in the library directory.
std::string DirectiveFilePath(const std::string& name)
{
    std::string path = ToSlashes(name);
    if (!path.empty() && (path[0] == '/' || path[0] == '.'))
        return path;
    return ToSlashes(CBrApp::m_libPath) + "/" + path;
}

// Reads the lines of a file-form directive: every line of the file, cut
// into pieces of at most kMaxFileLine bytes, each without trailing
// whitespace. FALSE with errno set when the file cannot be read.
bool ReadDirectiveFile(const std::string& path, std::vector<std::string>& lines)
{
    std::string data;
    if (!ReadWholeFile(path, data)) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    // The file is read as text: a CR before a line feed is part of the line
    // end. Pieces of at most kMaxFileLine characters, each up to and
    // including a line end, become one line each; a long line is cut into
    // several, and a line that fills its last piece exactly leaves its line
    // end as a piece of its own (an empty line).
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t lf = data.find('\n', pos);
        std::size_t end = lf == std::string::npos ? data.size() : lf;
        std::size_t textEnd = end;
        if (lf != std::string::npos && textEnd > pos && data[textEnd - 1] == '\r')
            --textEnd;
        // Characters of this line including its line feed, when it has one.
        std::size_t remaining = textEnd - pos + (lf != std::string::npos ? 1 : 0);
        std::size_t at = pos;
        while (remaining > 0) {
            std::size_t len = remaining < kMaxFileLine ? remaining : kMaxFileLine;
            std::size_t textLen = at + len > textEnd ? textEnd - at : len;
            lines.push_back(TrimRight(data.substr(at, textLen)));
            at += len;
            remaining -= len;
        }
        pos = end + 1;
    }
    return true;
}

// One token that a directive needs; FALSE at the end of the input.
bool ReadArgument(CArchive& ar, std::string& token)
{
    return CBrApp::ReadToken(ar, token);
}

} // namespace

int CCodeGen::ParseDirective(CArchive& ar, const std::string& key, std::string& error)
{
    error.clear();
    if (key == "clearallvariables") {
        ClearAllVariables();
        return 0;
    }
    if (key == "setvariable") {
        std::string name, value;
        if (!ReadArgument(ar, name)) {
            error = "'setvariable' missing <varname> argument";
            return -1;
        }
        if (!ReadArgument(ar, value)) {
            error = "'setvariable' missing <varvalue> argument";
            return -1;
        }
        SetVariable(name, value);
        return 0;
    }
    struct StyleKey {
        const char* key;
        std::string CCodeGen::*member;
        const char* missing;
    };
    static constexpr StyleKey kStyleKeys[] = {
        {"linecomment", &CCodeGen::m_lineComment, "'linecomment': missing <comment> argument"},
        {"opencomment", &CCodeGen::m_openComment, "'opencomment': missing <comment> argument"},
        {"closecomment", &CCodeGen::m_closeComment, "'closecomment': missing <comment> argument"},
        {"vararg.sep", &CCodeGen::m_varargSep, "'vararg.sep': missing <quoted arg separator> argument"},
    };
    for (const StyleKey& sk : kStyleKeys) {
        if (key != sk.key)
            continue;
        std::string token;
        if (!ReadArgument(ar, token)) {
            error = sk.missing;
            return -1;
        }
        this->*sk.member = token;
        return 0;
    }

    // A block directive: the rest of the line is the add mode.
    std::string rest;
    if (!ar.ReadString(rest)) {
        error = "expected <append|insert|unique> argument";
        return -1;
    }
    const std::string mode = Trim(rest);
    std::vector<std::string> lines;
    switch (ParseMode(mode)) {
    case CG_APPEND:
    case CG_INSERT:
    case CG_UNIQUE: {
        std::string line;
        for (;;) {
            if (!ar.ReadString(line)) {
                error = "Unexpected EOF while searching for <<EOT>>\n";
                return -1;
            }
            if (line == "<<EOT>>")
                break;
            lines.push_back(line);
        }
        break;
    }
    case CG_APPEND_FILE:
    case CG_INSERT_FILE:
    case CG_UNIQUE_FILE: {
        const std::string path = DirectiveFilePath(mode.substr(mode.find('@') + 1));
        if (!ReadDirectiveFile(path, lines)) {
            const int err = errno;
            error = "codegen." + key + " " + mode + ": '" + path + "': " + OpenErrorText(err);
            return -1;
        }
        break;
    }
    default:
        error = "ERROR: unknown codegen type '" + key + "'";
        return -1;
    }
    for (const std::string& line : lines)
        AddLine(key, mode, line);
    return 0;
}
