// The splash, the About box and their picture, the Help Editor, the fixed
// splitter and the file choosers.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "app/brapp.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/about.h"
#include "mainwnd/appinit.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/picturebutton.h"
#include "mainwnd/splash.h"
#include "platform/gui/choosers.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/gui/links.h"
#include "platform/env.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "res/brres.h"
#include "tests/gui/guitest.h"
#include "tests/gui/samplewindow.h"

namespace fs = std::filesystem;
using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// Each of red, green and blue may differ by up to 2 and alpha is never compared, so (201, 209,
// 222) passes for a wanted (200, 210, 220) but (203, 210, 220) fails.
bool Near(QRgb got, QColor want)
{
    return std::abs(qRed(got) - want.red()) <= 2 && std::abs(qGreen(got) - want.green()) <= 2 &&
           std::abs(qBlue(got) - want.blue()) <= 2;
}

// Formats a pixel as "r,g,b" for failure messages, leaving alpha out, so a grey of 64 prints as
// "64,64,64".
std::string Describe(QRgb c)
{
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

TEST(PictureButton, FrameShadowAndStretchedPicture)
{
    // Fills the host with a known colour so pixels that show through around the button's frame and
    // shadow can be told apart from it.
    guitest::App();
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    const QColor background(200, 210, 220);
    pal.setColor(QPalette::Window, background);
    host.setPalette(pal);
    host.resize(420, 120);
    // The button is a child of host and goes away with it; LoadPicture runs before show so the
    // first paint already has the picture.
    auto* pic = new CPictureButton(&host);
    pic->setGeometry(10, 10, 400, 100);
    pic->LoadPicture();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 30000));
    // The button is disabled, so it takes no click.
    EXPECT_FALSE(pic->isEnabled()) << "the picture takes no click";

    // The host's picture, cut to the button: what shows through counts.
    const QImage img = host.grab(pic->geometry()).toImage();
    // The offsets in the table assume the 400-pixel width given to setGeometry; with another width
    // the points would land elsewhere.
    const int w = img.width(), h = img.height();
    ASSERT_EQ(w, 400);
    struct Case { int x, y; QColor want; const char* what; };
    // The frame sits at x 0 and x w - 7, and the dark shadow lies a few pixels right of and below
    // it. For w = 400 the frame's right edge is x 393 and the shadow x 397. The shadow starts
    // lower and further right than the frame, so (397, 3) and (3, h - 3) still show the
    // background.
    const Case cases[] = {
        {0, 0, Qt::black, "frame corner"},
        {w / 2, 0, Qt::black, "frame top"},
        {w - 7, h / 2, Qt::black, "frame right edge"},
        {w - 3, 3, background, "above the right shadow"},
        {3, h - 3, background, "left of the bottom shadow"},
        {w - 3, h / 2, QColor(64, 64, 64), "right shadow"},
        {w / 2, h - 3, QColor(64, 64, 64), "bottom shadow"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(img.pixel(c.x, c.y), c.want)) << c.what << ": " << Describe(img.pixel(c.x, c.y));
    // The centre shows the picture's centre (stretched into 1, 1, w - 8, h - 8).
    const QImage& picture = pic->Picture();
    // The picture is stretched into the rectangle 1, 1, w - 8, h - 8, so for 400 x 100 its centre
    // lands at (1 + 392 / 2, 1 + 92 / 2) = (197, 47) of the grab.
    const QRgb want = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(Near(img.pixel(1 + (w - 8) / 2, 1 + (h - 8) / 2), QColor(want)))
        << Describe(img.pixel(w / 2, h / 2)) << " vs " << Describe(want);
}

TEST(DialogUnits, BaseUnitsComeFromTheTemplateFont)
{
    guitest::App();
    for (auto [face, points] : {std::pair{"Helv", 8}, std::pair{"Courier New", 10}}) {
        // BaseX is the mean advance of the 52 letters, within half a pixel of it, and BaseY is the
        // font's height. X(4) equals BaseX and Y(8) equals BaseY, so a horizontal unit is a
        // quarter of BaseX and a vertical unit an eighth of BaseY. With BaseX 6, X(400) gives 600
        // and Rect(4, 8, 8, 16) gives (6, BaseY, 12, 2 * BaseY).
        const CDialogUnits du(face, points);
        const QFontMetrics fm(du.Font());
        const double mean = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
        EXPECT_LE(std::abs(du.BaseX() - mean), 0.5 + 1e-9) << face;
        EXPECT_EQ(du.BaseY(), fm.height()) << face;
        EXPECT_EQ(du.X(4), du.BaseX()) << face;
        EXPECT_EQ(du.Y(8), du.BaseY()) << face;
        EXPECT_EQ(du.X(400), du.BaseX() * 100) << face;
        EXPECT_EQ(du.Rect(4, 8, 8, 16), QRect(du.BaseX(), du.BaseY(), 2 * du.BaseX(), 2 * du.BaseY())) << face;
    }
    // Only Courier New resolves to a fixed-pitch face; Helv does not.
    EXPECT_TRUE(QFontInfo(CDialogUnits::TemplateFont("Courier New", 10)).fixedPitch());
    EXPECT_FALSE(QFontInfo(CDialogUnits::TemplateFont("Helv", 8)).fixedPitch());
}

