// Form widgets under a real display: typing, presets, buttons and lists set
// the active document's render options and send actions; showing a value
// never stores it.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "app/brapp.h"
#include "document/doc.h"
#include "forms/formwidgets.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"

namespace {

// Each test gets a fresh fixture. The active-document hook points at the fixture's own doc, and
// every widget hangs off host. TearDown resets host first, while the hook still returns doc, and
// clears the hooks only after that.
class FormWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets that write to the active document therefore fill doc.m_renderOptions, which is
        // the map Opt reads back.
        theApp.m_activeDocHook = [this] { return &doc; };
        host = std::make_unique<QWidget>();
        host->resize(800, 400);
        // The shader type list is static and survives from test to test, so it is emptied here;
        // the shader chooser test expects exactly the two items it adds.
        COpToolBar::ClearShaderTypes();
    }
    void TearDown() override
    {
        // Qt parents own their children, so this deletes every widget made by Make at once.
        host.reset();
        theApp.m_activeDocHook = nullptr;
        // A file dialog hook installed by one test must not answer a later one.
        SetFileDialogHook(nullptr);
    }
    // Shows the host so that the widgets get real input.
    void Show()
    {
        host->show();
        // An ASSERT inside a void helper ends only the helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), 30000));
    }
    template <class W> W* Make()
    {
        // No delete is needed because the parent owns the widget.
        auto* w = new W(host.get());
        return w;
    }
    // qobject_cast gives null when the id names no control or a control of another class.
    QLineEdit* Edit(CFormWidget* w, int id) { return qobject_cast<QLineEdit*>(w->Control(id)); }
    QComboBox* List(CFormWidget* w, int id) { return qobject_cast<QComboBox*>(w->Control(id)); }
    QPushButton* Button(CFormWidget* w, int id) { return qobject_cast<QPushButton*>(w->Control(id)); }
    // Chooses a list item as the user does (the list's "activated").
    static void Choose(QComboBox* c, int index)
    {
        // setCurrentIndex alone does not emit activated, so the signal is raised by hand as a user
        // pick would raise it.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    std::string Opt(const std::string& name)
    {
        auto it = doc.m_renderOptions.find(name);
        return it == doc.m_renderOptions.end() ? std::string("<none>") : it->second;
    }

    // The application (with the real message box) exists before the capture
    // puts its hook in, and is reset before the document is made, so that
    // the document starts from no variable an earlier test left set.
    bool appReady = (guitest::App(), brtest::ResetApp(), true);
    CBrDoc doc;
    std::unique_ptr<QWidget> host;
    // Records each message box (caption, text, buttons, icon) and the log text for the checks
    // below.
    brtest::Capture capture;
};

TEST_F(FormWidgets, TypingStoresAndMarksModified)
{
    auto* f = Make<CFormXField>();
    f->SetEnvName("DUDI_SAMPLES");
    f->Layout();
    Show();
    QLineEdit* e = Edit(f, 1060);
    e->setFocus();
    // The value is stored as the keys arrive, so after "1" then "6" the stored text is "16".
    QTest::keyClicks(e, "16");
    EXPECT_EQ(Opt("DUDI_SAMPLES"), "16");
    EXPECT_TRUE(doc.IsModified());

    auto* ff = Make<CFormXField>();
    ff->SetEnvName("RATE");
    // With forcefloat the stored value is a float even though the edit keeps the typed text: "3"
    // becomes "3.0", "1e2" becomes "100.0", and "abc" becomes "0.0".
    ff->SetForceFloat(1);
    Show();
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"3", "3.0"}, {"2.5", "2.5"}, {"1e2", "100.0"}, {"abc", "0.0"}};
    for (const Case& c : cases) {
        QLineEdit* fe = Edit(ff, 1060);
        // Cleared first so that each case does not add to the text of the one before.
        fe->clear();
        fe->setFocus();
        QTest::keyClicks(fe, c.typed);
        EXPECT_EQ(Opt("RATE"), c.stored) << c.typed;
        // What the user typed stays in the field.
        EXPECT_EQ(fe->text().toStdString(), c.typed);
    }
}

