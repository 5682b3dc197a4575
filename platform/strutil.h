#pragma once
// Small string helpers shared by every subsystem.
#include <cstdarg>
#include <string>
#include <vector>

// printf into a string of any length.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list ap);

// Whitespace of the trimming rules: space, TAB, LF, VT, FF and CR.
bool IsTrimSpace(char c);
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// ASCII case folding.
std::string ToLowerAscii(std::string s);
int CompareNoCase(const std::string& a, const std::string& b);
bool EqualNoCase(const std::string& a, const std::string& b);
struct LessNoCase {
    bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
};

bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);
// Every "\" turned into "/".
std::string ToSlashes(std::string s);
// Every CR LF pair turned into LF (for showing text whose lines end either
// way); a lone CR stays.
std::string CrLfToLf(const std::string& s);

// Numbers as atof and atoi read them, in the C locale whatever the user's:
// leading blanks, a sign, the longest number at the front (for reals
// hexadecimal, "inf" and "nan" too, an overflow giving an infinity); 0 when
// nothing converts. Integers are kept inside the range of int.
double AtofC(const std::string& s);
int AtoiC(const std::string& s);