TEST(Splash, TemplateGeometryTextAndCentring)
{
    guitest::App();
    QWidget parent;
    parent.setGeometry(150, 120, 700, 500);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 30000));
    CSplashDlg splash;
    // The expected sizes and positions all go through the dialog units of Helv 8, so they hold for
    // whatever pixel size that font has here.
    ASSERT_TRUE(splash.Show("Brindle for Linux\nVersion 1.0", &parent));
    const CDialogUnits du("Helv", 8);
    EXPECT_EQ(splash.size(), du.Size(316, 182));
    EXPECT_EQ(splash.m_textLabel->text(), "Brindle for Linux\nVersion 1.0");
    EXPECT_EQ(splash.m_textLabel->geometry(), du.Rect(99, 88, 172, 17));
    EXPECT_EQ(splash.m_picture->geometry(), du.Rect(6, 6, 305, 68));
    EXPECT_EQ(splash.m_makerLabel->text(), brres::kMakerLine);
    // The six legal lines start at 119 units and are spaced 8 units apart, one BaseY each, so line
    // i sits at Y(119 + 8 * i).
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(splash.m_legal[i]->y(), du.Y(119 + 8 * i));
    // Show records a nonzero start tick.
    EXPECT_GT(splash.m_startTick, 0u);
    const QRect r = parent.frameGeometry();
    // The parent's centre counts its last pixel: for a frame from 150 to 849 it is (150 + 849 + 1)
    // / 2 = 500, and the splash's left edge is 500 minus half its width.
    EXPECT_EQ(splash.x(), (r.left() + r.right() + 1) / 2 - splash.width() / 2);
    EXPECT_EQ(splash.y(), (r.top() + r.bottom() + 1) / 2 - splash.height() / 2);
}

TEST(AboutBox, LinksOpenOrAlertAndTheBoxStays)
{
    guitest::App();
    brtest::Capture capture;
    theApp.ClearAlert();
    std::vector<std::string> opened;
    bool succeed = false;
    // The hook records every link and answers with succeed. The flag is read at each call, so
    // setting it later changes only the later clicks.
    brtest::ScopedHook<OpenUrlFn> hook(SetOpenUrlHook, [&](const std::string& url) {
        opened.push_back(url);
        return succeed;
    });
    CAboutDlg dlg("Brindle for Linux\nVersion 1.0");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 30000));
    EXPECT_EQ(dlg.windowTitle(), "About Brindle");
    EXPECT_EQ(dlg.m_textLabel->text(), "Brindle for Linux\nVersion 1.0");
    EXPECT_TRUE(dlg.m_okButton->isDefault());
    EXPECT_EQ(dlg.focusWidget(), dlg.m_okButton);

    // The opener fails: each button alerts, the box stays open.
    QTest::mouseClick(dlg.m_webButton, Qt::LeftButton);
    QTest::mouseClick(dlg.m_mailButton, Qt::LeftButton);
    // The boxes come in click order: first the browser's, then the mail program's.
    ASSERT_EQ(capture.boxes.size(), 2u);
    EXPECT_EQ(capture.boxes[0].text, "unable to open Internet browser");
    EXPECT_EQ(capture.boxes[1].text, "unable to open mail program");
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], brres::kWebPage);
    // rfind at position 0 is a prefix test: the mail link must begin with mailto:.
    EXPECT_EQ(opened[1].rfind("mailto:", 0), 0u) << opened[1];
    EXPECT_NE(opened[1].find("@marrowfield.example"), std::string::npos);

    // The opener takes the links: no alert.
    succeed = true;
    QTest::mouseClick(dlg.m_webButton, Qt::LeftButton);
    QTest::mouseClick(dlg.m_mailButton, Qt::LeftButton);
    // After the opener succeeds, both clicks still reach it but add no box.
    EXPECT_EQ(capture.boxes.size(), 2u);
    EXPECT_EQ(opened.size(), 4u);
}

