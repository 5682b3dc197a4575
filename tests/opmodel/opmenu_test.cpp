// The operator catalogue: scan order, separators, nested folders, command
// ids, look-ups, and the guards of the scan.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "app/brapp.h"
#include "opmodel/opmenu.h"
#include "tests/support/testutil.h"

namespace {

// A menu as one line per item: "name=id", "-" for a separator,
// "Title[ ... ]" for a popup.
std::string Describe(const CMenu& menu)
{
    // Items are joined by single blanks, and a popup recurses into its own submenu. So nested
    // folders come out as "Title[...]" inside the line of their parent, and the first item of any
    // level has no leading blank.
    std::string out;
    for (const CMenu::Item& item : menu.GetItems()) {
        if (!out.empty())
            out += " ";
        switch (item.kind) {
        case CMenu::Item::command:
            out += item.text + "=" + std::to_string(item.id);
            break;
        case CMenu::Item::separator:
            out += "-";
            break;
        case CMenu::Item::popup:
            out += item.text + "[" + Describe(*item.subMenu) + "]";
            break;
        }
    }
    return out;
}

// theOpMenu is one global catalogue shared by every test here. SetUp resets the application before
// clearing it, and TearDown clears it again, so no entries or ids leak from one test into the
// next.
class OpMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::ResetApp();
        theOpMenu.Clear();
    }
    void TearDown() override { theOpMenu.Clear(); }
};

TEST_F(OpMenuTest, FixtureLibraryInTwoDirectories)
{
    brtest::Capture cap;
    theApp.m_libPath = brtest::Fixture("opmenu");
    // The directory "missing" is named but absent: the log check below holds only the NOISE
    // warning, so a directory that does not exist is passed over silently.
    theApp.m_menuDirs = {"lib1", "lib2", "missing"};
    theApp.ReloadOpMenu();

    // Ids start at 40960 and step by 2 for each operator, while separators and popup titles take
    // none. For example, a=40960, then a separator, b=40962, marble=40964, and inside Shading
    // wood=40966. The second library's items follow the first's in the same menu.
    EXPECT_EQ(Describe(theOpMenu),
              "a=40960 - b=40962 marble=40964 Shading[wood=40966 - Inner[grain=40968]] Noise=40970 extra=40972");
    // m_names keeps menu order across both libraries, nested names included, with each name
    // spelled as its first library gave it.
    EXPECT_EQ(theOpMenu.m_names, (std::vector<std::string>{"a", "b", "marble", "wood", "grain", "Noise", "extra"}));
    // Names are unique without regard to case: lib2's NOISE clashes with lib1's Noise, is warned
    // about and not listed, while lib2's extra still is.
    EXPECT_EQ(cap.log, "WARNING: operator NOISE is not unique\r\n");
    // Every popup made is recorded, the empty one too.
    EXPECT_EQ(theOpMenu.m_subMenus.size(), 3u);

    struct Lookup {
        const char* name;
        int id;
        const char* file;
    };
    // Each look-up name is matched without regard to case, and the entry's path joins the fixture
    // root, the library directory and the numbered file and folder names down to it.
    const Lookup lookups[] = {
        {"noise", 40970, "lib1/0500.Noise"},
        {"NOISE", 40970, "lib1/0500.Noise"},
        {"Noise", 40970, "lib1/0500.Noise"},
        {"GRAIN", 40968, "lib1/0300.Shading/0020.Inner/0010.grain"},
        {"extra", 40972, "lib2/0200.extra"},
    };
    for (const Lookup& l : lookups) {
        COpMenuEntry* e = theOpMenu.FindByName(l.name);
        ASSERT_NE(e, nullptr) << l.name;
        EXPECT_EQ(e->m_id, l.id) << l.name;
        EXPECT_EQ(e->GetPath(), brtest::Fixture("opmenu") + "/" + l.file) << l.name;
        EXPECT_EQ(theOpMenu.FindById(l.id), e) << l.name;
    }
    // Whatever case the look-up used, the entry keeps the spelling it was listed with.
    EXPECT_EQ(theOpMenu.FindByName("noise")->GetName(), "Noise");
    // None of these were listed as operators: popup titles such as Shading are not entries, and
    // the empty name finds nothing.
    for (const char* absent : {"toolong", "txt", "hidden", "Empty", "Shading", "_separator_", ""})
        EXPECT_EQ(theOpMenu.FindByName(absent), nullptr) << absent;
    // 40961 falls between two ids, 40974 is one step past the last (40972), and 0 and -1 are below
    // the range, so each must miss.
    for (int id : {40961, 40974, 0, -1})
        EXPECT_EQ(theOpMenu.FindById(id), nullptr) << id;

    // A clear and a new load start again at the first id.
    theApp.m_menuDirs = {"lib2"};
    // The reload clears the catalogue first, so lib2's NOISE, no longer a duplicate, now gets the
    // first id 40960 and the earlier entries and popups are gone.
    theApp.ReloadOpMenu();
    EXPECT_EQ(Describe(theOpMenu), "NOISE=40960 extra=40962");
    EXPECT_EQ(theOpMenu.m_subMenus.size(), 0u);
    EXPECT_EQ(theOpMenu.FindByName("a"), nullptr);
}

