#pragma once
// The user and group lookups the writers' rule rests on.
#include <sys/types.h>

// Whether a user other than uid is in the group gid: one whose own group it
// is, or a member the group lists.
bool OthersInGroup(gid_t gid, uid_t uid);