TEST_F(FormWidgets, PresetsStoreTheFirstWordAndShowTheLabelAgain)
{
    auto* f = Make<CFormXField>();
    f->SetEnvName("DUDI_SAMPLES");
    f->AddOption("1 draft");
    // A separator adds no item, so the count below is 3: the label plus the two presets.
    f->AddOption("_SEPARATOR_");
    f->AddOption("16 fine");
    f->SetOptionLabel("Samples"); // after the contents: still item 0
    f->m_help = "Samples per pixel.\r\nMore is slower.";
    QComboBox* c = List(f, 1112);
    ASSERT_EQ(c->count(), 3);
    EXPECT_EQ(c->itemText(0), "Samples");
    // Item 2 is "16 fine": only its first word, "16", is stored and shown in the edit, and the
    // list snaps back to the label.
    Choose(c, 2);
    EXPECT_EQ(Opt("DUDI_SAMPLES"), "16");
    EXPECT_EQ(Edit(f, 1060)->text(), "16");
    EXPECT_EQ(c->currentIndex(), 0);

    doc.SetModifiedFlag(false);
    doc.m_renderOptions.clear();
    // Choosing the label itself stores nothing and leaves the modified flag clear.
    Choose(c, 0);
    EXPECT_EQ(Opt("DUDI_SAMPLES"), "<none>");
    EXPECT_FALSE(doc.IsModified());

    // The help text goes into a message box captioned with the option label, with its CRLF turned
    // into LF.
    Button(f, 1117)->click();
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].caption, "Samples");
    EXPECT_EQ(capture.boxes[0].text, "Samples per pixel.\nMore is slower.");
    EXPECT_EQ(capture.boxes[0].buttons, MB_OK);
}

TEST_F(FormWidgets, PairFieldStoresWithItsSeparator)
{
    auto* f = Make<CFormXYField>();
    f->SetEnvName("RES");
    // The separator joins the two values, so the preset "64,48" is stored as "64x48".
    f->SetEnvSeparator("x");
    f->AddOption("64,48 tiny");
    Show();
    Choose(List(f, 1112), 1);
    EXPECT_EQ(Opt("RES"), "64x48");

    // Typed 1e3 and 5 stay two numbers.
    QLineEdit* x = Edit(f, 1060);
    x->clear();
    x->setFocus();
    QTest::keyClicks(x, "1e3");
    QLineEdit* y = Edit(f, 1046);
    y->clear();
    y->setFocus();
    QTest::keyClicks(y, "5");
    // Typed numbers are joined verbatim and not reformatted, giving "1e3x5".
    EXPECT_EQ(Opt("RES"), "1e3x5");

    // Shown from a document: 64 and 48 separated by a blank split apart,
    // and the pair is stored once in the field's own form.
    doc.SetModifiedFlag(false);
    f->OnVariableChanged("RES", "64 48");
    EXPECT_EQ(x->text(), "64");
    EXPECT_EQ(y->text(), "48");
    EXPECT_EQ(Opt("RES"), "64x48");
}

TEST_F(FormWidgets, ShowingNeverStores)
{
    // A document {X=1,Y=2,Z=3} shown in a three-value field stays as it is.
    auto* f = Make<CFormXYZField>();
    f->SetEnvName('x', "X");
    f->SetEnvName('y', "Y");
    f->SetEnvName('z', "Z");
    auto* xf = Make<CFormXField>();
    xf->SetEnvName("S");
    auto* pf = Make<CFormXYField>();
    pf->SetEnvName("P");
    auto* si = Make<CFormStringInput>();
    si->SetEnvName("B");
    Show();
    doc.m_renderOptions = {{"X", "1"}, {"Y", "2"}, {"Z", "3"}, {"S", "4"}, {"P", "5,6"}, {"B", "b.sgi"}};
    doc.SetModifiedFlag(false);
    // The loop runs over a copy because OnVariableChanged can store into m_renderOptions, as the
    // forcefloat case below shows. Every widget receives every name, including names that belong
    // to other widgets.
    for (const auto& [name, value] : std::map<std::string, std::string>(doc.m_renderOptions))
        for (CFormWidget* w : std::initializer_list<CFormWidget*>{f, xf, pf, si})
            w->OnVariableChanged(name, value);
    EXPECT_EQ(Edit(f, 1060)->text(), "1");
    EXPECT_EQ(Edit(f, 1046)->text(), "2");
    EXPECT_EQ(Edit(f, 1048)->text(), "3");
    EXPECT_EQ(Edit(xf, 1060)->text(), "4");
    EXPECT_EQ(Edit(si, 1039)->text(), "b.sgi");
    // Nothing was written back, so the document is still unmodified.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Opt("Y"), "2");
    EXPECT_EQ(Opt("Z"), "3");

    // Forcefloat rewrites a shown value: that value is stored once.
    auto* ff = Make<CFormXField>();
    ff->SetEnvName("S");
    ff->SetForceFloat(1);
    // "4" is rewritten as "4.0"; that differs from the stored text, so it is stored and marks the
    // document modified.
    ff->OnVariableChanged("S", "4");
    EXPECT_EQ(Opt("S"), "4.0");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(FormWidgets, ThreeValueFieldWithoutYVariableStoresXAndZ)
{
    auto* f = Make<CFormXYZField>();
    f->SetEnvName('x', "X");
    f->SetEnvName('z', "Z");
    f->SetHeadingLabel("Camera position");
    // The preset belongs to the y axis only, which has no variable.
    f->AddOption('y', "2 above");
    Show();
    // "7" goes into all three edits, but only the x and z edits have variables to store into.
    for (int id : {1060, 1046, 1048}) {
        QLineEdit* e = Edit(f, id);
        e->setFocus();
        QTest::keyClicks(e, "7");
    }
    // List 1113 carries the y presets: item 1 puts "2" into the y edit and stores nothing.
    Choose(List(f, 1113), 1);
    EXPECT_EQ(Edit(f, 1046)->text(), "2");
    std::map<std::string, std::string> expect{{"X", "7"}, {"Z", "7"}};
    // Whole-map equality proves that no Y entry or other extra key was written.
    EXPECT_EQ(doc.m_renderOptions, expect);
    // With no option label, the help box takes the heading as its caption.
    Button(f, 1117)->click();
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].caption, "Camera position");
}

