#pragma once
// The user and group lookups the writers' rule rests on.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A user and a group as the system's databases give them.
struct AccountUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // the user's primary group
};
struct AccountGroup {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;  // the names the group lists
};

// The lookups the rule makes. Each gives 0 and its answer (an empty one when
// the database has no such entry), or the errno of a lookup that failed.
struct AccountLookups {
    std::function<int(uid_t, std::optional<AccountUser>&)> userById;
    std::function<int(gid_t, std::optional<AccountGroup>&)> groupById;
    // Calls `visit` for every user the database lists until it returns FALSE.
    std::function<int(const std::function<bool(const AccountUser&)>& visit)> eachUser;
};
// Puts other lookups in place of the system's (for tests; lookups left
// empty are the system's) and gives back those it replaced.
AccountLookups SetAccountLookups(AccountLookups lookups);

// Whether a user other than uid may be in the group gid: for every group but
// uid's own private group, the user's primary group named as the user, which
// no other user has for primary group and which lists no member but the
// user. A group can be given to a process at run time without any database
// showing it, so no other group is taken for the user's alone; neither is
// any group whose lookup failed.
bool OthersInGroup(gid_t gid, uid_t uid);
