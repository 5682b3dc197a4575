#include "platform/accounts.h"

#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <vector>

bool OthersInGroup(gid_t gid, uid_t uid)
{
    // The user and group lists are read through one cursor of the C
    // library's; writes on other threads take their turn.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    std::vector<char> buf(16384);
    auto isOther = [&](const char* name) {
        struct passwd pw;
        struct passwd* found = nullptr;
        while (::getpwnam_r(name, &pw, buf.data(), buf.size(), &found) == ERANGE)
            buf.resize(buf.size() * 2);
        return !found || found->pw_uid != uid;
    };
    std::vector<char> grbuf(16384);
    struct group gr;
    struct group* g = nullptr;
    while (::getgrgid_r(gid, &gr, grbuf.data(), grbuf.size(), &g) == ERANGE)
        grbuf.resize(grbuf.size() * 2);
    if (g)
        for (char** member = g->gr_mem; member && *member; ++member)
            if (isOther(*member))
                return true;
    bool others = false;
    ::setpwent();
    for (;;) {
        struct passwd pw;
        struct passwd* next = nullptr;
        const int err = ::getpwent_r(&pw, buf.data(), buf.size(), &next);
        if (err == ERANGE) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (err != 0 || !next)
            break;
        if (next->pw_gid == gid && next->pw_uid != uid) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}
