#include "dudiopts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace dudi {

namespace {

// Blanks as the C locale has them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view s, size_t i)
{
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return i;
}

size_t SkipDigits(std::string_view s, size_t i)
{
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i;
}

// One line without its line end; false when it is not a setenv line of
// one of the names.
bool ReadLine(std::string_view l, std::span<const std::string_view> names, std::string& name, std::string& value)
{
    size_t i = SkipBlanks(l, 0);
    constexpr std::string_view kSetenv = "setenv";
    if (l.substr(i, kSetenv.size()) != kSetenv)
        return false;
    i += kSetenv.size();
    if (i >= l.size() || !IsBlank(l[i]))
        return false;
    i = SkipBlanks(l, i);
    size_t e = i;
    while (e < l.size() && !IsBlank(l[e]))
        ++e;
    if (e == i)
        return false;
    // The value: what follows the name without the blanks around it.
    size_t vb = SkipBlanks(l, e), ve = l.size();
    while (ve > vb && IsBlank(l[ve - 1]))
        --ve;
    const std::string_view v = l.substr(vb, ve - vb);
    const std::string_view n = l.substr(i, e - i);
    if (std::find(names.begin(), names.end(), n) == names.end())
        return false;
    name.assign(n);
    value = UnquoteOption(v);
    return true;
}

// The value of a run of decimal digits, read in place: infinity when it is
// larger than a double.
double DigitsValue(std::string_view digits)
{
    double d = HUGE_VAL;
    std::from_chars(digits.data(), digits.data() + digits.size(), d);  // leaves d when out of range
    return d;
}

}  // namespace

std::string UnquoteOption(std::string_view s)
{
    if (s.empty() || s[0] != '"')
        return std::string(s);
    std::string out;
    out.reserve(s.size() - 1);  // no more than the quoted text
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[i + 1];
            ++i;
            continue;
        }
        if (s[i] == '"')
            break;
        out += s[i];
    }
    return out;
}

std::map<std::string, std::string> ReadRenderOptions(const std::string& text,
                                                     std::span<const std::string_view> names)
{
    std::map<std::string, std::string> opt;
    const std::string_view all(text);
    size_t pos = 0;
    std::string name, value;
    while (pos <= all.size()) {
        const size_t e = all.find('\n', pos);
        std::string_view l = all.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        if (ReadLine(l, names, name, value))
            opt[name] = std::move(value);
        if (e == std::string_view::npos)
            break;
        pos = e + 1;
    }
    return opt;
}

bool LeadingNumber(const std::string& v, double& out, size_t* end)
{
    const std::string_view s(v);
    const size_t start = SkipBlanks(s, 0);
    size_t i = start;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // strtod reads a number of this form as it stands, so it reads it in
    // place, without a copy, but for the 0 before an x ("0x1f"), which it
    // would read as hexadecimal.
    const bool hex = i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    const size_t intEnd = SkipDigits(s, i);
    if (intEnd > i) {
        i = intEnd;
        if (i < s.size() && s[i] == '.')
            i = SkipDigits(s, i + 1);
    } else {
        if (i + 1 >= s.size() || s[i] != '.' || !IsDigit(s[i + 1]))
            return false;
        i = SkipDigits(s, i + 1);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        const size_t expEnd = SkipDigits(s, k);
        if (expEnd > k)
            i = expEnd;
    }
    out = std::strtod(hex ? std::string(s.substr(start, i - start)).c_str() : v.c_str() + start, nullptr);
    if (end)
        *end = i;
    return true;
}

bool ReadResolution(const std::string& v, double& w, double& h, size_t* end)
{
    const std::string_view s(v);
    const size_t wb = SkipBlanks(s, 0), we = SkipDigits(s, wb);
    if (we == wb)
        return false;
    // Between the numbers: blanks and at most one other character, at
    // least one character in all.
    size_t hb = we;
    int others = 0;
    while (hb < s.size() && !IsDigit(s[hb])) {
        if (!IsBlank(s[hb]))
            ++others;
        ++hb;
    }
    if (hb == s.size() || hb == we || others > 1)
        return false;
    const size_t he = SkipDigits(s, hb);
    w = DigitsValue(s.substr(wb, we - wb));
    h = DigitsValue(s.substr(hb, he - hb));
    if (end)
        *end = he;
    return true;
}

bool OnlyBlanksFrom(const std::string& v, size_t at) { return SkipBlanks(v, at) == v.size(); }

}  // namespace dudi
