// The render options of the render tool: the file of lines
// "setenv NAME VALUE" that BRND_RENOPTS names, and the numbers in its
// values. Everything is read in one pass without recursion, so a line or a
// value of any length is read.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace dudi {

// The largest options file read; a larger one is refused unread. Read, it
// takes at most its size once more for the values kept.
constexpr size_t kMaxOptionsBytes = 8u << 20;

// The options of the file's text that are named in `names`; the others are
// passed over unkept. A line is "setenv", one or more blanks, the name (no
// blanks) and the value; blanks may stand before "setenv" and around the
// value, and a line may end in CR LF. A value in double quotes is unquoted
// (a backslash escapes the next character, the closing quote ends it);
// a value is kept whatever bytes it holds, a CR among them. Every other
// line is ignored. A later line of a name replaces an earlier one. The
// values kept take no more than the lines they come from.
std::map<std::string, std::string> ReadRenderOptions(const std::string& text,
                                                     std::span<const std::string_view> names);

// A value in double quotes without them; any other value as it stands.
std::string UnquoteOption(std::string_view s);

// The number a value starts with, after blanks: an optional sign, digits
// with an optional point ("5", "5.", "5.25") or a point and digits (".5"),
// and an optional exponent ("e-3"). False when the value starts with none.
// end, when given, receives where the number ends.
bool LeadingNumber(const std::string& v, double& out, size_t* end = nullptr);

// The picture size "W,H" at the start of a value: blanks, the digits of W,
// one character other than a digit with blanks around it ("640 480",
// "640 x 480"), the digits of H. False when the value starts otherwise.
// end, when given, receives where H ends.
bool ReadResolution(const std::string& v, double& w, double& h, size_t* end = nullptr);

// True when the value holds nothing but blanks from at on.
bool OnlyBlanksFrom(const std::string& v, size_t at);

}  // namespace dudi
