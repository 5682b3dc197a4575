// The Render Options window: the settings' form blocks build it, it scrolls
// a form larger than its client area, shows documents' render options and
// variables set elsewhere, and hides (never closes) on Escape.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/brapp.h"
#include "document/doc.h"
#include "forms/formwidgets.h"
#include "forms/roeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "platform/archive.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "platform/strutil.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;

namespace {

// The widget tree as class names: "Frame(Label Chooser)".
std::string Tree(CFormFrame* f)
{
    std::string s;
    for (const auto& c : f->m_children) {
        if (!c)
            continue;
        std::string name = c->metaObject()->className();
        if (StartsWith(name, "CForm"))
            name = name.substr(5);
        s += (s.empty() ? "" : " ") + name;
        if (auto* sub = qobject_cast<CFormFrame*>(c.data()))
            s += "(" + Tree(sub) + ")";
    }
    return s;
}

template <class W> std::vector<W*> All(CFormFrame* f)
{
    std::vector<W*> out;
    std::function<void(CFormFrame*)> walk = [&](CFormFrame* fr) {
        for (const auto& c : fr->m_children) {
            if (auto* w = qobject_cast<W*>(c.data()))
                out.push_back(w);
            if (auto* sub = qobject_cast<CFormFrame*>(c.data()))
                walk(sub);
        }
    };
    walk(f);
    return out;
}

class RenderOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        brtest::ResetApp();
        COpToolBar::ClearShaderTypes();
        ed = std::make_unique<CRenderOptionsEditor>();
        ed->Create(nullptr);
        theApp.m_readFormHook = [this](CArchive& ar) { return ed->ReadForm(ar); };
        theApp.m_variableChangedHook = [this](const std::string& n, const std::string& v) {
            ed->OnVariableChanged(n, v);
        };
    }
    void TearDown() override
    {
        theApp.m_readFormHook = nullptr;
        theApp.m_variableChangedHook = nullptr;
        theApp.m_activeDocHook = nullptr;
        ed.reset();
        brtest::ResetApp();
    }
    // Reads a settings file of that text.
    void Settings(const std::string& text, const std::string& name = "brnd.def")
    {
        theApp.ParseSettingsFile(dir.Write(name, text));
    }
    QScrollBar* VBar() { return ed->ScrollArea()->verticalScrollBar(); }

    bool appReady = (guitest::App(), true);
    brtest::Capture capture;
    brtest::TempDir dir;
    std::unique_ptr<CRenderOptionsEditor> ed;
};

TEST_F(RenderOptions, TheShippedFormBuildsItsTree)
{
    theApp.ParseSettingsFile(std::string(BRINDLE_SOURCE_DIR) + "/lib/dudi/brnd.def");
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Tree(ed.get()), "Frame(Label Frame(Label Chooser Label Chooser) XYField XField XField XYZField "
                              "StringInput Frame(LedButton Button Button Button) OkField)");
    std::map<std::string, std::string> defaults{
        {"BRND_SHADER_TYPE", "surface"}, {"DUDI_OBJECT", "sphere"}, {"DUDI_RESOLUTION", "320,240"},
        {"DUDI_SAMPLES", "4"},           {"DUDI_SHADINGRATE", "1.0"}, {"DUDI_CAMX", "0"},
        {"DUDI_CAMY", "0"},              {"DUDI_CAMZ", "-5"},         {"DUDI_BACKGROUND", ""},
        {"DUDI_PREVIEW", "no"}};
    EXPECT_EQ(theApp.GetAppVariables(), defaults);
    EXPECT_TRUE(theApp.IsNoSaveVariable("DUDI_PREVIEW"));
    EXPECT_FALSE(theApp.IsNoSaveVariable("DUDI_SAMPLES"));
    EXPECT_EQ(COpToolBar::m_shaderTypes,
              (std::vector<std::string>{"surface", "displacement", "light", "volume", "imager"}));

    auto choosers = All<CFormChooser>(ed.get());
    ASSERT_EQ(choosers.size(), 2u);
    EXPECT_EQ(choosers[1]->m_envName, "DUDI_OBJECT");
    EXPECT_EQ(choosers[1]->m_combo->count(), 3);
    EXPECT_EQ(choosers[1]->m_combo->currentText(), "sphere");
    auto pairs = All<CFormXYField>(ed.get());
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]->m_combo->itemText(0), "Resolution");
    EXPECT_EQ(pairs[0]->m_combo->count(), 5);
    EXPECT_EQ(pairs[0]->m_separatorLabel->text(), "x");
    EXPECT_EQ(pairs[0]->m_help, "Width and height of the rendered image in pixels.\r\n  A preview renders at half of each.");
    auto leds = All<CFormLedButton>(ed.get());
    ASSERT_EQ(leds.size(), 1u);
    EXPECT_EQ(leds[0]->m_check->text(), "Preview");

    // Laid out: at the screen's top-left corner, the viewport the size of the form.
    ed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed.get(), 30000));
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(ed->pos(), screen->geometry().topLeft());
    EXPECT_EQ(ed->ScrollArea()->viewport()->size(), QSize(ed->m_width, ed->m_height));
    EXPECT_EQ(ed->windowTitle(), "Render Options [F2]");
    EXPECT_FALSE(VBar()->isEnabled());
    EXPECT_FALSE(VBar()->isHidden());
}

