/*
 * String helpers that work on bytes and ASCII only: formatting into a string of any length,
 * trimming, case folding, prefix and suffix checks, number parsing pinned to the C locale, and
 * line-end conversion.
 */
#include "platform/strutil.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string StrFormatV(const char* fmt, va_list ap)
{
    char buf[512];
    va_list copy;
    // The first vsnprintf reads a copy, because reading a va_list consumes it; this leaves ap
    // fresh for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    // A 600-character result gives n = 600, too long for buf. One extra byte holds the terminator
    // that vsnprintf writes, then the string is cut back to 600.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string StrFormat(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = StrFormatV(fmt, ap);
    va_end(ap);
    return s;
}

bool IsTrimSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string TrimLeft(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && IsTrimSpace(s[b]))
        ++b;
    return s.substr(b);
}

std::string TrimRight(const std::string& s)
{
    std::size_t e = s.size();
    while (e > 0 && IsTrimSpace(s[e - 1]))
        --e;
    return s.substr(0, e);
}

std::string Trim(const std::string& s)
{
    return TrimRight(TrimLeft(s));
}

std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    // Compares bytes as unsigned values after folding A-Z only. When one string is a prefix of the
    // other, the shorter sorts first, so "abc" sorts below "ABCD".
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ToSlashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

double AtofC(const std::string& s)
{
    // Made once per run; if the C locale cannot be created, plain strtod in the current locale is
    // used instead.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return std::strtod(s.c_str(), nullptr);
    return strtod_l(s.c_str(), nullptr, cLocale);
}

int AtoiC(const std::string& s)
{
    errno = 0;
    long v = std::strtol(s.c_str(), nullptr, 10);
    // strtol saturates at LONG_MAX or LONG_MIN. Where long is wider than int, "3000000000" is then
    // clamped here to INT_MAX.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::string CrLfToLf(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}
