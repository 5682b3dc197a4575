#pragma once
// Locations of the running program.
#include <string>

// Folder of the running executable (no trailing "/").
std::string GetExeDir();
// Default install directory: the parent of the executable's folder.
std::string GetDefaultInstallDir();
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
// Whether the path names an existing directory. One trailing "/" or "\" is
// dropped first ("/" itself stays the root directory), so a directory gives
// the same answer with and without its trailing separator.
bool IsDirectory(const std::string& path);
// The full form of a path: a relative one is taken from the current folder
// (an absolute one, or any path when the folder cannot be read, stays as
// it is). Empty and "." steps are dropped; ".." steps take the last step
// off when foldParentSteps is set, else they stay (only the file system
// knows where they lead when links are involved).
std::string FullPath(const std::string& path, bool foldParentSteps);
// dir + "/" + name, without doubling a separator that dir already ends in;
// name alone when dir is empty.
std::string JoinDirAndName(const std::string& dir, const std::string& name);