TEST_F(FormWidgets, LedButtonStoresItsValuesAndSendsOneOrZero)
{
    auto* led = Make<CFormLedButton>();
    led->SetButtonLabel("Preview");
    led->SetEnvName("DUDI_PREVIEW");
    led->SetEnvOn("yes");
    led->SetEnvOff("no");
    led->SetActionTo("form");
    led->SetActionMsg("preview");
    led->Layout();
    Show();
    auto* box = qobject_cast<QCheckBox*>(led->Control(1129));
    ASSERT_TRUE(box);
    // The check box fills the widget from its corner, and the widget takes the box's size.
    EXPECT_EQ(box->pos(), QPoint(0, 0));
    EXPECT_EQ(led->size(), box->size());
    // Checking stores the on value and sends to, msg and 1. No handler knows "form preview", so
    // the log shows it as unknown.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(Opt("DUDI_PREVIEW"), "yes");
    EXPECT_NE(capture.log.find("unknown action: form preview 1\r\n"), std::string::npos) << capture.log;
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(Opt("DUDI_PREVIEW"), "no");
    EXPECT_NE(capture.log.find("unknown action: form preview 0\r\n"), std::string::npos);

    // "TRUE" checks the box even though the on value is "yes".
    led->OnVariableChanged("DUDI_PREVIEW", "TRUE");
    EXPECT_TRUE(box->isChecked());
    led->OnVariableChanged("DUDI_PREVIEW", "no");
    EXPECT_FALSE(box->isChecked());

    // Unknown initial states are logged as text (a "%s" stays as it is).
    capture.log.clear();
    // The label holds "%s", which must come out literally in the log line.
    led->SetButtonLabel("50%s");
    led->SetInitialState("maybe");
    EXPECT_EQ(capture.log, "unknown state value maybe specified for LED button 50%s\r\n");
    // An unknown initial state leaves the state at 0.
    EXPECT_EQ(led->m_state, 0);
}

