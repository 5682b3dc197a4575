#pragma once
// Casts: the data types a button can take, each with its value and the
// editing hints of that type. Behaviour is chosen by the cast's name
// ("float", "xyz", "rgb", "rgba", "string"; any other name is generic).
#include <string>
#include <vector>

class COpCastFloat;
class COpCastXyz;
class COpCastRgb;
class COpCastRgba;
class COpCastString;
class COpCastGeneric;

class COpCast {
public:
    virtual ~COpCast() = default;

    // The type word: "float", "xyz", "rgb", "rgba", "string", or a word
    // beginning with "generic" (normally "generic:" and a type word).
    std::string m_name;
    // printf format the literal is made from. Empty for generic casts and
    // for the casts of outputs. Set it through SetFormat, which checks it.
    std::string m_format;

    // Sets m_format when the format fits this cast's values (see
    // IsFormatAllowed); false, with m_format unchanged, when it is refused.
    bool SetFormat(const std::string& format);
    // True when `format` may be used for a cast named `castName`: literal
    // text, "%%" and at most as many conversions as the cast has values,
    // each of the value's kind (floating conversions e f g a, upper or lower
    // case, for numbers; s for strings), with flags, width and precision
    // given as digits only. Generic casts take no format: only "" passes.
    static bool IsFormatAllowed(const std::string& castName, const std::string& format);

    // The literal of this cast's current value (the first matching rule of
    // the name: string, float, rgb, rgba, xyz; any other name gives the
    // generic value text unchanged). A format that does not pass
    // IsFormatAllowed yields an empty literal.
    std::string GetLiteral() const;

    // A new cast of the class its name selects, copied from `src`: "float"
    // gives a COpCastFloat, ... "string" a COpCastString, any other name a
    // COpCastGeneric keeping that name. Owned by the caller.
    static COpCast* CopyOf(const COpCast& src);
    // A fresh cast of the class `name` selects (generic: named `name`).
    static COpCast* Create(const std::string& name);

    // The object as its class, or null when it is of another class (for
    // instance a generic cast whose name happens to read "float").
    COpCastFloat* AsFloat();
    COpCastXyz* AsXyz();
    COpCastRgb* AsRgb();
    COpCastRgba* AsRgba();
    COpCastString* AsString();
    COpCastGeneric* AsGeneric();
    const COpCastFloat* AsFloat() const;
    const COpCastXyz* AsXyz() const;
    const COpCastRgb* AsRgb() const;
    const COpCastRgba* AsRgba() const;
    const COpCastString* AsString() const;
    const COpCastGeneric* AsGeneric() const;

protected:
    COpCast() = default;
    explicit COpCast(const std::string& name) : m_name(name) {}
    COpCast(const COpCast&) = default;
    COpCast& operator=(const COpCast&) = default;
};

class COpCastFloat : public COpCast {
public:
    COpCastFloat() : COpCast("float") {}
    COpCastFloat(const COpCastFloat&) = default;
    COpCastFloat& operator=(const COpCastFloat&) = default;

    float m_value = 0;
    float m_min = 0;
    float m_max = 0;
    int m_isInt = 0;
};

class COpCastXyz : public COpCast {
public:
    COpCastXyz() : COpCast("xyz") {}
    COpCastXyz(const COpCastXyz&) = default;
    COpCastXyz& operator=(const COpCastXyz&) = default;

    float m_x = 0;
    float m_y = 0;
    float m_z = 0;
    float m_min = 0;
    float m_max = 0;
    int m_isInt = 0;
};

class COpCastRgb : public COpCast {
public:
    COpCastRgb() : COpCast("rgb") {}
    COpCastRgb(const COpCastRgb&) = default;
    COpCastRgb& operator=(const COpCastRgb&) = default;

    float m_r = 0;
    float m_g = 0;
    float m_b = 0;
};

class COpCastRgba : public COpCast {
public:
    COpCastRgba() : COpCast("rgba") {}
    COpCastRgba(const COpCastRgba&) = default;
    COpCastRgba& operator=(const COpCastRgba&) = default;

    float m_r = 0;
    float m_g = 0;
    float m_b = 0;
    float m_a = 0;
};

class COpCastString : public COpCast {
public:
    COpCastString() : COpCast("string") {}
    COpCastString(const COpCastString&) = default;
    COpCastString& operator=(const COpCastString&) = default;

    std::string m_value;
    int m_quoteFlag = 0;
    int m_fileFlag = 0;
    int m_noEdit = 0;
    // Preset values; an entry "_SEPARATOR_" is shown as a separator.
    std::vector<std::string> m_options;
};

class COpCastGeneric : public COpCast {
public:
    explicit COpCastGeneric(const std::string& name) : COpCast(name) {}
    COpCastGeneric(const COpCastGeneric&) = default;
    COpCastGeneric& operator=(const COpCastGeneric&) = default;

    std::string m_defaultValue;
    std::string m_value;
    int m_noEdit = 0;
    std::vector<std::string> m_options;
};