TEST(AboutBox, TheCommandShowsTheProductForLinux)
{
    Install inst;
    Program prog(inst.root, "lib", {}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    // The splash may already be gone when the program has started, so its text is checked only
    // while it still exists.
    if (g_splash)
        EXPECT_EQ(g_splash->m_text, "Brindle for Linux\nVersion " + theApp.GetShortVersion());
    std::string seenTitle, seenText;
    QObject guard;   // the answer below never outlives the test
    // OnCommand runs the About box modally and returns only after it closes. This queued call runs
    // inside that modal loop: it waits for the dialog, records what it shows and presses OK, so
    // that OnCommand can return.
    QTimer::singleShot(0, &guard, [&] {
        WaitFor([] { return qobject_cast<CAboutDlg*>(QApplication::activeModalWidget()) != nullptr; }, 30000);
        if (auto* dlg = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            seenTitle = Ss(dlg->windowTitle());
            seenText = Ss(dlg->m_textLabel->text());
            QTest::mouseClick(dlg->m_okButton, Qt::LeftButton);
        }
    });
    // Blocks until the callback above closes the dialog; if it never appeared, the recorded
    // strings stay empty and both checks fail.
    prog.Frame()->OnCommand(ID_APP_ABOUT);
    EXPECT_EQ(seenTitle, "About Brindle");
    EXPECT_EQ(seenText, "Brindle for Linux\nVersion " + theApp.GetShortVersion());
}

// The document keeps its help with CR LF line ends, while the edit shows plain LF, so "a\r\nb"
// becomes "a\nb" before the two are compared.
std::string WithoutCR(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

TEST(HelpEditor, StoresOnlyTheUsersEditsWhileBound)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    CHelpEditor* ed = f->GetHelpEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->windowTitle(), "Help Editor");
    EXPECT_EQ(ed->m_edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(ed->m_edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Kept so the test can show that typing before the binding stores nothing.
    const std::string original = doc->m_customShaderHelp;
    ASSERT_FALSE(doc->IsModified());

    // Before Shader Help has bound the document the text takes no typing,
    // and nothing is stored.
    EXPECT_TRUE(ed->m_edit->isReadOnly());
    QTest::keyClicks(ed->m_edit, "stray");
    EXPECT_EQ(Ss(ed->m_edit->toPlainText()), "");
    EXPECT_EQ(doc->m_customShaderHelp, original);
    EXPECT_FALSE(doc->IsModified());

    // Shader Help binds and fills; filling is no change.
    f->OnCommand(ID_SHADER_HELP);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 30000));
    EXPECT_EQ(ed->m_doc, doc);
    EXPECT_FALSE(ed->m_edit->isReadOnly());
    EXPECT_EQ(Ss(ed->m_edit->toPlainText()), WithoutCR(original));
    EXPECT_FALSE(doc->IsModified());

    // Two typed lines are stored joined by CR LF; Escape stays with the text.
    ed->m_edit->setFocus();
    // Ctrl+A selects the whole text, so "first" replaces it rather than being added to it.
    QTest::keyClick(ed->m_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ed->m_edit, "first");
    QTest::keyClick(ed->m_edit, Qt::Key_Return);
    QTest::keyClicks(ed->m_edit, "second");
    QTest::keyClick(ed->m_edit, Qt::Key_Escape);
    EXPECT_TRUE(ed->isVisible());
    // The document takes the text as it is typed, storing the Return as CR LF.
    EXPECT_EQ(doc->m_customShaderHelp, "first\r\nsecond");
    EXPECT_TRUE(doc->IsModified());
    const std::string saved = inst.root + "/saved.brd";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    // In the saved file each help line is prefixed by '>' inside braces after the customshaderhelp
    // keyword, with CR LF throughout.
    EXPECT_NE(brtest::ReadFile(saved).find("customshaderhelp\r\n{\r\n>first\r\n>second\r\n}\r\n"), std::string::npos);

    // After New the window shows the new document's help.
    prog.capture.answer = IDNO;
    // New asks whether to save the changed document; the captured box answers No, so the edits are
    // dropped and the new document starts unmodified.
    theApp.OnFileNew();
    EXPECT_EQ(Ss(ed->m_edit->toPlainText()), WithoutCR(CBrDoc::kDefaultHelp));
    EXPECT_FALSE(theApp.GetActiveDoc()->IsModified());
}

// Typing in the Help Editor can be taken back and done again, and the
// document's help text follows; undo never goes back past the text the
// document gave. The Log keeps no undo.
using HelpEditorUndo = SampleWindowTest;