TEST_F(FormWidgets, ChooserSelectsStoresAndSends)
{
    auto* ch = Make<CFormChooser>();
    ch->SetEnvName("FRUIT");
    ch->SetActionTo("form");
    ch->SetActionMsg("fruit");
    ch->AddItem("Apple");
    ch->AddItem("_SEPARATOR_");
    ch->AddItem("Banana");
    QComboBox* c = List(ch, 1127);
    // The separator is dropped, which leaves Apple at 0 and Banana at 1.
    ASSERT_EQ(c->count(), 2);
    // "b" selects Banana and stores "b" exactly as given. "c" matches no item: the selection stays
    // where it was and nothing is stored. SelectValue sends no action.
    ch->SelectValue("b");
    EXPECT_EQ(c->currentIndex(), 1);
    EXPECT_EQ(Opt("FRUIT"), "b");
    doc.m_renderOptions.clear();
    ch->SelectValue("c");
    EXPECT_EQ(c->currentIndex(), 1);
    EXPECT_EQ(Opt("FRUIT"), "<none>");
    EXPECT_TRUE(capture.log.empty());
    // A user choice stores the full item text and sends it as the action argument.
    Choose(c, 0);
    EXPECT_EQ(Opt("FRUIT"), "Apple");
    EXPECT_EQ(capture.log, "unknown action: form fruit Apple\r\n");

    // Items ab and a: choosing a keeps a.
    auto* ab = Make<CFormChooser>();
    ab->SetEnvName("AB");
    ab->AddItem("ab");
    ab->AddItem("a");
    // Choosing "a" stores "a" and keeps index 1 even though item 0, "ab", also starts with "a".
    Choose(List(ab, 1127), 1);
    EXPECT_EQ(Opt("AB"), "a");
    EXPECT_EQ(List(ab, 1127)->currentIndex(), 1);
    // A shown value of "ab" moves the selection back to index 0.
    ab->OnVariableChanged("AB", "ab");
    EXPECT_EQ(List(ab, 1127)->currentIndex(), 0);

    // Layout: the longest item plus 30 pixels, at the widget's corner.
    ab->AddItem("a much longer item");
    ab->Layout();
    QComboBox* l = List(ab, 1127);
    EXPECT_EQ(l->pos(), QPoint(0, 0));
    EXPECT_EQ(l->width(), QFontMetrics(ab->font()).horizontalAdvance("a much longer item") + 30);
    EXPECT_EQ(ab->size(), l->size());
}

TEST_F(FormWidgets, ShaderTypeChooserFeedsTheToolbarAndEmptiesItWhenDestroyed)
{
    auto* ch = Make<CFormChooser>();
    // This item comes before the variable name, so it never reaches the toolbar list. Of the later
    // items, only those that are not separators do.
    ch->AddItem("before");
    ch->SetEnvName("BRND_SHADER_TYPE");
    ch->AddItem("surface");
    ch->AddItem("_SEPARATOR_");
    ch->AddItem("light");
    EXPECT_EQ(COpToolBar::m_shaderTypes, (std::vector<std::string>{"surface", "light"}));
    CFormFrame frame;
    frame.Create(host.get());
    auto* inFrame = new CFormChooser(&frame);
    inFrame->SetEnvName("BRND_SHADER_TYPE");
    frame.AddChild(inFrame);
    // ClearAll removes the frame's children, and with the in-frame chooser for the same variable
    // gone, the static list is empty again.
    frame.ClearAll();
    EXPECT_TRUE(frame.m_children.empty());
    EXPECT_TRUE(COpToolBar::m_shaderTypes.empty());
    // Deleting a Qt child also detaches it from its parent, host.
    delete ch;
}

TEST_F(FormWidgets, ButtonsSendTheirActionsUnlessTheTargetIsEmpty)
{
    auto* b = Make<CFormButton>();
    b->SetButtonLabel("Render");
    // An action no table knows, so that it shows in the Log as sent.
    b->SetActionTo("form");
    b->SetActionMsg("rendre");
    b->SetActionArg("render");
    b->Layout();
    EXPECT_EQ(Button(b, 1130)->text(), "Render");
    EXPECT_EQ(b->size(), Button(b, 1130)->size());
    Button(b, 1130)->click();
    // The sent action is to, msg and arg joined by blanks.
    EXPECT_EQ(capture.log, "unknown action: form rendre render\r\n");

    auto* ok = Make<CFormOkField>();
    ok->m_okActionTo = "form";
    ok->m_okActionMsg = "ok";
    Button(ok, 1125)->click(); // Default has no target: nothing
    EXPECT_EQ(capture.log, "unknown action: form rendre render\r\n");
    // The second button's action has no argument, hence the trailing blank after "ok".
    Button(ok, 1126)->click();
    EXPECT_EQ(capture.log, "unknown action: form rendre render\r\nunknown action: form ok \r\n");
    // The field's size is fixed in dialog units, 116 by 32.
    EXPECT_EQ(ok->size(), DlgSizeToPixels(116, 32));
}