TEST_F(RenderOptions, BlocksAddUpAndClearAllStartsOver)
{
    Settings("roe {\nlabel {\nlabel one\n}\n}\n", "a.def");
    Settings("roe {\nxfield {\nenvname B\nvalue 2\n}\n}\n", "b.def");
    EXPECT_EQ(Tree(ed.get()), "Label XField");
    Settings("roe {\nclearall\nchooser {\nenvname C\n}\n}\n", "c.def");
    EXPECT_EQ(Tree(ed.get()), "Chooser");

    // Without widgets, "winwidth" sizes the window and moves nothing.
    ed->move(40, 50);
    QSize before = ed->size();
    Settings("roe {\nclearall\nwinwidth 300\n}\n");
    EXPECT_EQ(ed->width(), 300);
    EXPECT_EQ(ed->height(), before.height());
    EXPECT_EQ(ed->pos(), QPoint(40, 50));
    Settings("roe {\nclearall\nwinheight 200\n}\n");
    EXPECT_EQ(ed->size(), QSize(300, 200));
}

TEST_F(RenderOptions, AFailedBlockKeepsWhatWasFinished)
{
    Settings("roe {\n"
             "label {\nlabel kept\n}\n"
             "frame {\n xfield {\n  envname INNER\n  value 7\n  nobrndsave\n }\n bogus {\n }\n}\n"
             "}\nafter 1\n");
    EXPECT_NE(theApp.GetAlertText().find("unexpected input"), std::string::npos);
    EXPECT_EQ(Tree(ed.get()), "Label");
    // The inner field was finished: its value and its no-save name stay.
    EXPECT_EQ(theApp.GetAppVariable("INNER"), "7");
    EXPECT_TRUE(theApp.IsNoSaveVariable("INNER"));
    EXPECT_EQ(theApp.m_settings["after"], "1");
    EXPECT_EQ(ed->ScrollArea()->widget()->findChildren<CFormXField*>().size(), 0u);

    // A frame whose options count 0 holds one column.
    theApp.ClearAlert();
    Settings("roe {\nclearall\nframe {\n{\nvertical 0\n}\nlabel {\n}\nlabel {\n}\n}\n}\n");
    auto frames = All<CFormFrame>(ed.get());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->m_count, 1);
    EXPECT_EQ(frames[0]->m_children[0]->x(), frames[0]->m_children[1]->x());

    // A LED without a state logs the state message.
    capture.log.clear();
    Settings("roe {\nledbutton {\nbuttonlabel Glow\n}\n}\n");
    EXPECT_EQ(capture.log, "unknown state value  specified for LED button Glow\r\n");
}