TEST_F(HelpEditorUndo, CtrlZUndoesTypingAndCtrlYRedoesIt)
{
    CHelpEditor* ed = frame->GetHelpEditor();
    frame->OnCommand(ID_SHADER_HELP);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 30000));
    const std::string original = doc->m_customShaderHelp;
    const QString shown = ed->m_edit->toPlainText();

    ed->m_edit->setFocus();
    // Ctrl+End moves to the end of the text, so the typing goes after what the document gave.
    QTest::keyClick(ed->m_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ed->m_edit, " typed");
    ASSERT_EQ(ed->m_edit->toPlainText(), shown + " typed");
    // One Ctrl+Z takes back all of " typed" as a single step, and the document's help goes back
    // with it.
    QTest::keyClick(ed->m_edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ed->m_edit->toPlainText(), shown);
    EXPECT_EQ(doc->m_customShaderHelp, original);
    QTest::keyClick(ed->m_edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ed->m_edit->toPlainText(), shown);
    // Redo brings the typing back, and the document again stores it, with CR LF in place of any
    // LF.
    QTest::keyClick(ed->m_edit, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(ed->m_edit->toPlainText(), shown + " typed");
    EXPECT_EQ(WithoutCR(doc->m_customShaderHelp), Ss(shown) + " typed");

    CLogWnd log;
    log.AppendText("logged\n");
    // The log is made writable only so that the keys reach it; the Ctrl+Z below then leaves the
    // typed text in place.
    log.Edit()->setReadOnly(false);
    log.Edit()->setFocus();
    QTest::keyClick(log.Edit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(log.Edit(), "typed");
    QTest::keyClick(log.Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log.GetText(), "logged\ntyped");
}

// The Help Editor was open at the last quit: shown again at start, it is
// bound to the document, so what the user types there is kept.
TEST(HelpEditor, OneOpenAtTheLastQuitKeepsWhatIsTypedInIt)
{
    Install inst;
    guitest::App();
    // Writes the settings the program reads at start, as if the editor had been left open at (300,
    // 200), 500 x 300, at the last quit.
    for (const auto& [value, number] : {std::pair<const char*, int>{"x", 300}, {"y", 200}, {"width", 500},
                                        {"height", 300}, {"visible", 1}})
        WriteProfileInt("Settings", std::string("HelpEditor.") + value, number);
    // Flushed so the program started below reads these values.
    FlushProfile();
    // The help block as the sample file stores it: CR LF lines, each prefixed by '>', with leading
    // spaces, an empty line and a tab to be kept as they are.
    const std::string help = "customshaderhelp\r\n{\r\n>    T I T L E\r\n>\r\n>   indented by three\r\n>VARIABLES\r\n>\tTabbed";
    ASSERT_NE(brtest::ReadFile(inst.sample).find(help + "\r\n}\r\n"), std::string::npos);

    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    CHelpEditor* ed = f->GetHelpEditor();
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 30000));
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    // Shown without the '>' prefixes and with LF line ends; leading spaces, the empty line and the
    // tab all survive.
    EXPECT_EQ(Ss(ed->m_edit->toPlainText()), "    T I T L E\n\n   indented by three\nVARIABLES\n\tTabbed");
    EXPECT_FALSE(doc->IsModified());

    // The user clicks into the text and types at its end.
    QTest::mouseClick(ed->m_edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The click above puts the focus into the text as a user's would; Ctrl+End then puts the caret
    // at the end.
    QTest::keyClick(ed->m_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ed->m_edit, " typed");
    EXPECT_TRUE(doc->IsModified());

    // Quitting asks to save; Yes writes the text into the document's file.
    prog.capture.boxes.clear();
    // Quit answers the save question with Yes, and the text goes into the sample file.
    ASSERT_TRUE(prog.Quit(IDYES));
    ASSERT_FALSE(prog.capture.boxes.empty());
    EXPECT_NE(prog.capture.boxes[0].text.find("Save changes to"), std::string::npos) << prog.capture.boxes[0].text;
    const std::string saved = brtest::ReadFile(inst.sample);
    // " typed" ends up on the last help line, just before the closing brace.
    EXPECT_NE(saved.find(help + " typed\r\n}\r\n"), std::string::npos) << saved;
}

