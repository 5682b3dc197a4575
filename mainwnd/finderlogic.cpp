/*
 * Holds window-free helpers: binary search over lists sorted with LessNoCase, building the Menu
 * Finder list with letter headings, clamping the Render History limit, reading history entries and
 * directory names, and re-basing export paths. SortedInsertPos and FindNoCase only give correct
 * answers on a list already sorted with LessNoCase, which is the order MenuFinderEntries produces.
 */
#include "mainwnd/finderlogic.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/brapp.h"
#include "document/exportoptions.h"
#include "platform/strutil.h"

std::size_t SortedInsertPos(const std::vector<std::string>& sorted, const std::string& name)
{
    // Example: inserting "b" into {"A", "B", "c"} gives 2, after the existing "B".
    return static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), name, LessNoCase()) -
                                    sorted.begin());
}

std::size_t FindNoCase(const std::vector<std::string>& sorted, const std::string& name)
{
    // lower_bound gives the first entry not less than the name, and the equality check rejects a
    // mere neighbour. Example: "B" in {"a", "b"} gives 1, while "bb" gives npos.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name, LessNoCase());
    if (it != sorted.end() && EqualNoCase(*it, name))
        return static_cast<std::size_t>(it - sorted.begin());
    return std::string::npos;
}

std::string MenuFinderLetter(const std::string& name)
{
    if (name.empty())
        return std::string();
    const unsigned char c = static_cast<unsigned char>(name[0]);
    std::size_t len = 1;
    // The lead byte sets the length: 0xF0 and up gives 4, 0xE0 gives 3, 0xC0 gives 2, anything
    // else 1. A stray continuation byte at the start counts as one byte.
    if (c >= 0xF0)
        len = 4;
    else if (c >= 0xE0)
        len = 3;
    else if (c >= 0xC0)
        len = 2;
    // A broken sequence keeps only its continuation bytes.
    std::size_t n = 1;
    // Stops at the first byte that is not a continuation (top bits 10) or at the end of the
    // string. A truncated sequence therefore yields fewer bytes than its lead byte asks for.
    while (n < len && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        ++n;
    std::string letter = name.substr(0, n);
    // Only ASCII lower case is raised, so "apple" and "Apple" share the heading "A".
    if (c >= 'a' && c <= 'z')
        letter[0] = static_cast<char>(c - 'a' + 'A');
    return letter;
}

std::string MenuFinderHeading(const std::string& letter)
{
    return "------------ " + letter + " -------------------------------";
}

std::vector<std::string> MenuFinderEntries(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), LessNoCase());
    std::vector<std::string> out;
    // Reserves room for every name plus 40 headings; more headings simply grow the vector.
    out.reserve(sorted.size() + 40);
    std::optional<std::string> remembered;
    for (const std::string& name : sorted) {
        std::string letter = MenuFinderLetter(name);
        // Example: {"banana", "Avocado", "apple"} becomes heading A, "apple", "Avocado", heading
        // B, "banana". An empty name gets a heading with an empty letter.
        if (!remembered || *remembered != letter) {
            out.push_back(MenuFinderHeading(letter));
            remembered = letter;
        }
        out.push_back(name);
    }
    return out;
}

int HistoryLimit(std::optional<float> setting)
{
    // No setting, or NaN, gives 100.
    if (!setting || std::isnan(*setting))
        return 100;
    // Example: 12.9 gives 12 and -3.7 gives -3. 1e10 and +infinity give INT_MAX; the lower bound
    // handles -infinity.
    const double v = std::trunc(static_cast<double>(*setting));
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool ParseHistoryEntry(const std::string& entry, int& number, std::string& name)
{
    std::size_t i = 0;
    // Leading blanks are skipped, but a sign is kept in the text handed to strtoll.
    while (i < entry.size() && IsBlank(entry[i]))
        ++i;
    std::size_t start = i;
    if (i < entry.size() && (entry[i] == '-' || entry[i] == '+'))
        ++i;
    std::size_t digits = i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9')
        ++i;
    // At least one digit is needed: "-x" and "abc" fail and leave number and name untouched.
    if (i == digits)
        return false;
    errno = 0;
    long long v = std::strtoll(entry.substr(start, i - start).c_str(), nullptr, 10);
    // Example: "  42 shot.tif extra" gives 42 and "shot.tif". A number beyond the int range fails,
    // and nothing after the number gives an empty name.
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    number = static_cast<int>(v);
    while (i < entry.size() && IsBlank(entry[i]))
        ++i;
    std::size_t end = i;
    while (end < entry.size() && !IsBlank(entry[end]))
        ++end;
    name = entry.substr(i, end - i);
    return true;
}

bool IsHistoryDirName(const std::string& component)
{
    // Required explicitly, because all_of is true for an empty string.
    if (component.empty())
        return false;
    return std::all_of(component.begin(), component.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RebaseExportPaths(CExportOptions& opts, const std::string& title, const ExportExtensions& ext)
{
    // Every path keeps its own directory and takes the base name of the title. Example:
    // "out/old.sl" with title "Wood" and extension ".sl" becomes "out/Wood.sl".
    const std::string base = CBrApp::GetPathBaseName(title);
    auto rebase = [&](std::string& path, const std::string& e) { path = CBrApp::GetPathDir(path) + base + e; };
    rebase(opts.m_documentPath, ext.document);
    rebase(opts.m_shaderSourcePath, ext.shaderSource);
    rebase(opts.m_compiledShaderPath, ext.compiledShader);
    rebase(opts.m_shaderInterfacePath, ext.shaderInterface);
    rebase(opts.m_renderInterfacePath, ext.renderInterface);
}
