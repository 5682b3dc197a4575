#pragma once
// The writers of whole files: beside the target and renamed over it, or in
// place; the walk that finds where a path leads a write, and the rule by
// which a write follows a link.
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/accounts.h"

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
// a path that ends in "/" or names a folder, a name that is a device, FIFO
// or socket (which a file renamed over it would replace), and a link of the
// system's under /proc (/proc/self/fd/N, /proc/self/cwd) to a file or
// folder that was removed, or one whose text names another file or folder
// than the one it leads to (a process's in another mount namespace).
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Writes a whole file in place: the file at the path keeps its owner, mode
// and other names, and a missing one is made with the mode any new file
// gets. The path is walked and its links followed as WriteFileAtomic does,
// with the same refusals (a link another user owns or can replace, a path
// that names a folder, a device, FIFO or socket at the name), and the file
// is opened without waiting, so a FIFO put there meanwhile is refused too.
// Where another user could have put a name (see OthersMayAddNames), no file
// there is written into: a file there that is not the user's own is
// refused (it may be one they put there to read what is written), so is a
// file of more than one name (their hard link to a file of ours), and the
// new content goes into a new file beside the name, renamed over it as
// WriteFileAtomic does, with the old file's mode. Room for the new bytes is
// taken before the first old byte changes, so that the file-size limit or
// a full disk fails the write with the old content whole, and a file the
// write made is removed again. On failure `error` (when given) says which
// file and why.
//
// Every writer gives a file it makes the mode the user's umask gives (or
// the replaced file's), never what a default ACL of the folder would give
// others: such entries are taken off unless the folder is the user's own.
bool WriteFileInPlace(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Writes a file of the program's own work folder as WriteFileInPlace does,
// but never through a link at the file's name: nothing the program puts
// there is a link. A failed write leaves the old file whole, and none where
// there was none: callers leave what it leaves.
bool WriteWorkFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Every writer leaves errno, on failure, at the number of the system's
// error it met (EISDIR for a path that names a folder, EINVAL for a device,
// FIFO or socket at the name, EACCES for what the rule refuses).
//
// For tests: `hook` runs in every writer once it holds open the file it
// writes into, before the first byte; gives back the one it replaces.
std::function<void()> SetWriteHook(std::function<void()> hook);
// Whether a user other than uid (and root) may put a name in `folder` (what
// stat says of it), where othersMayWrite tells whether a user other than
// uid may write the folder through its group or an ACL (any group but the
// user's own private group, see OthersInGroup, and any ACL entry that lets
// another user or such a group write): the folder is not uid's or root's, or everyone
// may write it, or its group bits let write and othersMayWrite holds.
bool OthersMayAddNames(const struct stat& folder, uid_t uid, bool othersMayWrite);
// Whether a write may follow a link (`link`: what lstat says of it) that
// lies in `folder` (what stat says of the folder), for the user uid: only
// where no other user could have made or changed it. The link is the
// user's own or root's, and either no other user may put names in the
// folder (see OthersMayAddNames), or the folder is the user's or root's and
// sticky (as /tmp), so that no one else can rename the link or put theirs
// in its place, and the link has no other name.
bool MayWriteThroughLink(const struct stat& link, const struct stat& folder, uid_t uid, bool othersMayWrite);
// Removes from `folder` the temporary files that writes killed before their
// rename left behind (the names WriteFileAtomic makes beside a file): only plain files of the user's own
// whose last change lies more than a day before `now`. Returns the names
// removed. Every successful WriteFileAtomic does this in its folder.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder, std::time_t now);