// The program on an empty desk with a slider desk taller than its pane, and
// a wheel to turn over either pane.
struct WheelRig {
    WheelRig()
    {
        // If the program did not start or its frame never showed, sliders and bar stay null,
        // CanScroll answers false and each test stops at its ASSERT.
        if (!prog.started || !QTest::qWaitForWindowExposed(f, 30000))
            return;
        sliders = f->GetSliderDesk();
        // A 3000-pixel-tall page in the slider desk gives its vertical scroll bar a range to move
        // in.
        auto* tall = new QWidget;
        tall->setFixedSize(200, 3000);
        sliders->setWidget(tall);
        bar = sliders->verticalScrollBar();
        // The bar's maximum turns positive only after the layout has run, so the test waits for
        // it.
        WaitFor([this] { return bar->maximum() > 0; }, 30000);
    }
    static void Wheel(QWidget* w, QPoint delta)
    {
        // Sends a wheel event at (10, 10) in w, with the given angle delta and no pixel delta,
        // synchronously. A positive y turns away from the user and a negative y turns towards
        // them; 120 is one notch.
        QPointF at(10, 10);
        QWheelEvent ev(at, w->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
        QCoreApplication::sendEvent(w, &ev);
    }
    // The slider desk's scroll bar can move.
    bool CanScroll() const { return bar && bar->maximum() > 0; }
    // The zoom commands the wheel over the desk sends: +1 in, -1 out.
    void RecordZooms()
    {
        // Replaces the zoom handlers, so the wheel over the desk records +1 or -1 instead of
        // zooming.
        f->m_commands.SetHandler(ID_ZOOM_IN, [this] { zooms.push_back(1); });
        f->m_commands.SetHandler(ID_ZOOM_OUT, [this] { zooms.push_back(-1); });
    }
    // Members are built in this order: inst first, then prog from inst's folders, then f from
    // prog. The constructor body runs after all three.
    Install inst;
    Program prog{inst.root, "lib", {}, inst.tmp, inst.home};
    CMainFrame* f = prog.Frame();
    CSliderDesk* sliders = nullptr;
    QScrollBar* bar = nullptr;
    std::vector<int> zooms;
};

TEST(Splitter, WheelIgnoresSidewaysMovementAndAddsUpSmallOnes)
{
    WheelRig rig;
    ASSERT_TRUE(rig.CanScroll());
    auto wheel = &WheelRig::Wheel;
    // Sideways: nothing.
    wheel(rig.sliders->viewport(), QPoint(-120, 0));
    // A purely sideways turn leaves the slider desk where it is.
    EXPECT_EQ(rig.bar->value(), 0);
    // Eight small movements down: one line.
    for (int i = 0; i < 7; ++i)
        wheel(rig.sliders->viewport(), QPoint(0, -15));
    // Seven moves of -15 add up to 105, short of one notch of 120, so the bar has not moved yet.
    EXPECT_EQ(rig.bar->value(), 0);
    // The eighth move reaches 120 and scrolls down by exactly one single step.
    wheel(rig.sliders->viewport(), QPoint(0, -15));
    EXPECT_EQ(rig.bar->value(), rig.bar->singleStep());

    rig.RecordZooms();
    const std::vector<int>& zooms = rig.zooms;
    // Over the operator desk, sideways movement gives no zoom, and eight moves of +15 add up to
    // one notch forwards: a single zoom in.
    wheel(rig.f->GetOpDesk(), QPoint(120, 0));
    for (int i = 0; i < 8; ++i)
        wheel(rig.f->GetOpDesk(), QPoint(0, 15));
    EXPECT_EQ(zooms, std::vector<int>{1});

    // The bar between the panes keeps the arrow and cannot be dragged.
    QSplitterHandle* handle = rig.f->m_splitter->handle(1);
    // Handle 1 is the bar between the first and second pane.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);
    const QList<int> before = rig.f->m_splitter->sizes();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(2, 50));
    QTest::mouseMove(handle, QPoint(150, 50));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
    // A 148-pixel drag across the handle leaves both pane sizes unchanged.
    EXPECT_EQ(rig.f->m_splitter->sizes(), before);
}

TEST(MainFrame, WheelStepsOnceOverEitherPane)
{
    WheelRig rig;
    ASSERT_TRUE(rig.CanScroll());
    auto wheel = [](QWidget* w, int delta) { WheelRig::Wheel(w, QPoint(0, delta)); };
    // Three notches at once still scroll one line.
    wheel(rig.sliders->viewport(), -360);
    // A single event of -360, three notches, still scrolls by one single step, not three.
    EXPECT_EQ(rig.bar->value(), rig.bar->singleStep());
    wheel(rig.sliders->viewport(), 120);
    EXPECT_EQ(rig.bar->value(), 0);

    rig.RecordZooms();
    const std::vector<int>& zooms = rig.zooms;
    // +240 gives one zoom in, not two, and -120 then gives one zoom out.
    wheel(rig.f->GetOpDesk(), 240);
    wheel(rig.f->GetOpDesk(), -120);
    EXPECT_EQ(zooms, (std::vector<int>{1, -1}));
}