TEST_F(RenderOptions, ScrollsByLinesPagesAndWheelTurns)
{
    // A form 400 pixels tall: a fixed label of 382 between margins of 5 and spacing 8.
    Settings("roe {\nlabel {\nresize false\nwidth 100\nheight 382\nlabel tall\n}\n}\n");
    ASSERT_EQ(ed->m_height, 400);
    ed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed.get(), 30000));
    ed->resize(ed->width(), ed->height() - 100);
    ASSERT_TRUE(guitest::WaitFor([&] { return ed->ScrollArea()->viewport()->height() == 300; }));
    EXPECT_TRUE(VBar()->isEnabled());
    EXPECT_FALSE(ed->ScrollArea()->horizontalScrollBar()->isEnabled());
    QWidget* label = ed->m_children[0];
    auto shownY = [&] { return label->mapTo(ed->ScrollArea()->viewport(), QPoint(0, 0)).y(); };
    const int top = shownY();

    ed->OnVScroll(CRenderOptionsEditor::SB_LINEDOWN);
    EXPECT_EQ(ed->m_vScrollPos, 10);
    EXPECT_EQ(shownY(), top - 10);
    ed->OnVScroll(CRenderOptionsEditor::SB_TOP);
    ed->OnVScroll(CRenderOptionsEditor::SB_PAGEDOWN);
    EXPECT_EQ(ed->m_vScrollPos, 100);
    ed->OnVScroll(CRenderOptionsEditor::SB_LINEDOWN);
    EXPECT_EQ(ed->m_vScrollPos, 100);
    EXPECT_EQ(shownY(), top - 100);
    ed->OnVScroll(CRenderOptionsEditor::SB_THUMBTRACK, 500);
    EXPECT_EQ(ed->m_vScrollPos, 100);
    ed->OnVScroll(CRenderOptionsEditor::SB_PAGEUP);
    EXPECT_EQ(ed->m_vScrollPos, 0);

    // One line per wheel event, whatever its size; small turns add up.
    QWidget* vp = ed->ScrollArea()->viewport();
    auto wheel = [&](int dx, int dy) {
        QPointF p(10, 10);
        QWheelEvent e(p, vp->mapToGlobal(p), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    };
    wheel(0, -120);
    EXPECT_EQ(ed->m_vScrollPos, 10);
    wheel(0, -1200);
    EXPECT_EQ(ed->m_vScrollPos, 20);
    wheel(0, 120);
    EXPECT_EQ(ed->m_vScrollPos, 10);
    wheel(-120, 0);
    EXPECT_EQ(ed->m_vScrollPos, 10);
    wheel(0, -60);
    EXPECT_EQ(ed->m_vScrollPos, 10);
    wheel(0, -60);
    EXPECT_EQ(ed->m_vScrollPos, 20);
    // Sizing again sets the bars, it does not lay the form out again.
    ed->resize(ed->width(), ed->height() + 50);
    ASSERT_TRUE(guitest::WaitFor([&] { return ed->ScrollArea()->viewport()->height() == 350; }));
    EXPECT_EQ(VBar()->maximum(), 50);
    EXPECT_EQ(ed->m_height, 400);
}

TEST_F(RenderOptions, EnterLeavesItOpenEscapeHidesIt)
{
    Settings("roe {\nxfield {\nenvname A\nvalue 1\n}\n}\n");
    ed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed.get(), 30000));
    ed->activateWindow();
    QLineEdit* e = All<CFormXField>(ed.get())[0]->m_edit;
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_TRUE(ed->isVisible());
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(ed->isVisible());
    ed->show();
    EXPECT_EQ(Tree(ed.get()), "XField");
}

