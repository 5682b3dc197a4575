/*
 * Pure string helpers for the values of form widgets. They cover float forcing, splitting XY field
 * text, reading preset items, LED button states, matching chooser items and parsing form booleans.
 * Each result depends only on the arguments.
 */
#include "forms/core/formvalues.h"

#include <cmath>
#include <cstdio>

#include "platform/strutil.h"

namespace formvalues {

// Only finite whole numbers are reformatted: "3" gives "3.0", while "2.5" and "inf" come back as
// given.
std::string ForceFloat(const std::string& text)
{
    double v = AtofC(text);
    if (!std::isfinite(v) || v != std::floor(v))
        return text;
    return StrFormat("%.1f", v);
}

// x is the first character plus the run of digits and dots after it; one separator character is
// skipped and the rest is y. Example: " -1.5,2 " gives "-1.5" and "2", and "7" gives "7" and "".
std::pair<std::string, std::string> SplitXY(const std::string& text)
{
    std::string t = Trim(text);
    if (t.empty())
        return {};
    std::size_t end = 1;
    while (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || t[end] == '.'))
        ++end;
    std::string x = t.substr(0, end);
    std::string y = end + 1 < t.size() ? t.substr(end + 1) : std::string();
    return {x, y};
}

namespace {
bool IsBlank(char c) { return IsTrimSpace(c); }

// The first word of s from pos on, as "%s" reads it.
std::string ScanWord(const std::string& s, std::size_t pos)
{
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    std::size_t end = pos;
    while (end < s.size() && !IsBlank(s[end]))
        ++end;
    return s.substr(pos, end - pos);
}
} // namespace

std::string PresetWord(const std::string& item) { return ScanWord(item, 0); }

// Example: "a, b c" gives "a" and "b"; an item without a comma gives the whole item and "".
std::pair<std::string, std::string> PresetPair(const std::string& item)
{
    std::size_t comma = item.find(',');
    if (comma == std::string::npos)
        return {item, std::string()};
    // "%[^,]" fails on an empty run: nothing is read at all.
    if (comma == 0)
        return {};
    return {item.substr(0, comma), ScanWord(item, comma + 1)};
}

// Only state 1 means on; any other state gives the off value.
std::string LedStateValue(int state, const std::string& envOn, const std::string& envOff)
{
    if (state == 1)
        return envOn.empty() ? "1" : envOn;
    return envOff.empty() ? "0" : envOff;
}

bool LedIsOnValue(const std::string& text, const std::string& envOn)
{
    return text == "1" || text == envOn || EqualNoCase(text, "true");
}

// Exact case-insensitive matches win over prefixes, both searched from index first. Example: items
// {"Lower", "Lo"} with "lo" give 1; "lowe" gives 0; no match gives -1.
int MatchItem(const std::vector<std::string>& items, const std::string& text, int first)
{
    for (int i = first; i < static_cast<int>(items.size()); ++i)
        if (EqualNoCase(items[i], text))
            return i;
    std::string lower = ToLowerAscii(text);
    for (int i = first; i < static_cast<int>(items.size()); ++i)
        if (StartsWith(ToLowerAscii(items[i]), lower))
            return i;
    return -1;
}

// Only the exact lower-case words are recognised; anything else is converted with AtoiC.
int ParseFormBool(const std::string& text)
{
    if (text == "false")
        return 0;
    if (text == "true")
        return 1;
    return AtoiC(text);
}

} // namespace formvalues