// The desktop's opener (xdg-open) runs; when it ends with a failure status
// (nothing takes the link), the alert comes, also after the click returned.
TEST(AboutBox, AnOpenerThatFindsNoProgramAlerts)
{
    guitest::App();
    brtest::Capture capture;
    theApp.ClearAlert();
    brtest::TempDir dir;
    const std::string log = dir.File("opened.txt");
    const std::string code = dir.File("code");
    const std::string opener = dir.File("xdg-open");
    // It reads its exit status first, then notes the link it was given.
    std::ofstream(opener) << "#!/bin/sh\nc=$(cat '" << code << "')\necho \"$1\" >> '" << log << "'\nexit $c\n";
    ::chmod(opener.c_str(), 0755);
    // Falls back to "/usr/bin:/bin" if the program's own environment has no PATH.
    const std::string oldPath = ProcessEnv().Get("PATH").value_or("/usr/bin:/bin");
    // getenv may return null, and then the real PATH is treated as empty.
    const char* realPath = std::getenv("PATH");
    const std::string oldRealPath = realPath ? realPath : "";
    // The temporary folder goes first in both the program's environment and the process's real
    // one, so this xdg-open is found before any other.
    ProcessEnv().Set("PATH", dir.Path() + ":" + oldPath);
    ::setenv("PATH", (dir.Path() + ":" + oldRealPath).c_str(), 1);
    // The destructor puts both PATH values back even when an ASSERT below ends the test early.
    struct Restore {
        std::string path, realPath;
        ~Restore()
        {
            ProcessEnv().Set("PATH", path);
            ::setenv("PATH", realPath.c_str(), 1);
        }
    } restore{oldPath, oldRealPath};

    CAboutDlg dlg("Brindle for Linux\nVersion 1.0");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& b : capture.boxes)
            out.push_back(b.text);
        return out;
    };

    // No program takes either link: the opener fails, each button alerts.
    std::ofstream(code) << "3\n";
    // The script reads its exit status from the code file at each run, so the outcome can change
    // between clicks. 3 is a failure.
    QTest::mouseClick(dlg.m_webButton, Qt::LeftButton);
    // The alert can come after the click has returned, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return capture.boxes.size() == 1; }, 30000));
    QTest::mouseClick(dlg.m_mailButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return capture.boxes.size() == 2; }, 30000));
    EXPECT_EQ(texts(), (std::vector<std::string>{"unable to open Internet browser", "unable to open mail program"}));
    // The log shows both links, in click order, one per line.
    EXPECT_EQ(brtest::ReadFile(log), std::string(brres::kWebPage) + "\n" + brres::kSupportMail + "\n");
    EXPECT_TRUE(dlg.isVisible());

    // The opener succeeds for the web page: no alert for it.
    std::ofstream(code) << "0\n";
    QTest::mouseClick(dlg.m_webButton, Qt::LeftButton);
    // The first web-page entry opens the file and has no newline before it. Only a later entry,
    // written after the mail line, has one, so this waits for the second run to be logged.
    ASSERT_TRUE(WaitFor([&] { return brtest::ReadFile(log).find(std::string("\n") + brres::kWebPage) !=
                                     std::string::npos; }, 30000));
    // 4 makes the opener fail again, for the mail link only.
    std::ofstream(code) << "4\n";
    QTest::mouseClick(dlg.m_mailButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return capture.boxes.size() >= 3; }, 30000));
    const std::vector<std::string> all = texts();
    EXPECT_EQ(all.back(), "unable to open mail program");
    // A single browser alert in all shows that the successful web run added none.
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("unable to open Internet browser")), 1);
}

TEST(Choosers, ChooseFileAsksForAnyFileAndKeepsThePathOnCancel)
{
    guitest::App();
    std::vector<FileDialogRequest> seen;
    bool ok = false;
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        seen.push_back(r);
        FileDialogResult res;
        res.ok = ok;
        res.path = "/chosen/Shader.cpp";
        return res;
    });
    std::string path = "/from/the/document/shader.cpp";
    // A cancelled dialog returns false and leaves the path as it was.
    EXPECT_FALSE(ChooseFile(path));
    EXPECT_EQ(path, "/from/the/document/shader.cpp");
    ok = true;
    EXPECT_TRUE(ChooseFile(path));
    EXPECT_EQ(path, "/chosen/Shader.cpp");
    ASSERT_EQ(seen.size(), 2u);
    // The file chooser asks to open, not to save. It does not require an existing file, is not a
    // location chooser, starts from the whole current path and offers a single filter, "*".
    EXPECT_EQ(seen[0].title, "Select File");
    EXPECT_FALSE(seen[0].save);
    EXPECT_FALSE(seen[0].mustExist);
    EXPECT_FALSE(seen[0].location);
    EXPECT_EQ(seen[0].fileName, "/from/the/document/shader.cpp");
    ASSERT_EQ(seen[0].filters.size(), 1u);
    EXPECT_EQ(seen[0].filters[0].second, "*");

    // The location chooser starts in the path's folder with its name.
    ok = false;
    // The location chooser splits the path at its last slash: "/some/folder/" becomes the starting
    // folder and "kept.rib" the name.
    path = "/some/folder/kept.rib";
    EXPECT_FALSE(ChooseLocation(path));
    EXPECT_EQ(path, "/some/folder/kept.rib");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].location);
    EXPECT_EQ(seen[2].title, "Select Location");
    EXPECT_EQ(seen[2].initialDir, "/some/folder/");
    EXPECT_EQ(seen[2].fileName, "kept.rib");
    // Puts back the previous dialog hook before the JoinDirAndName checks.
    SetFileDialogHook(hook.Old());

    // A slash is added only where needed: "/a/b" gives "/a/b/x.rib", while "/" gives "/x.rib", not
    // "//x.rib".
    EXPECT_EQ(JoinDirAndName("/a/b", "x.rib"), "/a/b/x.rib");
    EXPECT_EQ(JoinDirAndName("/", "x.rib"), "/x.rib");
}