TEST_F(RenderOptions, ShowsDocumentsAndVariablesSetElsewhere)
{
    Settings("roe {\n"
             "chooser {\nenvname BRND_SHADER_TYPE\nvalue surface\nchoosercontents {\nsurface\nlight\n}\n}\n"
             "xfield {\nenvname RATE\nforcefloat\nvalue 1\n}\n"
             "xyfield {\nenvname RES\nvalue 320,240\n}\n"
             "ledbutton {\nenvname GLOW\nstate 1\nnobrndsave\n}\n"
             "}\n");
    EXPECT_EQ(theApp.GetAppVariable("RATE"), "1.0");
    CBrDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    theApp.m_activeDocHook = [&] { return &doc; };
    doc.m_renderOptions["RES"] = "64,48";
    doc.m_renderOptions["BRND_SHADER_TYPE"] = "light";
    doc.SetModifiedFlag(false);
    ed->ApplyDocumentOptions();
    auto* pair = All<CFormXYField>(ed.get())[0];
    EXPECT_EQ(pair->m_xEdit->text(), "64");
    EXPECT_EQ(pair->m_yEdit->text(), "48");
    EXPECT_EQ(All<CFormXField>(ed.get())[0]->m_edit->text(), "1.0");
    EXPECT_TRUE(All<CFormLedButton>(ed.get())[0]->m_check->isChecked());
    auto* chooser = All<CFormChooser>(ed.get())[0];
    EXPECT_EQ(chooser->m_combo->currentText(), "light");
    EXPECT_FALSE(doc.IsModified());

    // A wheel turn over a list scrolls the form, never the list.
    {
        QComboBox* list = chooser->m_combo;
        QPointF p(5, 5);
        QWheelEvent e(p, list->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &e);
        EXPECT_EQ(list->currentText(), "light");
    }

    // The toolbar's choice reaches the chooser through the update-asking setter.
    theApp.SetVariable("BRND_SHADER_TYPE", "surface", true);
    EXPECT_EQ(chooser->m_combo->currentText(), "surface");

    // A saved document leaves out the no-save variable.
    std::string path = dir.File("saved.brd");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    std::string saved = brtest::ReadFile(path);
    EXPECT_NE(saved.find("setenv RES \"64,48\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("GLOW"), std::string::npos);
}

} // namespace

namespace {

// The "renderoptions" block of a document text.
std::string RenderOptionsBlock(const std::string& text)
{
    std::size_t a = text.find("renderoptions");
    if (a == std::string::npos)
        return std::string();
    std::size_t b = text.find('}', a);
    return text.substr(a, b == std::string::npos ? std::string::npos : b + 1 - a);
}

// Opening each shipped sample in the program keeps all its render options:
// none is discarded, the form shows them, a save writes them back byte for
// byte, and a render uses them.
TEST(RenderOptionsProgram, ShippedSamplesKeepAndUseTheirRenderOptions)
{
    guitest::Install scratch;
    std::string install = BRINDLE_BUILD_DIR;
    for (const std::string name : {"marble", "tiles"}) {
        SCOPED_TRACE(name);
        std::string sample = install + "/dudi/samples/" + name + ".brd";
        guitest::Program prog(install, "dudi", {sample}, scratch.tmp, scratch.home);
        ASSERT_TRUE(prog.started);
        CMainFrame* f = prog.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
        ASSERT_TRUE(guitest::WaitFor([] { return theApp.m_startupDone != 0; }, 30000));
        EXPECT_TRUE(prog.capture.boxes.empty());
        EXPECT_EQ(g_logWnd->GetText().find("discarding unknown render option"), std::string::npos)
            << g_logWnd->GetText();
        CBrDoc* doc = theApp.GetActiveDoc();
        ASSERT_NE(doc, nullptr);
        EXPECT_FALSE(doc->IsModified());
        // The nine of the file and the form's no-save preview switch.
        EXPECT_EQ(doc->m_renderOptions.size(), 10u);
        EXPECT_EQ(doc->m_renderOptions.count("DUDI_PREVIEW"), 1u);

        // The window shows the document's values.
        ASSERT_NE(g_renderOptionsEditor, nullptr);
        auto pairs = All<CFormXYField>(g_renderOptionsEditor);
        ASSERT_EQ(pairs.size(), 1u);
        auto [x, y] = CFormXYField::SplitXY(doc->m_renderOptions["DUDI_RESOLUTION"]);
        EXPECT_EQ(Ss(pairs[0]->m_xEdit->text()), x);
        EXPECT_EQ(Ss(pairs[0]->m_yEdit->text()), y);
        // At the screen's corner until first shown, when it moves over the
        // desk if the corner hides the main window's menu bar; a later run
        // restores the place it had.
        const QRect menus(f->menuBar()->mapToGlobal(QPoint(0, 0)), f->menuBar()->size());
        EXPECT_TRUE(g_renderOptionsEditor->pos() == QGuiApplication::primaryScreen()->geometry().topLeft() ||
                    !g_renderOptionsEditor->frameGeometry().intersects(menus))
            << g_renderOptionsEditor->pos().x() << "," << g_renderOptionsEditor->pos().y();

        std::string copy = scratch.root + "/" + name + "-copy.brd";
        ASSERT_TRUE(doc->OnSaveDocument(copy));
        std::string before = RenderOptionsBlock(brtest::ReadFile(sample));
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(RenderOptionsBlock(brtest::ReadFile(copy)), before);

        if (name != "marble")
            continue;
        // Typing a resolution into the form, then Render It (F1).
        g_renderOptionsEditor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g_renderOptionsEditor, 30000));
        for (auto [edit, text] : {std::pair{pairs[0]->m_xEdit, "64"}, std::pair{pairs[0]->m_yEdit, "48"}}) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        EXPECT_EQ(doc->m_renderOptions["DUDI_RESOLUTION"], "64,48");
        EXPECT_TRUE(doc->IsModified());
        CIdleDriver::Instance().SetForceActive(true);
        f->OnActivateApp(true);
        f->activateWindow();
        QTest::keyClick(f, Qt::Key_F1);
        ASSERT_TRUE(guitest::WaitFor(
            [] { return g_logWnd->GetText().find("shotcall: marble [1] done") != std::string::npos; }, 60000))
            << g_logWnd->GetText();
        ASSERT_TRUE(guitest::WaitFor([] { return !theApp.IsJobRunning(); }, 30000));
        // Escape hides the window; F2 shows it again as it was.
        std::string tree = Tree(g_renderOptionsEditor);
        g_renderOptionsEditor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(g_renderOptionsEditor, 30000));
        QTest::keyClick(pairs[0]->m_xEdit, Qt::Key_Escape);
        EXPECT_FALSE(g_renderOptionsEditor->isVisible());
        QTest::keyClick(f, Qt::Key_F2);
        EXPECT_TRUE(g_renderOptionsEditor->isVisible());
        EXPECT_EQ(Tree(g_renderOptionsEditor), tree);
        EXPECT_EQ(pairs[0]->m_xEdit->text(), "64");
        CIdleDriver::Instance().SetForceActive(false);
        std::string image = brtest::ReadFile(theApp.GetWorkDir() + "/marble.1.sgi");
        ASSERT_GE(image.size(), 10u);
        auto be16 = [&](std::size_t at) {
            return (static_cast<unsigned char>(image[at]) << 8) | static_cast<unsigned char>(image[at + 1]);
        };
        EXPECT_EQ(be16(0), 474);
        EXPECT_EQ(be16(6), 64);
        EXPECT_EQ(be16(8), 48);
    }
}

