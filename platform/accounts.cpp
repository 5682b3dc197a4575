#include "platform/accounts.h"

#include <cerrno>
#include <cstddef>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <vector>

namespace {

AccountUser UserOf(const struct passwd& pw)
{
    return AccountUser{pw.pw_name ? pw.pw_name : "", pw.pw_uid, pw.pw_gid};
}

// Runs a reentrant lookup of the C library (getpwuid_r, getgrgid_r) with a
// buffer that grows while the entry does not fit: its result, and in
// `found` the entry or null when there is none.
template <class Entry, class Key>
int LookUp(int (*lookup)(Key, Entry*, char*, std::size_t, Entry**), Key key, Entry& entry, std::vector<char>& buf,
           Entry*& found)
{
    int err;
    while ((err = lookup(key, &entry, buf.data(), buf.size(), &found)) == ERANGE)
        buf.resize(buf.size() * 2);
    return err;
}

int SystemUserById(uid_t uid, std::optional<AccountUser>& user)
{
    user.reset();
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (const int err = LookUp(::getpwuid_r, uid, pw, buf, found))
        return err;
    if (found)
        user = UserOf(*found);
    return 0;
}

int SystemGroupById(gid_t gid, std::optional<AccountGroup>& group)
{
    group.reset();
    std::vector<char> buf(16384);
    struct group gr;
    struct group* found = nullptr;
    if (const int err = LookUp(::getgrgid_r, gid, gr, buf, found))
        return err;
    if (found) {
        group = AccountGroup{found->gr_name ? found->gr_name : "", found->gr_gid, {}};
        for (char** member = found->gr_mem; member && *member; ++member)
            group->members.emplace_back(*member);
    }
    return 0;
}

int SystemEachUser(const std::function<bool(const AccountUser&)>& visit)
{
    std::vector<char> buf(16384);
    int result = 0;
    ::setpwent();
    for (;;) {
        struct passwd pw;
        struct passwd* next = nullptr;
        const int err = ::getpwent_r(&pw, buf.data(), buf.size(), &next);
        if (err == ERANGE) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // The end of the list is ENOENT; anything else is a failure.
        if (err != 0 || !next) {
            result = err == ENOENT || (err == 0 && !next) ? 0 : err;
            break;
        }
        if (!visit(UserOf(*next)))
            break;
    }
    ::endpwent();
    return result;
}

// The user list is read through one cursor of the C library's, and the
// lookups may be replaced: one lookup at a time.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

AccountLookups& Installed()
{
    static AccountLookups lookups;
    return lookups;
}

} // namespace

AccountLookups SetAccountLookups(AccountLookups lookups)
{
    const std::lock_guard<std::mutex> hold(Lock());
    std::swap(Installed(), lookups);
    return lookups;
}

bool OthersInGroup(gid_t gid, uid_t uid)
{
    const std::lock_guard<std::mutex> hold(Lock());
    const AccountLookups& hook = Installed();
    std::optional<AccountUser> user;
    if ((hook.userById ? hook.userById(uid, user) : SystemUserById(uid, user)) != 0 || !user ||
        user->gid != gid)
        return true;
    std::optional<AccountGroup> group;
    if ((hook.groupById ? hook.groupById(gid, group) : SystemGroupById(gid, group)) != 0 || !group ||
        group->name != user->name)
        return true;
    for (const std::string& member : group->members)
        if (member != user->name)
            return true;
    bool others = false;
    const auto visit = [&](const AccountUser& u) {
        others = u.gid == gid && u.uid != uid;
        return !others;
    };
    const int err = hook.eachUser ? hook.eachUser(visit) : SystemEachUser(visit);
    return err != 0 || others;
}