// The dialog's accept button ("OK").
QPushButton* OkButton(QFileDialog* dlg)
{
    // Looks for the child named buttonBox and returns its accept button, or null when there is no
    // such child or button.
    auto* box = dlg->findChild<QDialogButtonBox*>("buttonBox");
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// Types a text into the name field (replacing it) and presses OK.
void Enter(QFileDialog* dlg, QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    // With the whole field selected, one Backspace empties it before the new text is typed.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // The name completion's list may open over the dialog at any time (its
    // folder model fills in the background) and would take a mouse click, so
    // the button is pressed as a button, once the dialog has taken the name.
    if (QCompleter* c = field->completer(); c && c->popup() && c->popup()->isVisible())
        c->popup()->hide();
    QPushButton* ok = OkButton(dlg);
    // If the button is still disabled after 30 seconds, nothing is pressed.
    if (ok && WaitFor([&] { return ok->isEnabled(); }, 30000))
        ok->click();
}

TEST(Choosers, LocationDialogBrowsesFoldersAndAcceptsOnlyTheKeptName)
{
    guitest::App();
    brtest::TempDir dir;
    const std::string top = dir.Path();
    ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0700), 0);
    dir.Write("other.rib", "x");
    // A null hook leaves ChooseLocation to show the real dialog; the beep hook counts beeps
    // instead of sounding them.
    brtest::ScopedHook<FileDialogFn> dialogHook(SetFileDialogHook, nullptr);
    int beeps = 0;
    brtest::ScopedHook<BeepFn> beepHook(SetBeepHook, [&] { ++beeps; });

    // The defaults make an unreached step fail: typeListShown starts true and beepsAfterWrong
    // starts at -1.
    struct Seen {
        std::string initial, label, button, afterWrong, afterFolder;
        bool visibleAfterWrong = false, typeListShown = true;
        int beepsAfterWrong = -1;
    } seen;
    QObject guard;   // the answers below never outlive the test
    // ChooseLocation runs the dialog modally, so this queued call drives it from inside that loop
    // and the results are read after it returns.
    QTimer::singleShot(0, &guard, [&] {
        WaitFor([] { return qobject_cast<CLocationDialog*>(QApplication::activeModalWidget()) != nullptr; }, 30000);
        auto* dlg = qobject_cast<CLocationDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        QLineEdit* field = dlg->NameField();
        (void)QTest::qWaitForWindowExposed(dlg, 30000);
        // The field starts with the whole path, folder and kept name.
        seen.initial = Ss(field->text());
        if (auto* l = dlg->findChild<QLabel*>("fileNameLabel"))
            seen.label = Ss(l->text());
        seen.button = Ss(dlg->labelText(QFileDialog::Accept));
        if (auto* combo = dlg->findChild<QWidget*>("fileTypeCombo"))
            seen.typeListShown = combo->isVisible();
        // Another name: a beep, the dialog stays, the field is composed again.
        Enter(dlg, field, "other.rib");
        // A name other than the kept one is refused with one beep. The dialog stays open and the
        // field is set back to the full kept path.
        WaitFor([&] { return beeps > 0; }, 30000);
        seen.beepsAfterWrong = beeps;
        seen.visibleAfterWrong = dlg->isVisible();
        seen.afterWrong = Ss(field->text());
        // A folder is entered, and the field follows it.
        Enter(dlg, field, "sub");
        // Entering "sub" opens that folder, and the field becomes the kept name in it.
        WaitFor([&] { return Ss(field->text()) == top + "/sub/kept.rib"; }, 30000);
        seen.afterFolder = Ss(field->text());
        // The kept name in the new folder is accepted.
        if (QPushButton* ok = OkButton(dlg); ok && WaitFor([&] { return ok->isEnabled(); }, 30000))
            ok->click();
        // Rejected if the dialog is still open, so that ChooseLocation returns.
        if (dlg->isVisible())
            dlg->reject();
    });
    std::string path = top + "/kept.rib";
    // Accepted in the subfolder, so the call returns true and path now points there.
    const bool ok = ChooseLocation(path);
    EXPECT_EQ(seen.initial, top + "/kept.rib");
    EXPECT_EQ(seen.label, "Location:");
    EXPECT_EQ(seen.button, "OK");
    EXPECT_FALSE(seen.typeListShown);
    EXPECT_EQ(seen.beepsAfterWrong, 1);
    EXPECT_TRUE(seen.visibleAfterWrong);
    EXPECT_EQ(seen.afterWrong, top + "/kept.rib");
    EXPECT_EQ(seen.afterFolder, top + "/sub/kept.rib");
    EXPECT_TRUE(ok);
    EXPECT_EQ(path, top + "/sub/kept.rib");
}

