#pragma once
// CArchive: the buffered byte stream that every text format of the program is
// read through and written to. A loading archive holds the whole file in
// memory, so tokens, lines and line numbers come from one shared position.
#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// A storing archive ends in one of the writers.
#include "platform/writers.h"

class CArchive {
public:
    enum Mode { load, store };

    CArchive() = default;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();

    // Loading. OpenRead reads the whole file; FALSE when it cannot be opened.
    // The archive keeps the file's full path (a relative path is taken from
    // the current directory), which GetFilePath gives.
    bool OpenRead(const std::string& path);
    // A loading archive over text in memory, shown under the given path.
    void OpenText(const std::string& text, const std::string& path = std::string());

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    const std::string& GetFilePath() const { return m_path; }

    // Reads one byte; -1 at the end of the input.
    int ReadByte();
    // Gives back the byte just read (one step).
    void UnreadByte();
    // The bytes up to the next line end (LF or CR LF); the line end is
    // consumed and not returned. FALSE at the end of the input when no byte
    // was left to read.
    bool ReadString(std::string& line);
    bool AtEnd() const { return m_pos >= m_data.size(); }
    // Offset of the next unread byte.
    std::size_t GetPosition() const { return m_pos; }
    void SetPosition(std::size_t pos) { m_pos = pos < m_data.size() ? pos : m_data.size(); }
    // Line of the next unread byte, counting from 1.
    int GetLineNumber() const;
    const std::string& Data() const { return m_data; }

    // Storing. Bytes collect in memory and reach the file at Close (written
    // beside the target and renamed over it when atomic is set).
    void OpenWrite(const std::string& path, bool atomic = false);
    void WriteString(const std::string& text);
    void Write(const char* bytes, std::size_t n);
    // Ends a storing archive; FALSE when the file could not be written, and
    // GetError then says why (the file and the system's reason). A file
    // not written atomically is written by WriteWorkFile.
    bool Close();
    const std::string& GetError() const { return m_error; }
    // What has been stored so far (for writers into memory).
    const std::string& Stored() const { return m_data; }

private:
    Mode m_mode = load;
    std::string m_path;
    std::string m_data;
    std::size_t m_pos = 0;
    bool m_atomic = false;
    bool m_open = false;
    std::string m_error;
    // Line counting resumes from the last answer when reading moved forward.
    mutable std::size_t m_lineCountPos = 0;
    mutable int m_lineCount = 0;
};

// Opens a file for reading only when it is a regular file: the open never
// waits (a FIFO or a device cannot block it), then fstat decides. The
// descriptor returned reads normally and is closed on exec; -1 with errno
// set otherwise: the open's own reason, EISDIR for a folder, ENODEV for any
// other file that is not a regular file.
int OpenRegularFile(const std::string& path);
// The reason a failed OpenRegularFile gives, for messages: "not a regular
// file" for ENODEV, the system's text for the others.
std::string OpenErrorText(int err);
// Reads a whole regular file in binary; FALSE when it cannot be opened or
// its bytes do not fit in the memory the program can get (bytes then empty).
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Reads what is left of an open file; FALSE on a read error or when its
// bytes do not fit in the memory the program can get (bytes then empty).
bool ReadWholeFd(int fd, std::string& bytes);
