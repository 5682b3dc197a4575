/*
 * Turns a cast's values into literal text for generated code. A cast's format is checked against
 * what its name says it holds: one number, three or four numbers, one text, or nothing.
 * ParseFormat is the single check: SetFormat stores a format only if it passes, and FormatNumbers
 * and FormatText parse it again and hand printf only conversions rebuilt from accepted parts.
 * Create and CopyOf map a name to its class, and any unlisted name becomes a generic cast holding
 * its literal as plain text. The As... helpers are dynamic_cast tests, so an object whose class
 * does not match its name falls to the generic branch or an empty literal.
 */
#include "opmodel/cast.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// What a cast's values are to a format.
enum class ValueKind { none, number, text };

struct CastShape {
    ValueKind kind;
    // The most conversions a format for this cast may contain.
    int count;
};

CastShape ShapeOf(const std::string& name)
{
    if (name == "float")
        return {ValueKind::number, 1};
    if (name == "xyz")
        return {ValueKind::number, 3};
    if (name == "rgb")
        return {ValueKind::number, 3};
    if (name == "rgba")
        return {ValueKind::number, 4};
    if (name == "string")
        return {ValueKind::text, 1};
    // Unlisted names take no values, so their only allowed format is the empty one.
    return {ValueKind::none, 0};
}

// Widths and precisions beyond this are refused: they only make printf's
// output huge (or overflow its int count).
constexpr long kMaxFieldSize = 4096;

// One piece of a parsed format: literal text, or one conversion rebuilt
// from the parts we accepted (so printf only ever sees our own spec).
struct FormatPiece {
    bool isConversion = false;
    std::string text;
};