TEST(Choosers, LocationFieldKeepsTheNameAfterAClickOnAFile)
{
    guitest::App();
    brtest::TempDir dir;
    const std::string top = dir.Path();
    dir.Write("other.rib", "x");
    dir.Write("notes.txt", "x");
    brtest::ScopedHook<FileDialogFn> dialog(SetFileDialogHook, nullptr);
    brtest::ScopedHook<BeepFn> beep(SetBeepHook, [] {});

    std::vector<std::string> afterClicks;
    QTimer::singleShot(0, [&] {
        WaitFor([] { return qobject_cast<CLocationDialog*>(QApplication::activeModalWidget()) != nullptr; }, 20000);
        auto* dlg = qobject_cast<CLocationDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (!QTest::qWaitForWindowExposed(dlg, 30000))
            return dlg->reject();
        QLineEdit* field = dlg->NameField();
        // The file list the dialog shows (a list or a detail view).
        QAbstractItemView* list = nullptr;
        // Takes whichever of the list view and the detail view is showing; if both were, the
        // detail view wins.
        for (const char* name : {"listView", "treeView"})
            if (auto* v = dlg->findChild<QAbstractItemView*>(name); v && v->isVisible())
                list = v;
        if (list && field) {
            for (const char* name : {"other.rib", "notes.txt"}) {
                // The file shows in the list once the folder has been read.
                QModelIndex index;
                WaitFor([&] {
                    // Searches down from the first row under the shown folder for a single entry
                    // whose name matches exactly.
                    const auto found = list->model()->match(list->rootIndex().isValid()
                                                                ? list->model()->index(0, 0, list->rootIndex())
                                                                : list->model()->index(0, 0),
                                                            Qt::DisplayRole, QString(name), 1, Qt::MatchExactly);
                    index = found.isEmpty() ? QModelIndex() : found.first();
                    // A valid visual rectangle means the row has been laid out and can be clicked.
                    return index.isValid() && list->visualRect(index).isValid();
                }, 20000);
                // If a file never shows, the loop stops and afterClicks ends up short, so the
                // final check fails.
                if (!index.isValid())
                    break;
                // The click takes the focus to the list, as a user's does.
                list->setFocus(Qt::MouseFocusReason);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                // The click selects a file, but the field keeps the full kept path.
                WaitFor([&] { return Ss(field->text()) == top + "/kept.rib"; }, 20000);
                afterClicks.push_back(Ss(field->text()));
            }
        }
        // Rejecting makes ChooseLocation return false and leaves the path untouched.
        dlg->reject();
    });
    std::string path = top + "/kept.rib";
    EXPECT_FALSE(ChooseLocation(path));
    EXPECT_EQ(afterClicks, (std::vector<std::string>{top + "/kept.rib", top + "/kept.rib"}));
    EXPECT_EQ(path, top + "/kept.rib");
}

TEST(Choosers, ASingleExportRunsWithTheChosenFile)
{
    Install inst;
    // The export tool of this library records its arguments.
    const std::string record = inst.root + "/outfling.args";
    {
        std::ofstream tool(inst.lib + "/bin/outfling");
        // The tool writes each of its arguments on a line of its own into the record file,
        // replacing it at each run.
        tool << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    }
    ::chmod((inst.lib + "/bin/outfling").c_str(), 0755);
    // Its code filter passes everything.
    std::ofstream(inst.lib + "/bin/sluice") << "exit 0;\n";
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    // The shader source path the document offers, before any choice.
    const std::string offered = doc->m_exportOptions.m_shaderSourcePath;
    std::vector<FileDialogRequest> seen;
    bool ok = false;
    const std::string chosen = inst.root + "/chosen.cpp";
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        seen.push_back(r);
        FileDialogResult res;
        res.ok = ok;
        res.path = chosen;
        return res;
    });
    // Cancelled: no export.
    prog.Frame()->OnCommand(ID_FILE_EXPORT_SHADER_SOURCE);
    // A cancelled dialog starts no job and runs no tool.
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_FALSE(fs::exists(record));
    // Chosen: the export runs with that file.
    ok = true;
    prog.Frame()->OnCommand(ID_FILE_EXPORT_SHADER_SOURCE);
    // Puts back the previous dialog hook before waiting for the export.
    SetFileDialogHook(hook.Old());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Select File");
    // The document's path, taken from the current folder.
    EXPECT_EQ(seen[0].fileName, FullPath(offered, false));
    // The export runs as a job after OnCommand returns, so the test waits for the job to end and
    // the record to appear. On failure it prints the alert text, the log and the number of boxes.
    ASSERT_TRUE(WaitFor([&] { return !theApp.IsJobRunning() && fs::exists(record); }, 30000))
        << theApp.GetAlertText() << (g_logWnd ? g_logWnd->GetText() : "") << prog.capture.boxes.size();
    const std::string args = brtest::ReadFile(record);
    // The chosen file must appear as a whole line among the recorded arguments.
    EXPECT_NE(args.find("\n" + chosen + "\n"), std::string::npos) << args;
}

} // namespace
