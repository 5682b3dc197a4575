#include "platform/archive.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string OpenErrorText(int err)
{
    if (err == ENODEV)
        return "not a regular file";
    return std::strerror(err);
}

bool ReadWholeFd(int fd, std::string& bytes)
{
    bytes.clear();
    // A file larger than the memory the program can get is a file that
    // cannot be read, as a missing one: the caller's own message, no abort.
    try {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            if (static_cast<std::uint64_t>(st.st_size) >= bytes.max_size())
                throw std::bad_alloc();
            bytes.reserve(static_cast<std::size_t>(st.st_size));
        }
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                bytes.clear();
                return false;
            }
            if (n == 0)
                return true;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(bytes);
        errno = ENOMEM;
        return false;
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    bool ok = ReadWholeFd(fd, bytes);
    ::close(fd);
    return ok;
}

CArchive::~CArchive()
{
    if (m_open && m_mode == store)
        Close();
}

bool CArchive::OpenRead(const std::string& path)
{
    m_mode = load;
    m_path = FullPath(path, true);
    m_pos = 0;
    m_lineCountPos = 0;
    m_lineCount = 0;
    m_open = ReadWholeFile(path, m_data);
    return m_open;
}

void CArchive::OpenText(const std::string& text, const std::string& path)
{
    m_mode = load;
    m_path = path;
    m_data = text;
    m_pos = 0;
    m_lineCountPos = 0;
    m_lineCount = 0;
    m_open = true;
}

int CArchive::ReadByte()
{
    if (m_pos >= m_data.size())
        return -1;
    return static_cast<unsigned char>(m_data[m_pos++]);
}

void CArchive::UnreadByte()
{
    if (m_pos > 0)
        --m_pos;
}

bool CArchive::ReadString(std::string& line)
{
    line.clear();
    if (m_pos >= m_data.size())
        return false;
    std::size_t lf = m_data.find('\n', m_pos);
    std::size_t end = (lf == std::string::npos) ? m_data.size() : lf;
    line.assign(m_data, m_pos, end - m_pos);
    m_pos = (lf == std::string::npos) ? m_data.size() : lf + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int CArchive::GetLineNumber() const
{
    if (m_pos < m_lineCountPos) {
        m_lineCountPos = 0;
        m_lineCount = 0;
    }
    for (std::size_t i = m_lineCountPos; i < m_pos; ++i)
        if (m_data[i] == '\n')
            ++m_lineCount;
    m_lineCountPos = m_pos;
    return m_lineCount + 1;
}

void CArchive::OpenWrite(const std::string& path, bool atomic)
{
    m_mode = store;
    m_path = path;
    m_data.clear();
    m_pos = 0;
    m_atomic = atomic;
    m_open = true;
}

void CArchive::WriteString(const std::string& text)
{
    m_data += text;
}

void CArchive::Write(const char* bytes, std::size_t n)
{
    m_data.append(bytes, n);
}

bool CArchive::Close()
{
    if (!m_open)
        return true;
    m_open = false;
    m_error.clear();
    if (m_mode != store || m_path.empty())
        return true;
    if (m_atomic)
        return WriteFileAtomic(m_path, m_data, &m_error);
    return WriteWorkFile(m_path, m_data, &m_error);
}
