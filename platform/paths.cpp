/*
 * Finds where the running program lives by reading the /proc/self/exe link, then builds paths from
 * that and from the current directory with plain string steps and stat checks.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <cstdlib>
#include <unistd.h>

#include <vector>

std::string GetExeDir()
{
    std::vector<char> buf(4096);
    // One byte is kept spare, and readlink adds no terminator, so only the returned length n is
    // used: /usr/bin/tool gives /usr/bin, and /tool gives /.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    std::string p(buf.data(), static_cast<std::size_t>(n));
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string GetDefaultInstallDir()
{
    // Strips one more step: /opt/app/bin gives /opt/app, a "." fallback gives "..", and the root
    // stays /.
    std::string dir = GetExeDir();
    std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return "..";
    if (slash == 0)
        return "/";
    return dir.substr(0, slash);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool DirExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
    std::string p = path;
    if (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    return !p.empty() && DirExists(p);
}

std::string JoinDirAndName(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string FullPath(const std::string& path, bool foldParentSteps)
{
    if (path.empty() || path[0] == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return path;
    std::string full = cwd;
    std::free(cwd);
    std::size_t pos = 0;
    // The <= bound lets the step after the last slash be read too; a path ending in a slash then
    // yields one empty step, which is skipped.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string step = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (step.empty() || step == ".")
            continue;
        // With the current directory /home/u, "../x" becomes /home and then /home/x. At the root
        // the cut keeps the single slash, so ".." never climbs above /.
        if (step == ".." && foldParentSteps) {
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
