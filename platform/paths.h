#pragma once
// Locations of the running program.
#include <string>

// Folder of the running executable (no trailing "/").
std::string GetExeDir();
// Default install directory: the parent of the executable's folder.
std::string GetDefaultInstallDir();
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