// Splits a format into literal text and conversions of the given kind.
// False for anything else: unknown or unfitting conversions, "*" widths,
// positional arguments, length modifiers other than "l" on numbers, more
// conversions than values, a lone "%" at the end.
bool ParseFormat(const std::string& format, CastShape shape, std::vector<FormatPiece>* pieces)
{
    // With pieces null, the parse only validates the format. Example: xyz with "(%.2f, %.2f,
    // %.2f)" gives "(", "%.2f", ", ", "%.2f", ", ", "%.2f", ")".
    int conversions = 0;
    std::string literal;
    auto flushLiteral = [&]() {
        if (pieces && !literal.empty())
            pieces->push_back({false, literal});
        literal.clear();
    };
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        char c = format[i];
        if (c != '%') {
            literal += c;
            ++i;
            continue;
        }
        ++i;
        // "%%" becomes a single "%" in a literal piece; literal pieces are appended verbatim,
        // never passed to printf.
        if (i < n && format[i] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        std::string spec = "%";
        while (i < n && (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '#' || format[i] == '0'))
            spec += format[i++];
        std::string digits;
        while (i < n && format[i] >= '0' && format[i] <= '9')
            digits += format[i++];
        if (!digits.empty()) {
            // Digit strings longer than five characters are refused before strtol, so it never
            // parses a huge number; a width of 4096 passes and 5000 is refused.
            if (digits.size() > 5 || std::strtol(digits.c_str(), nullptr, 10) > kMaxFieldSize)
                return false;
            spec += digits;
        }
        if (i < n && format[i] == '.') {
            spec += format[i++];
            std::string prec;
            while (i < n && format[i] >= '0' && format[i] <= '9')
                prec += format[i++];
            // "%.f" has empty precision, read as 0, and the bare "." is kept in the spec, where
            // printf reads it the same way.
            if (prec.size() > 5 || std::strtol(prec.empty() ? "0" : prec.c_str(), nullptr, 10) > kMaxFieldSize)
                return false;
            spec += prec;
        }
        if (i >= n)
            return false;
        // The "l" is skipped and not copied into the spec, and only for numbers, so "%ls" is
        // refused for text.
        if (shape.kind == ValueKind::number && format[i] == 'l')
            ++i;  // "%lf": no effect on a double
        if (i >= n)
            return false;
        char conv = format[i++];
        bool fits = false;
        if (shape.kind == ValueKind::number)
            fits = std::string("eEfFgGaA").find(conv) != std::string::npos;
        else if (shape.kind == ValueKind::text)
            fits = conv == 's';
        if (!fits)
            return false;
        // With float, "%f %f" is refused here at the second conversion.
        if (++conversions > shape.count)
            return false;
        spec += conv;
        // The pending literal is flushed first so the pieces keep the order they have in the
        // format.
        flushLiteral();
        if (pieces)
            pieces->push_back({true, spec});
    }
    flushLiteral();
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// `spec` is one conversion built by ParseFormat for numbers.
void AppendNumber(std::string& out, const std::string& spec, double value)
{
    char small[64];
    // snprintf returns the full length the output needs, even when the 64-byte buffer cut it
    // short.
    int len = std::snprintf(small, sizeof small, spec.c_str(), value);
    // An error or empty output appends nothing.
    if (len <= 0)
        return;
    if (static_cast<std::size_t>(len) < sizeof small) {
        out.append(small, static_cast<std::size_t>(len));
        return;
    }
    // Too long for the small buffer: format again into a buffer of exactly len plus the
    // terminator.
    std::string buf(static_cast<std::size_t>(len) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
    out.append(buf.data(), static_cast<std::size_t>(len));
}

// `spec` is one "s" conversion built by ParseFormat.
void AppendText(std::string& out, const std::string& spec, const std::string& value)
{
    // A size-0 call with a null buffer only measures the needed length.
    int len = std::snprintf(nullptr, 0, spec.c_str(), value.c_str());
    if (len <= 0)
        return;
    std::string buf(static_cast<std::size_t>(len) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value.c_str());
    out.append(buf.data(), static_cast<std::size_t>(len));
}
#pragma GCC diagnostic pop

std::string FormatNumbers(const std::string& name, const std::string& format, std::initializer_list<double> values)
{
    std::vector<FormatPiece> pieces;
    pieces.reserve(8);
    if (!ParseFormat(format, ShapeOf(name), &pieces))
        return std::string();
    std::string out;
    const double* next = values.begin();
    for (const FormatPiece& p : pieces) {
        if (!p.isConversion)
            out += p.text;
        else if (next != values.end())
            AppendNumber(out, p.text, *next++);
    }
    return out;
}

std::string FormatText(const std::string& format, const std::string& value)
{
    std::vector<FormatPiece> pieces;
    if (!ParseFormat(format, ShapeOf("string"), &pieces))
        return std::string();
    std::string out;
    for (const FormatPiece& p : pieces) {
        if (!p.isConversion)
            out += p.text;
        else
            AppendText(out, p.text, value);
    }
    return out;
}

} // namespace

bool COpCast::IsFormatAllowed(const std::string& castName, const std::string& format)
{
    CastShape shape = ShapeOf(castName);
    if (shape.kind == ValueKind::none)
        return format.empty();
    return ParseFormat(format, shape, nullptr);
}

bool COpCast::SetFormat(const std::string& format)
{
    // A refused format leaves the old m_format in place.
    if (!IsFormatAllowed(m_name, format))
        return false;
    m_format = format;
    return true;
}

std::string COpCast::GetLiteral() const
{
    // An empty format parses to no pieces, so named casts give an empty literal until a format is
    // set.
    if (m_name == "string") {
        if (const COpCastString* s = AsString()) {
            // With the quote flag, value abc becomes "abc" with its double quotes before
            // formatting.
            std::string text = s->m_quoteFlag ? "\"" + s->m_value + "\"" : s->m_value;
            return FormatText(m_format, text);
        }
    } else if (m_name == "float") {
        if (const COpCastFloat* f = AsFloat())
            return FormatNumbers(m_name, m_format, {f->m_value});
    } else if (m_name == "rgb") {
        if (const COpCastRgb* c = AsRgb())
            return FormatNumbers(m_name, m_format, {c->m_r, c->m_g, c->m_b});
    } else if (m_name == "rgba") {
        if (const COpCastRgba* c = AsRgba())
            return FormatNumbers(m_name, m_format, {c->m_r, c->m_g, c->m_b, c->m_a});
    } else if (m_name == "xyz") {
        if (const COpCastXyz* p = AsXyz())
            return FormatNumbers(m_name, m_format, {p->m_x, p->m_y, p->m_z});
    }
    // A generic cast (or a cast whose class does not match its name).
    if (const COpCastGeneric* g = AsGeneric())
        return g->m_value;
    return std::string();
}

COpCast* COpCast::Create(const std::string& name)
{
    if (name == "float")
        return new COpCastFloat;
    if (name == "xyz")
        return new COpCastXyz;
    if (name == "rgb")
        return new COpCastRgb;
    if (name == "rgba")
        return new COpCastRgba;
    if (name == "string")
        return new COpCastString;
    // Any unlisted name, including names starting with "generic", becomes a generic cast that
    // carries the name.
    return new COpCastGeneric(name);
}

COpCast* COpCast::CopyOf(const COpCast& src)
{
    const std::string& name = src.m_name;
    // When the name and the class agree, the copy keeps every field of the source.
    if (name == "float" && src.AsFloat())
        return new COpCastFloat(*src.AsFloat());
    if (name == "xyz" && src.AsXyz())
        return new COpCastXyz(*src.AsXyz());
    if (name == "rgb" && src.AsRgb())
        return new COpCastRgb(*src.AsRgb());
    if (name == "rgba" && src.AsRgba())
        return new COpCastRgba(*src.AsRgba());
    if (name == "string" && src.AsString())
        return new COpCastString(*src.AsString());
    // A generic object is copied as-is only when its name is not one of the five listed names.
    if (ShapeOf(name).kind == ValueKind::none && src.AsGeneric())
        return new COpCastGeneric(*src.AsGeneric());
    // The object is not of the class its name selects: a fresh cast of that
    // class with the name and format.
    COpCast* copy = Create(name);
    copy->m_format = src.m_format;
    return copy;
}

// Each helper returns null when the object is not of that class.
COpCastFloat* COpCast::AsFloat() { return dynamic_cast<COpCastFloat*>(this); }
COpCastXyz* COpCast::AsXyz() { return dynamic_cast<COpCastXyz*>(this); }
COpCastRgb* COpCast::AsRgb() { return dynamic_cast<COpCastRgb*>(this); }
COpCastRgba* COpCast::AsRgba() { return dynamic_cast<COpCastRgba*>(this); }
COpCastString* COpCast::AsString() { return dynamic_cast<COpCastString*>(this); }
COpCastGeneric* COpCast::AsGeneric() { return dynamic_cast<COpCastGeneric*>(this); }
const COpCastFloat* COpCast::AsFloat() const { return dynamic_cast<const COpCastFloat*>(this); }
const COpCastXyz* COpCast::AsXyz() const { return dynamic_cast<const COpCastXyz*>(this); }
const COpCastRgb* COpCast::AsRgb() const { return dynamic_cast<const COpCastRgb*>(this); }
const COpCastRgba* COpCast::AsRgba() const { return dynamic_cast<const COpCastRgba*>(this); }
const COpCastString* COpCast::AsString() const { return dynamic_cast<const COpCastString*>(this); }
const COpCastGeneric* COpCast::AsGeneric() const { return dynamic_cast<const COpCastGeneric*>(this); }
