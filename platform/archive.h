#pragma once
// CArchive: the buffered byte stream that every text format of the program is
// read through and written to. A loading archive holds the whole file in
// memory, so tokens, lines and line numbers come from one shared position.
#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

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

// Writes a whole file, beside the target first and renamed over it, so that
// the old file stays whole until the new one is complete. The file beside it
// has a short unpredictable name made exclusively (never through a link) in
// the target's folder, held open from the check to the rename. It takes the
// permission bits of an old file of the user's own with no other name
// (never its set-user-id, set-group-id or sticky bit) and its group where
// permitted; over any other file, or none, it has the mode any new file
// gets. The folder is synced after the rename. On failure the old file is
// untouched and `error` (when given) says which file and why.
//
// The path is walked a folder at a time through open folders, and goes
// through a link only when MayWriteThroughLink allows each link on the way;
// the file a followed link names is replaced and the link stays. A link
// another user planted (at the name or on the way), or put in place of a
// folder after it was checked, is never followed: the write fails. So does
// a path that ends in "/" or names a folder, and a name that is a device,
// FIFO or socket (which a file renamed over it would replace).
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Writes a whole file in place: the file at the path keeps its owner, mode
// and other names, and a missing one is made with the mode any new file
// gets. The path is walked and its links followed as WriteFileAtomic does,
// with the same refusals (a link another user owns or can replace, a path
// that names a folder, a device, FIFO or socket at the name), and the file
// is opened without waiting, so a FIFO put there meanwhile is refused too.
// A file of more than one name is not written where another user could
// have put one of its names (their hard link to a file of ours would have
// us overwrite that file). On failure `error` (when given) says which file
// and why.
bool WriteFileInPlace(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Writes a file of the program's own work folder as WriteFileInPlace does,
// but never through a link at the file's name: nothing the program puts
// there is a link.
bool WriteWorkFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Whether a user other than uid is in the group gid: one whose own group it
// is, or a member the group lists.
bool OthersInGroup(gid_t gid, uid_t uid);
// Whether a user other than uid (and root) may put a name in `folder` (what
// stat says of it), where othersInGroup tells whether a user other than uid
// is in the folder's group: the folder is not uid's or root's, or everyone
// may write it, or its group may and has another member.
bool OthersMayAddNames(const struct stat& folder, uid_t uid, bool othersInGroup);
// Whether a write may follow a link (`link`: what lstat says of it) that
// lies in `folder` (what stat says of the folder), for the user uid: only
// where no other user could have made or changed it. The link is the
// user's own or root's, and either no other user may put names in the
// folder (see OthersMayAddNames), or the folder is the user's or root's and
// sticky (as /tmp), so that no one else can rename the link or put theirs
// in its place, and the link has no other name.
bool MayWriteThroughLink(const struct stat& link, const struct stat& folder, uid_t uid, bool othersInGroup);
// Removes from `folder` the temporary files that writes killed before their
// rename left behind (the names WriteFileAtomic makes beside a file): only plain files of the user's own
// whose last change lies more than a day before `now`. Returns the names
// removed. Every successful WriteFileAtomic does this in its folder.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder, std::time_t now);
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