// A desktop style of the kind that frames only a scrolled area's contents
// and keeps its scroll bars a few pixels apart from them.
class FrameAroundContentsStyle : public QProxyStyle {
public:
    FrameAroundContentsStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override
    {
        if (hint == SH_ScrollView_FrameOnlyAroundContents)
            return 1;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override
    {
        if (m == PM_ScrollView_ScrollBarSpacing)
            return 6;
        return QProxyStyle::pixelMetric(m, opt, w);
    }
};

// In the running program the window opens with the whole form in its client
// area, whatever room the style gives the bars: both bars are there,
// disabled, and a click on an arrow moves nothing.
TEST(RenderOptionsInTheProgram, OpensWithTheWholeFormInsideItsBars)
{
    const std::string styleName = Ss(QApplication::style()->name());
    struct PutStyleBack {
        std::string name;
        ~PutStyleBack() { QApplication::setStyle(QStyleFactory::create(Qs(name))); }
    } putBack{styleName};
    const struct {
        const char* name;
        std::function<QStyle*()> make;
    } styles[] = {
        {"the program's own style", [&] { return QStyleFactory::create(Qs(styleName)); }},
        {"a style that frames only the contents", [] { return new FrameAroundContentsStyle; }},
    };
    for (const auto& st : styles) {
        SCOPED_TRACE(st.name);
        QApplication::setStyle(st.make());
        guitest::Install scratch;   // only for its temporary and home folders
        const std::string install = BRINDLE_BUILD_DIR;
        guitest::Program prog(install, "dudi", {install + "/dudi/samples/marble.brd"}, scratch.tmp, scratch.home);
        ASSERT_TRUE(prog.started);
        CMainFrame* f = prog.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
        CRenderOptionsEditor* ed = g_renderOptionsEditor;
        ASSERT_NE(ed, nullptr);
        ASSERT_GT(ed->m_width, 0);
        ASSERT_GT(ed->m_height, 0);
        // Shown by Render Options, or at the start when it was open at the
        // last quit.
        if (!ed->isVisible())
            f->OnCommand(ID_RENDER_OPTIONS);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 30000));
        QScrollArea* area = ed->ScrollArea();
        QWidget* viewport = area->viewport();
        ASSERT_TRUE(guitest::WaitFor([&] { return viewport->isVisible() && viewport->width() > 0; }, 30000));
        EXPECT_GE(viewport->width(), ed->m_width);
        EXPECT_GE(viewport->height(), ed->m_height);
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            EXPECT_TRUE(bar->isVisible());
            EXPECT_FALSE(bar->isEnabled());
            // The arrow at the bar's far end.
            const QPoint arrow = bar->orientation() == Qt::Vertical ? QPoint(bar->width() / 2, bar->height() - 3)
                                                                    : QPoint(bar->width() - 3, bar->height() / 2);
            QTest::mouseClick(bar, Qt::LeftButton, {}, arrow);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(ed->Client()->pos(), QPoint(0, 0));
        EXPECT_EQ(ed->m_hScrollPos, 0);
        EXPECT_EQ(ed->m_vScrollPos, 0);
    }
}

