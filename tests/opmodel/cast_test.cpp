// Casts: literals made from checked formats, refused formats, copies.
#include <gtest/gtest.h>

#include <memory>

#include "opmodel/button.h"
#include "opmodel/cast.h"

namespace {

// Each helper sets the values of one cast kind and a format that SetFormat must accept; a refused
// format fails the test at the helper.
std::unique_ptr<COpCast> FloatCast(float v, const char* fmt)
{
    auto c = std::make_unique<COpCastFloat>();
    c->m_value = v;
    EXPECT_TRUE(c->SetFormat(fmt)) << fmt;
    return c;
}

std::unique_ptr<COpCast> XyzCast(float x, float y, float z, const char* fmt)
{
    auto c = std::make_unique<COpCastXyz>();
    c->m_x = x, c->m_y = y, c->m_z = z;
    // Range and int flag are set so the cases can show that the literal ignores them.
    c->m_min = -100, c->m_max = 100, c->m_isInt = 1;
    EXPECT_TRUE(c->SetFormat(fmt)) << fmt;
    return c;
}

std::unique_ptr<COpCast> RgbCast(float r, float g, float b, const char* fmt)
{
    auto c = std::make_unique<COpCastRgb>();
    c->m_r = r, c->m_g = g, c->m_b = b;
    EXPECT_TRUE(c->SetFormat(fmt)) << fmt;
    return c;
}

std::unique_ptr<COpCast> RgbaCast(float r, float g, float b, float a, const char* fmt)
{
    auto c = std::make_unique<COpCastRgba>();
    c->m_r = r, c->m_g = g, c->m_b = b, c->m_a = a;
    EXPECT_TRUE(c->SetFormat(fmt)) << fmt;
    return c;
}

std::unique_ptr<COpCast> StringCast(const char* value, int quote, const char* fmt)
{
    auto c = std::make_unique<COpCastString>();
    c->m_value = value;
    c->m_quoteFlag = quote;
    EXPECT_TRUE(c->SetFormat(fmt)) << fmt;
    return c;
}

// A generic cast takes its name at construction and gets no format.
std::unique_ptr<COpCast> GenericCast(const char* name, const char* value)
{
    auto c = std::make_unique<COpCastGeneric>(name);
    c->m_value = value;
    return c;
}

TEST(CastLiteral, EachCastWithItsFormat)
{
    struct Case {
        const char* what;
        std::unique_ptr<COpCast> cast;
        const char* literal;
    };
    // GetLiteral passes the stored values through the checked format. 0.1f with %.10f shows
    // 0.1000000015, the float's stored value. A format may use fewer conversions than there are
    // components, so "grey %g" uses only r. Quoting adds double quotes without escaping inner
    // ones, a string value is passed as an argument and never read as a format, and an empty
    // format gives an empty literal even when quoting is on.
    Case cases[] = {
        {"float %g of one half", FloatCast(0.5f, "%g"), "0.5"},
        {"float 0.1 with %g", FloatCast(0.1f, "%g"), "0.1"},
        {"float 0.1 shows its rounding", FloatCast(0.1f, "%.10f"), "0.1000000015"},
        {"float with literal text and %%", FloatCast(0.5f, "100%% of %g;"), "100% of 0.5;"},
        {"float %lf", FloatCast(2.0f, "%lf"), "2.000000"},
        {"float with flags and width", FloatCast(1.5f, "[%+08.2f]"), "[+0001.50]"},
        {"float without conversion", FloatCast(3.0f, "0"), "0"},
        {"float empty format", FloatCast(3.0f, ""), ""},
        {"xyz ignores range and flag", XyzCast(1, -2, 3.5f, "point(%g,%g,%g)"), "point(1,-2,3.5)"},
        {"rgb components in place", RgbCast(1, 0.5f, 0, "color(%g, %g, %g)"), "color(1, 0.5, 0)"},
        {"rgb with fewer conversions", RgbCast(0.25f, 0.5f, 0, "grey %g"), "grey 0.25"},
        {"rgba four values", RgbaCast(0, 0.25f, 0.5f, 1, "%g %g %g %g"), "0 0.25 0.5 1"},
        {"string plain", StringCast("abc", 0, "%s"), "abc"},
        {"string padded", StringCast("abc", 0, "%-5s|"), "abc  |"},
        {"string quoted, inner quote kept", StringCast("a\"b", 1, "%s"), "\"a\"b\""},
        {"string value is never a format", StringCast("%s%n%d", 0, "<%s>"), "<%s%n%d>"},
        {"string without format", StringCast("abc", 1, ""), ""},
        {"generic value unchanged", GenericCast("generic:matrix", " 50% %s x "), " 50% %s x "},
        {"plain generic", GenericCast("generic", "v"), "v"},
        {"capital Float is generic", GenericCast("Float", "1.5"), "1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cast->GetLiteral(), c.literal) << c.what;
}

TEST(CastFormat, AcceptedAndRefused)
{
    struct Case {
        const char* cast;
        const char* format;
        bool allowed;
    };
    // Float allows at most one floating conversion with flags, width and precision, plus %%. Other
    // conversions, '*', positional arguments, h or L modifiers, a dangling or width-carrying %,
    // and huge width or precision are refused. Vector casts allow as many conversions as they have
    // components. String allows one plain %s, and generic only the empty format.
    const Case cases[] = {
        {"float", "", true},
        {"float", "%g", true},
        {"float", "%.3f", true},
        {"float", "% -#10.4E", true},
        {"float", "%a", true},
        {"float", "%%", true},
        {"float", "%s", false},
        {"float", "%n", false},
        {"float", "%d", false},
        {"float", "%x", false},
        {"float", "%c", false},
        {"float", "%p", false},
        {"float", "%g %g", false},  // two conversions, one value
        {"float", "%*g", false},
        {"float", "%.*g", false},
        {"float", "%1$g", false},
        {"float", "%Lg", false},
        {"float", "%hg", false},
        {"float", "%", false},
        {"float", "value %", false},
        {"float", "%5%", false},
        {"float", "%99999g", false},
        {"float", "%.100000f", false},
        {"xyz", "%g %g %g", true},
        {"xyz", "%g %g %g %g", false},
        {"rgb", "%g,%g,%g", true},
        {"rgb", "%g %s %g", false},
        {"rgba", "%g %g %g %g", true},
        {"rgba", "%g %g %g %g %g", false},
        {"string", "%s", true},
        {"string", "\"%-10.3s\"", true},
        {"string", "%d", false},
        {"string", "%g", false},
        {"string", "%n", false},
        {"string", "%ls", false},
        {"string", "%s %s", false},
        {"generic:matrix", "", true},
        {"generic:matrix", "%s", false},
        {"generic", "text", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(COpCast::IsFormatAllowed(c.cast, c.format), c.allowed) << c.cast << " " << c.format;
        std::unique_ptr<COpCast> cast(COpCast::Create(c.cast));
        // SetFormat must agree with IsFormatAllowed and keep the earlier format when it refuses.
        // "kept" is the marker for that check; generic casts start from an empty format instead.
        cast->m_format = "kept";
        if (cast->AsGeneric())
            cast->m_format.clear();
        const std::string before = cast->m_format;
        EXPECT_EQ(cast->SetFormat(c.format), c.allowed) << c.cast << " " << c.format;
        EXPECT_EQ(cast->m_format, c.allowed ? std::string(c.format) : before) << c.cast << " " << c.format;
    }
}

TEST(CastFormat, UncheckedFormatGivesEmptyLiteral)
{
    // A format placed without SetFormat is checked again before use.
    COpCastFloat f;
    f.m_value = 1;
    f.m_format = "%s%s%n";
    // Rechecking fails for both formats here, so each literal is empty instead of formatted.
    EXPECT_EQ(f.GetLiteral(), "");
    COpCastString s;
    s.m_value = "x";
    s.m_format = "%d";
    EXPECT_EQ(s.GetLiteral(), "");
}

TEST(CastCopy, ByNameKeepsClassValuesAndPresets)
{
    COpCastString s;
    s.m_value = "wood";
    s.m_quoteFlag = 1;
    s.m_fileFlag = 1;
    s.m_noEdit = 1;
    s.m_options = {"a", "_SEPARATOR_", "b"};
    ASSERT_TRUE(s.SetFormat("%s"));
    // CopyOf builds the copy from the cast's name and carries the class-specific fields: options
    // including "_SEPARATOR_", the quote, file and no-edit flags, and the format, so the literal
    // is still "\"wood\"".
    std::unique_ptr<COpCast> copy(COpCast::CopyOf(s));
    ASSERT_NE(copy->AsString(), nullptr);
    EXPECT_EQ(copy->AsString()->m_options, s.m_options);
    EXPECT_EQ(copy->GetLiteral(), "\"wood\"");
    EXPECT_EQ(copy->AsString()->m_fileFlag, 1);
    EXPECT_EQ(copy->AsString()->m_noEdit, 1);

    COpCastGeneric g("generic:matrix");
    g.m_defaultValue = "ident";
    g.m_value = "m";
    g.m_options = {"x"};
    std::unique_ptr<COpCast> gcopy(COpCast::CopyOf(g));
    ASSERT_NE(gcopy->AsGeneric(), nullptr);
    // The generic copy keeps the full name with its tail, its default value and its options.
    EXPECT_EQ(gcopy->m_name, "generic:matrix");
    EXPECT_EQ(gcopy->AsGeneric()->m_defaultValue, "ident");
    EXPECT_EQ(gcopy->AsGeneric()->m_options, g.m_options);

    // A generic cast whose name reads "float" is copied as a float cast by
    // name, without reading it as one.
    COpCastGeneric odd("float");
    std::unique_ptr<COpCast> oddCopy(COpCast::CopyOf(odd));
    EXPECT_NE(oddCopy->AsFloat(), nullptr);
    EXPECT_EQ(odd.GetLiteral(), "");
}

TEST(CastCopy, ButtonCopyHasOwnCasts)
{
    COpButton src(nullptr);
    auto* f = new COpCastFloat;
    f->m_value = 0.5f;
    f->m_min = 0, f->m_max = 2, f->m_isInt = 0;
    ASSERT_TRUE(f->SetFormat("%g"));
    src.m_casts.push_back(f);
    auto* s = new COpCastString;
    s->m_options = {"one", "two"};
    src.m_casts.push_back(s);
    src.m_casts.push_back(new COpCastGeneric("generic:matrix"));
    src.m_currentCast = 0;

    // The copy holds distinct cast objects of the same names and kinds. Setting the copy's float
    // to 1.5 leaves the source's literal at 0.5, since each GetLiteral goes through the button's
    // own current cast.
    COpButton copy(src);
    ASSERT_EQ(copy.m_casts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy.m_casts[i], src.m_casts[i]);
        EXPECT_EQ(copy.m_casts[i]->m_name, src.m_casts[i]->m_name);
    }
    ASSERT_NE(copy.m_casts[0]->AsFloat(), nullptr);
    ASSERT_NE(copy.m_casts[1]->AsString(), nullptr);
    ASSERT_NE(copy.m_casts[2]->AsGeneric(), nullptr);
    EXPECT_EQ(copy.m_casts[1]->AsString()->m_options, s->m_options);
    copy.m_casts[0]->AsFloat()->m_value = 1.5f;
    EXPECT_EQ(src.GetLiteral(), "0.5");
    EXPECT_EQ(copy.GetLiteral(), "1.5");
}

TEST(CastTypeTests, CaseSensitiveOnCurrentCast)
{
    struct Case {
        const char* name;
        int isFloat, isXyz, isRgb, isRgba, isString;
    };
    const Case cases[] = {
        {"float", 1, 0, 0, 0, 0},   {"xyz", 0, 1, 0, 0, 0},        {"rgb", 0, 0, 1, 0, 0},
        {"rgba", 0, 0, 0, 1, 0},    {"string", 0, 0, 0, 0, 1},     {"Float", 0, 0, 0, 0, 0},
        {"generic", 0, 0, 0, 0, 0}, {"generic:color", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The button holds a single cast. Type tests compare its exact name, so "Float" and both
        // generic names match none, and GetCurrentCastName gives the name as created.
        COpButton b(nullptr);
        b.m_casts.push_back(COpCast::Create(c.name));
        EXPECT_EQ(b.IsCurrentCastFloat(), c.isFloat) << c.name;
        EXPECT_EQ(b.IsCurrentCastXyz(), c.isXyz) << c.name;
        EXPECT_EQ(b.IsRgb(), c.isRgb) << c.name;
        EXPECT_EQ(b.IsRgba(), c.isRgba) << c.name;
        EXPECT_EQ(b.IsString(), c.isString) << c.name;
        EXPECT_EQ(b.GetCurrentCastName(), c.name);
    }
}

} // namespace