TEST_F(FormWidgets, StringInputLayoutAndFileChoice)
{
    auto* s = Make<CFormStringInput>();
    s->SetLabel("Background image file");
    s->SetEnvName("BG");
    s->Layout();
    QPushButton* info = Button(s, 1117);
    QPushButton* file = Button(s, 1036);
    QRect infoT = DlgRectToPixels(179, 0, 29, 14), fileT = DlgRectToPixels(147, 0, 29, 14);
    QRect labelT = DlgRectToPixels(0, 2, 33, 9);
    // grow is how far the label text outruns its dialog-unit width, or 0 when it fits.
    int grow = std::max(0, QFontMetrics(s->font()).horizontalAdvance("Background image file") - labelT.width());
    EXPECT_TRUE(file->isHidden());
    // With the file button hidden, the info button moves left by that button's width plus a
    // 4-pixel gap.
    EXPECT_EQ(info->x(), infoT.x() + grow - (fileT.width() + 4));
    // The widget ends 4 pixels to the right of the info button.
    EXPECT_EQ(s->width(), info->x() + info->width() + 4);

    auto* sf = Make<CFormStringInput>();
    sf->SetEnvName("BG");
    sf->SetFile(1);
    sf->Layout();
    EXPECT_FALSE(Button(sf, 1036)->isHidden());
    FileDialogRequest seen;
    // Records the request and answers as if the user had picked /pics/sky.sgi.
    brtest::ScopedHook<FileDialogFn> hook(SetFileDialogHook, [&](const FileDialogRequest& r) {
        seen = r;
        FileDialogResult res;
        res.ok = true;
        res.path = "/pics/sky.sgi";
        return res;
    });
    Button(sf, 1036)->click();
    EXPECT_EQ(seen.title, "Select File");
    ASSERT_EQ(seen.filters.size(), 3u);
    EXPECT_EQ(seen.filters[0].second, "*");
    EXPECT_EQ(seen.filters[2].first, "SGI Images (*.sgi)");
    // The first dialog has no initial folder; the second, below, starts in the folder of the last
    // pick, "/pics/", with its trailing slash.
    EXPECT_TRUE(seen.initialDir.empty());
    EXPECT_EQ(Opt("BG"), "/pics/sky.sgi");
    EXPECT_EQ(Edit(sf, 1039)->text(), "/pics/sky.sgi");
    Button(sf, 1036)->click();
    EXPECT_EQ(seen.initialDir, "/pics/");
}

TEST_F(FormWidgets, FrameLaysOutItsChildrenAndPassesCallsDown)
{
    CFormFrame frame;
    frame.Create(host.get());
    auto* a = new CFormLabel(&frame);
    a->SetText("A heading");
    a->Layout();
    auto* b = new CFormXField(&frame);
    b->SetEnvName("S");
    b->Layout();
    frame.AddChild(a);
    frame.AddChild(b);
    frame.Layout();
    // The column is the widest child plus 6; the frame adds a 6-pixel margin on each side.
    int col = std::max(a->width(), b->width()) + 6;
    EXPECT_EQ(frame.m_width, 6 + col + 6);
    // There is a 6-pixel gap above, between and below the children, plus an extra 6 at the bottom.
    EXPECT_EQ(frame.m_height, 6 + a->height() + 6 + b->height() + 6 + 6);
    // Each child is centred in the column, and the first one sits 3 pixels below the top margin.
    EXPECT_EQ(a->pos(), QPoint(6 + (col - a->width()) / 2, 6 + 3));
    EXPECT_EQ(frame.size(), QSize(frame.m_width, frame.m_height));
    // Control 1121 covers the whole frame.
    EXPECT_EQ(frame.Control(1121)->geometry(), QRect(0, 0, frame.m_width, frame.m_height));

    theApp.SetAppVariable("S", "9");
    // LoadDefaults reads the application variable into the child field, which also stores it in
    // the document.
    frame.LoadDefaults();
    EXPECT_EQ(Edit(b, 1060)->text(), "9");
    EXPECT_EQ(Opt("S"), "9");
    // The frame passes the change on to its children.
    frame.OnVariableChanged("S", "11");
    EXPECT_EQ(Edit(b, 1060)->text(), "11");

    // An empty frame is not moved or resized.
    CFormFrame empty;
    empty.Create(host.get());
    empty.move(5, 7);
    QSize before = empty.size();
    // An empty frame has nothing to lay out, so its position and size stay as they were.
    empty.Layout();
    EXPECT_EQ(empty.pos(), QPoint(5, 7));
    EXPECT_EQ(empty.size(), before);
}

} // namespace