// In the running program, a chooser shows an item only when its value names
// one: with a value that begins no item, or with no value line, no item is
// chosen and nothing is stored; a document's value that names no item
// takes the shown item away again.
TEST(RenderOptionsInTheProgram, ChoosersWhoseValueNamesNoItemShowNoItem)
{
    guitest::Install inst;
    brtest::WriteFile(inst.home + "/brnd.def",
                      "roe {\n"
                      "chooser {\nenvname PICK\nvalue gamma\nchoosercontents {\nalpha\nbeta\n}\n}\n"
                      "chooser {\nenvname BARE\nchoosercontents {\nalpha\nbeta\n}\n}\n"
                      "chooser {\nenvname SET\nvalue b\nchoosercontents {\nalpha\nbeta\n}\n}\n"
                      "}\n");
    guitest::Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prog.Frame(), 30000));
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    std::map<std::string, CFormChooser*> byName;
    for (CFormChooser* c : All<CFormChooser>(g_renderOptionsEditor))
        byName[c->m_envName] = c;
    ASSERT_EQ(byName.size(), 3u);
    g_renderOptionsEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g_renderOptionsEditor, 30000));

    for (const char* name : {"PICK", "BARE"}) {
        QComboBox* list = byName[name]->m_combo;
        EXPECT_EQ(list->count(), 2) << name;
        EXPECT_EQ(list->currentIndex(), -1) << name;
        EXPECT_EQ(list->currentText(), "") << name;
        EXPECT_EQ(theApp.GetAppVariable(name), "") << name;
        EXPECT_EQ(doc->m_renderOptions.count(name), 0u) << name;
    }
    // A value that begins an item shows it.
    EXPECT_EQ(byName["SET"]->m_combo->currentText(), "beta");
    EXPECT_EQ(theApp.GetAppVariable("SET"), "b");

    // The user's choice shows and is stored; a value set elsewhere that names
    // no item shows none, one that names an item shows it.
    QComboBox* list = byName["PICK"]->m_combo;
    list->setCurrentIndex(1);
    emit list->activated(1);
    EXPECT_EQ(doc->m_renderOptions["PICK"], "beta");
    theApp.SetVariable("PICK", "omega", true);
    EXPECT_EQ(list->currentIndex(), -1);
    theApp.SetVariable("PICK", "A", true);
    EXPECT_EQ(list->currentText(), "alpha");
}

} // namespace