TEST_F(OpMenuTest, OrderIsByteWiseOverWholeNames)
{
    brtest::TempDir dir;
    // "0150._separator_" becomes a separator placed by its prefix, between the 0100 entries and
    // 0200.z.
    for (const char* f : {"0200.z", "0100.a", "0150._separator_", "0100.B", "0100.c.d"})
        dir.Write(f, "");
    dir.Write("0100.c/0001.inner", "");
    // AddDirectory appends one directory to the catalogue without the application's reload, which
    // starts ids at 40960 again only because SetUp cleared it.
    theOpMenu.AddDirectory(dir.Path());
    // "0100.B" < "0100.a"; the file "0100.c.d" sorts before the folder "0100.c\".
    EXPECT_EQ(Describe(theOpMenu), "B=40960 a=40962 c.d=40964 c[inner=40966] - z=40968");
}

// Each badly named file is skipped with a warning, and links that lead back into folders already
// walked are reported rather than scanned again, so the scan ends.
TEST_F(OpMenuTest, ScanGuards)
{
    brtest::TempDir dir;
    const std::string lib = dir.Path() + "/lib";
    struct Case {
        const char* file;
        const char* warning;  // nullptr: listed as an operator
    };
    const Case cases[] = {
        {"0100", "no name after the order prefix"},
        {"0101.", "no name after the order prefix"},
        {"ab.c", "no name after the order prefix"},
        {"0102.a b", "operator name holds"},
        {"0103.a\tb", "operator name holds"},
        {"0104.a#b", "operator name holds"},
        {"0105.a\"b", "operator name holds"},
        {"0106.a\\b", "operator name holds"},
        {"0107.a,b", "operator name holds"},
        {"0108.a\nb", "operator name holds"},
        {"0109.fine-name_2", nullptr},
    };
    for (const Case& c : cases)
        dir.Write(std::string("lib/") + c.file, "");
    dir.Write("lib/0200.sub/0010.x", "");
    // Three loops: an absolute link from inside sub back to lib, a relative ".." to the same
    // place, and a sibling link to the folder sub itself.
    ASSERT_EQ(::symlink(lib.c_str(), (lib + "/0200.sub/0020.up").c_str()), 0);
    ASSERT_EQ(::symlink("..", (lib + "/0200.sub/0030.parent").c_str()), 0);
    ASSERT_EQ(::symlink("0200.sub", (lib + "/0300.again").c_str()), 0);

    brtest::Capture cap;
    theOpMenu.AddDirectory(lib);
    // Only the one good name and the real folder sub, with its x, are listed: no loop adds a
    // second copy of sub.
    EXPECT_EQ(Describe(theOpMenu), "fine-name_2=40960 sub[x=40962]");
    for (const Case& c : cases) {
        if (!c.warning)
            continue;
        std::string line = std::string("WARNING: ") + lib + "/" + c.file + ": " + c.warning;
        EXPECT_NE(cap.log.find(line), std::string::npos) << c.file;
    }
    for (const char* loop : {"0200.sub/0020.up", "0200.sub/0030.parent", "0300.again"})
        EXPECT_NE(cap.log.find("WARNING: " + lib + "/" + loop + ": folder already scanned"), std::string::npos)
            << loop;
}

TEST_F(OpMenuTest, IdsRunPastTheHandledRange)
{
    brtest::TempDir dir;
    char name[32];
    // i % 10000 keeps the prefix at four digits, and zero padding makes byte order match i, so
    // entry i gets id 40960 + 2*i.
    for (int i = 0; i < 2050; ++i) {
        std::snprintf(name, sizeof name, "%04d.op%d", i % 10000, i);
        dir.Write(name, "");
    }
    theOpMenu.AddDirectory(dir.Path());
    ASSERT_EQ(theOpMenu.m_entries.size(), 2050u);
    // op2048 gets 40960 + 2*2048 = 45056, which equals ID_OPERATOR_LAST; op2049 still gets the
    // next step, 45058, and the scan does not stop at the end of the range.
    EXPECT_EQ(theOpMenu.FindByName("op2048")->m_id, ID_OPERATOR_LAST);
    EXPECT_EQ(theOpMenu.FindByName("op2049")->m_id, 45058);
}

} // namespace
