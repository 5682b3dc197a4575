#pragma once
// The window-free rules of the finder windows, Render History and the Export
// Options window: sorted name lists, the Menu Finder's headings, the
// history's limit and entries, and the re-basing of export paths.
#include <optional>
#include <string>
#include <vector>

class CExportOptions;

// Where a name goes in a list kept in ASCII-case-folded byte order: after
// every entry that sorts before it or equal to it.
std::size_t SortedInsertPos(const std::vector<std::string>& sorted, const std::string& name);
// The first entry equal to the name without regard to case, or npos.
std::size_t FindNoCase(const std::vector<std::string>& sorted, const std::string& name);

// The Menu Finder's letter of a name: its first character (a whole UTF-8
// sequence), upper-cased when it is an ASCII letter.
std::string MenuFinderLetter(const std::string& name);
// The Menu Finder's heading for a letter.
std::string MenuFinderHeading(const std::string& letter);
// The Menu Finder's entries: the names sorted without regard to case (equal
// ones keep their order), a heading before each new letter.
std::vector<std::string> MenuFinderEntries(const std::vector<std::string>& names);

// The number of entries Render History keeps: the setting truncated toward
// zero and held within the int range; none (or NaN) gives 100.
int HistoryLimit(std::optional<float> setting);

// A Render History entry "<n> <name>": the number at its start and the next
// run of non-blank characters after it. FALSE when no number can be read (a
// number beyond the int range counts as unreadable).
bool ParseHistoryEntry(const std::string& entry, int& number, std::string& name);
// Whether a component names a history directory (decimal digits only).
bool IsHistoryDirName(const std::string& component);

// The extensions the export paths take when they are re-based.
struct ExportExtensions {
    std::string document, shaderSource, compiledShader, shaderInterface, renderInterface;
};
// Each of the five destination paths becomes its own directory, the base
// name of the title and its kind's extension; the script and flags stay.
void RebaseExportPaths(CExportOptions& opts, const std::string& title, const ExportExtensions& ext);
