#include "platform/archive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

static bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes)
{
    std::string tmp = path + ".brtmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

CArchive::~CArchive()
{
    if (m_open && m_mode == store)
        Close();
}

// The full name of a file given by a relative path: the current directory
// with the path's "." and ".." steps folded in. An absolute path stays as
// it is.
static std::string FullPath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return path;
    std::string full = cwd;
    std::free(cwd);
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string step = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            std::size_t cut = full.rfind('/');
            full.erase(cut == std::string::npos || cut == 0 ? 1 : cut);
            continue;
        }
        if (full.empty() || full.back() != '/')
            full += '/';
        full += step;
    }
    return full;
}

bool CArchive::OpenRead(const std::string& path)
{
    m_mode = load;
    m_path = FullPath(path);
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
    if (m_mode != store || m_path.empty())
        return true;
    if (m_atomic)
        return WriteFileAtomic(m_path, m_data);
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, m_data);
    return (::close(fd) == 0) && ok;
}
