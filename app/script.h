#pragma once
// Script files (".brx"): the statement reader and the interpreter's stream.
//
// A script is read byte by byte. CR LF reads as LF. A statement ends at LF,
// at ";" or at the end of the file; "#" skips to the next LF, which ends the
// statement. A NUL byte ends the statement's text: what follows it up to the
// statement's end is dropped. Statements have no length limit.
//
// A statement's text splits at blanks into at most three words (target,
// message, argument); missing words are empty and further words are
// ignored. Quotes and backslashes are ordinary characters.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The words of one statement.
struct ScriptWords {
    std::string target;
    std::string message;
    std::string argument;
    // How many words the statement held (0 to 3; further words not counted).
    int count = 0;
};

// Splits a statement's text into its words. Blanks are the trimming rules'
// whitespace (space, tab, LF, VT, FF, CR).
ScriptWords SplitStatement(const std::string& text);

// Reads statements from a source of bytes.
class CScriptReader {
public:
    // The source gives the next byte (0-255) or EOF at the end.
    using ByteSource = std::function<int()>;
    explicit CScriptReader(ByteSource source) : m_source(std::move(source)) {}

    // Reads the next statement into `text`. Returns FALSE when the
    // statement ended at the end of the input (its text may still hold
    // words), TRUE when more may follow.
    bool ReadStatement(std::string& text);

private:
    // The next byte with CR LF read as LF.
    int Next();

    ByteSource m_source;
    int m_pending = -2;   // a byte read ahead after a CR, -2 when none
};

// Reads every statement of a text; for tests and the fuzzer. Statements
// without words are kept (as empty word lists).
std::vector<ScriptWords> ReadScriptText(const std::string& bytes);

// The interpreter's own stream of a running script. HaltScript closes it;
// an interpreter never reads from a closed stream again.
class CScriptFile {
public:
    CScriptFile() = default;
    ~CScriptFile();
    CScriptFile(const CScriptFile&) = delete;
    CScriptFile& operator=(const CScriptFile&) = delete;

    // Opens the file for reading; FALSE with errno set when it cannot.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    // The next byte, or EOF at the end and once closed.
    int GetByte();

private:
    std::FILE* m_file = nullptr;
};
