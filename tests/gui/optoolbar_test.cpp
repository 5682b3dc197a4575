// The operator toolbar and its Customize dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/customizedlg.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/toolbarlist.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"

using guitest::Install;
using guitest::Program;
using guitest::FloatingOperators;
using guitest::WaitFor;

namespace {

// Compared with the whole status-box text, so any change in spacing or wording fails the lock
// tests.
const char* const kLockNotice = "The desk is locked.  Use Lock Desk under Options to unlock it.";

// Reads the operator buttons of the global toolbar in their stored order; g_opToolBar must already
// exist, which the first test asserts before its first call here.
std::vector<std::string> ButtonTexts()
{
    std::vector<std::string> out;
    for (QPushButton* b : g_opToolBar->m_opButtons)
        out.push_back(Ss(b->text()));
    return out;
}

// Lists the shader type entries in display order, so tests can check the case-insensitive sort.
std::vector<std::string> ComboItems()
{
    std::vector<std::string> out;
    for (int i = 0; i < g_opToolBar->m_shaderTypeCombo->count(); ++i)
        out.push_back(Ss(g_opToolBar->m_shaderTypeCombo->itemText(i)));
    return out;
}

// Starts the program on the sample document and checks the toolbar's fixed sizes, positions and
// button actions.
TEST(OpToolBar, FixedPlacesAndOneButtonPerKnownOperator)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    ASSERT_NE(g_opToolBar, nullptr);
    COpToolBar* bar = g_opToolBar;
    EXPECT_EQ(bar->m_shaderTypeCombo->width(), 75);
    EXPECT_EQ(bar->m_renderButton->text(), "RENDER");
    EXPECT_EQ(bar->m_customizeButton->text(), "Customize...");
    EXPECT_EQ(bar->m_renderButton->width(), 100);
    EXPECT_EQ(bar->m_customizeButton->width(), 100);
    EXPECT_TRUE(bar->m_font.bold());
    EXPECT_EQ(bar->m_font.pixelSize(), 12);
    // Left to right: list, gap, RENDER, gap, Customize..., gap, operators.
    // Slots of 75, 6, 100, 6, 100 and 6 pixels, then the operator buttons.
    EXPECT_EQ(bar->m_shaderTypeCombo->x(), 0);
    // Each slot's x is the previous slot's x plus its width and a 6-pixel gap: 0 + 75 + 6 = 81,
    // then 81 + 100 + 6 = 187.
    EXPECT_EQ(bar->m_renderButton->x(), 81);
    EXPECT_EQ(bar->m_customizeButton->x(), 187);

    // The sample document's list.
    EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"noise", "mix"}));
    // The operator buttons start after the last gap: 187 + 100 + 6 = 293, and each later button
    // starts where the one before it ends.
    EXPECT_EQ(bar->m_opButtons[0]->x(), 293);
    EXPECT_EQ(bar->m_opButtons[1]->x(), 293 + bar->m_opButtons[0]->width());

    // An unknown name: one warning, buttons for the others in list order.
    ASSERT_NE(g_logWnd, nullptr);
    // Emptied first because the whole log text is compared below, so earlier startup output would
    // break the match.
    g_logWnd->Clear();
    // "zzz" names no operator: it gets no button and adds one warning line, while "surface" and
    // "noise" keep their list order.
    bar->Rebuild({"surface", "zzz", "noise"});
    EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"surface", "noise"}));
    EXPECT_EQ(g_logWnd->GetText(), "WARNING: operator zzz undefined\n");
    EXPECT_LT(bar->m_opButtons[0]->x(), bar->m_opButtons[1]->x());

    // A click inserts the operator, as its menu item does.
    QTest::mouseClick(bar->m_opButtons[1], Qt::LeftButton);
    // After the rebuild the second button is "noise", so the click adds exactly that operator as a
    // floating operator.
    EXPECT_EQ(FloatingOperators(f), std::vector<std::string>{"noise"});
    std::vector<int> renders;
    // The handler is replaced so the RENDER click is counted instead of starting a render.
    f->m_commands.SetHandler(ID_RENDER_IT, [&] { renders.push_back(1); });
    QTest::mouseClick(bar->m_renderButton, Qt::LeftButton);
    EXPECT_EQ(renders.size(), 1u);
}

TEST(OpToolBar, LockingGreysTheBarAndTellsTheStatusBox)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    COpToolBar* bar = g_opToolBar;
    ASSERT_FALSE(bar->IsLocked());
    EXPECT_EQ(g_statusBox->GetText(), "");

    // The command toggles the lock: this call locks the desk and the same command further down
    // unlocks it.
    f->OnCommand(ID_OPTIONS_LOCK_DESK);
    ASSERT_TRUE(bar->IsLocked());
    EXPECT_EQ(g_statusBox->GetText(), kLockNotice);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->m_shaderTypeCombo->isEnabled());
    EXPECT_FALSE(bar->m_customizeButton->isEnabled());
    // isEnabledTo(f) is false when the button or any widget between it and the frame is disabled,
    // so this holds because the bar is disabled, even if the button's own flag is still set.
    EXPECT_FALSE(bar->m_renderButton->isEnabledTo(f)) << "RENDER is unusable with the bar";
    for (QPushButton* b : bar->m_opButtons)
        EXPECT_FALSE(b->isEnabled());
    // Buttons made while locked are disabled.
    bar->Rebuild({"surface"});
    ASSERT_EQ(bar->m_opButtons.size(), 1u);
    EXPECT_FALSE(bar->m_opButtons[0]->isEnabled());

    // The same flag again does nothing: the notice is not shown again.
    g_statusBox->SetText("something else");
    // The bar is already locked, so this call must leave the status box alone and not write the
    // notice again.
    bar->SetLocked(true);
    EXPECT_EQ(g_statusBox->GetText(), "something else");

    f->OnCommand(ID_OPTIONS_LOCK_DESK);
    EXPECT_FALSE(bar->IsLocked());
    EXPECT_EQ(g_statusBox->GetText(), "");
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(bar->m_shaderTypeCombo->isEnabled());
    EXPECT_TRUE(bar->m_customizeButton->isEnabled());
    EXPECT_TRUE(bar->m_opButtons[0]->isEnabled());
}

TEST(OpToolBar, ShaderTypeListChoosesTheDocumentsType)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    COpToolBar* bar = g_opToolBar;
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);

    // A created bar's list follows the collection, sorted without regard to
    // case, keeping its text.
    bar->ClearShaderTypes();
    for (const char* t : {"surface", "Displacement", "light", "volume"})
        bar->AddShaderType(t);
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"Displacement", "light", "surface", "volume"}));
    // Index 2 is "surface". Adding "imager" sorts in before it and moves it to index 3, so the
    // check shows that the selection follows the text and not the index.
    bar->m_shaderTypeCombo->setCurrentIndex(2);
    bar->AddShaderType("imager");
    EXPECT_EQ(Ss(bar->m_shaderTypeCombo->currentText()), "surface");

    // Selecting by a prefix, ignoring case, changes neither the document nor
    // the variable.
    const std::string before = doc->m_renderOptions["BRND_SHADER_TYPE"];
    // "LI" matches the start of "light" in any case. "nothing" matches no entry, so the selection
    // stays on "light".
    bar->SelectShaderType("LI");
    EXPECT_EQ(Ss(bar->m_shaderTypeCombo->currentText()), "light");
    bar->SelectShaderType("nothing");
    EXPECT_EQ(Ss(bar->m_shaderTypeCombo->currentText()), "light");
    EXPECT_EQ(doc->m_renderOptions["BRND_SHADER_TYPE"], before);
    EXPECT_FALSE(doc->IsModified());

    // Applying the document's type selects it in the list.
    doc->m_renderOptions["BRND_SHADER_TYPE"] = "volume";
    // Reads the document's BRND_SHADER_TYPE and selects the matching list entry.
    theApp.UpdateShaderType();
    EXPECT_EQ(Ss(bar->m_shaderTypeCombo->currentText()), "volume");

    // The user's choice becomes the document's type, its title and its file.
    std::vector<std::string> notified;
    // The hook records each variable change. It is reset right after the emit because it captures
    // the local vector.
    theApp.m_variableChangedHook = [&](const std::string& n, const std::string& v) { notified.push_back(n + "=" + v); };
    bar->m_shaderTypeCombo->setCurrentIndex(0);
    // Setting the index in code does not emit activated, so the signal is emitted by hand to act
    // as the user's choice.
    emit bar->m_shaderTypeCombo->activated(0);
    theApp.m_variableChangedHook = nullptr;
    EXPECT_EQ(doc->m_renderOptions["BRND_SHADER_TYPE"], "Displacement");
    EXPECT_EQ(notified, std::vector<std::string>{"BRND_SHADER_TYPE=Displacement"});
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(f->windowTitle().contains("[Displacement]")) << Ss(f->windowTitle());
    // A save writes the chosen type into the file, so the value is checked in its quoted form.
    const std::string saved = inst.root + "/typed.brd";
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    EXPECT_NE(brtest::ReadFile(saved).find("BRND_SHADER_TYPE \"Displacement\""), std::string::npos);
}

// Table-driven: each step applies one operation to a selection that is passed in and out, where -1
// means no selection. The step then checks the entries, the new selection and whether the
// operation reported that it did something. Example: adding "c" while entry 1 ("b") is selected
// gives a, c, b, "" and moves the selection to 2, so it stays on "b".
TEST(CustomizeList, EditingRules)
{
    using Names = std::vector<std::string>;
    enum Op { add, del, raise, lower, sort };
    struct Step { Op op; std::string name; int selIn; Names entries; int selOut; bool done; };
    struct Case { const char* what; Names start; std::vector<Step> steps; };
    const std::vector<Case> cases = {
        {"add with nothing selected appends before the empty entry", {"a", "b"},
         {{add, "c", -1, {"a", "b", "c", ""}, -1, true}}},
        {"add before the selected entry, which stays selected", {"a", "b"},
         {{add, "c", 1, {"a", "c", "b", ""}, 2, true}, {add, "d", 2, {"a", "c", "d", "b", ""}, 3, true}}},
        {"an exact duplicate is refused", {"a", "b"},
         {{add, "b", -1, {"a", "b", ""}, -1, false}, {add, "B", -1, {"a", "b", "B", ""}, -1, true}}},
        {"delete the selected entry", {"a", "b"}, {{del, "", 0, {"b", ""}, -1, true}}},
        {"delete on the empty entry or nothing does nothing", {"a", "b"},
         {{del, "", 2, {"a", "b", ""}, 2, false}, {del, "", -1, {"a", "b", ""}, -1, false}}},
        {"raise", {"a", "b", "c"}, {{raise, "", 2, {"a", "c", "b", ""}, 1, true}}},
        {"raise on the first, the empty entry or nothing", {"a", "b"},
         {{raise, "", 0, {"a", "b", ""}, 0, false}, {raise, "", 2, {"a", "b", ""}, 2, false},
          {raise, "", -1, {"a", "b", ""}, -1, false}}},
        {"lower", {"a", "b", "c"}, {{lower, "", 0, {"b", "a", "c", ""}, 1, true}}},
        {"lower never below the empty entry", {"a", "b"},
         {{lower, "", 1, {"a", "b", ""}, 1, false}, {lower, "", 2, {"a", "b", ""}, 2, false},
          {lower, "", -1, {"a", "b", ""}, -1, false}}},
        {"sort ignores case and keeps the empty entry last", {"noise", "Mix", "b"},
         {{sort, "", 1, {"b", "Mix", "noise", ""}, -1, true}}},
    };
    for (const Case& c : cases) {
        CToolbarNameList list;
        list.Fill(c.start, nullptr);
        for (const Step& s : c.steps) {
            // Copied so the list operations can change the selection through their parameter.
            int sel = s.selIn;
            // Sort's result is not captured, so it stays true, which is what the sort case
            // expects.
            bool done = true;
            switch (s.op) {
            case add: done = list.Add(s.name, sel); break;
            case del: done = list.Delete(sel); break;
            case raise: done = list.Raise(sel); break;
            case lower: done = list.Lower(sel); break;
            // Sorting drops the selection, which is why the sort case expects -1 afterwards.
            case sort: list.Sort(sel); break;
            }
            EXPECT_EQ(list.Entries(), s.entries) << c.what;
            EXPECT_EQ(sel, s.selOut) << c.what;
            EXPECT_EQ(done, s.done) << c.what;
        }
    }
    // Unknown names are dropped when the list is filled; the result has no
    // empty entry.
    CToolbarNameList list;
    // The predicate keeps the names for which it returns true, so "zzz" is dropped. Entries()
    // includes the trailing empty entry, while Names() leaves it out.
    list.Fill({"noise", "zzz", "mix"}, [](const std::string& n) { return n != "zzz"; });
    EXPECT_EQ(list.Entries(), (Names{"noise", "mix", ""}));
    EXPECT_EQ(list.Names(), (Names{"noise", "mix"}));
}

std::vector<std::string> ListTexts(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(Ss(list->item(i)->text()));
    return out;
}

// Presses keys in whichever popup menu is open; after Right, the next key
// goes to the submenu once it is open.
void MenuKeys(const std::vector<Qt::Key>& keys)
{
    for (Qt::Key k : keys) {
        // If no popup opens within 30 seconds the function returns, and the remaining keys are
        // never pressed.
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 30000);
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        QTest::keyClick(popup, k);
        // After Right, it waits until the active popup is no longer the parent menu, so the next
        // key goes to the submenu.
        if (k == Qt::Key_Right)
            WaitFor([popup] { return QApplication::activePopupWidget() != popup; }, 30000);
    }
}

TEST(CustomizeDialog, TheCommandEditsTheDocumentsList)
{
    Install inst;
    Program prog(inst.root, "lib", {inst.sample}, inst.tmp, inst.home);
    ASSERT_TRUE(prog.started);
    CMainFrame* f = prog.Frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    CBrDoc* doc = theApp.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    // "gone" is not a known operator, so the dialog opens with only noise, mix and the empty
    // entry.
    doc->m_toolbar = {"noise", "gone", "mix"};
    int beeps = 0;
    // Counts beeps instead of sounding them. Adding a duplicate should beep exactly once.
    brtest::ScopedHook<BeepFn> beepHook(SetBeepHook, [&] { ++beeps; });

    struct Seen {
        std::string title;
        std::vector<std::string> opened, sorted, added;
        bool centred = false;
    } seen;
    // The timers below use this object as their context, so their lambdas, which capture locals by
    // reference, cannot run after the test has left this scope.
    QObject guard;   // the answers below never outlive the test
    // OnCommand below blocks inside the modal dialog, so this zero-delay timer runs its lambda
    // from that dialog's event loop. The lambda waits there until the dialog becomes the active
    // modal widget.
    QTimer::singleShot(0, &guard, [&] {
        WaitFor([] { return qobject_cast<CCustomizeToolBarDlg*>(QApplication::activeModalWidget()) != nullptr; },
                30000);
        auto* dlg = qobject_cast<CCustomizeToolBarDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        (void)QTest::qWaitForWindowExposed(dlg, 30000);
        seen.title = Ss(dlg->windowTitle());
        seen.opened = ListTexts(dlg->m_list);
        // Centred means the two frames' horizontal centres are at most 2 pixels apart.
        seen.centred = std::abs(dlg->frameGeometry().center().x() - f->frameGeometry().center().x()) <= 2;
        QTest::mouseClick(dlg->m_sortButton, Qt::LeftButton);
        seen.sorted = ListTexts(dlg->m_list);
        // Add "surface" from the Shading popup of the Add menu.
        QTimer::singleShot(0, dlg, [] { MenuKeys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}); });
        QTest::mouseClick(dlg->m_addButton, Qt::LeftButton);
        // Adding one already there beeps.
        QTimer::singleShot(0, dlg, [] { MenuKeys({Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}); });
        QTest::mouseClick(dlg->m_addButton, Qt::LeftButton);
        seen.added = ListTexts(dlg->m_list);
        // OK copies the list without its empty entry into the document, marks it modified and
        // rebuilds the toolbar buttons.
        QTest::mouseClick(dlg->m_okButton, Qt::LeftButton);
    });
    // Returns only after the scheduled lambda has closed the dialog, so every field of seen is
    // filled in by then.
    f->OnCommand(ID_CUSTOMIZE_TOOLBAR);
    EXPECT_EQ(seen.title, "Customize Operator Toolbar");
    EXPECT_EQ(seen.opened, (std::vector<std::string>{"noise", "mix", ""}));
    EXPECT_TRUE(seen.centred);
    EXPECT_EQ(seen.sorted, (std::vector<std::string>{"mix", "noise", ""}));
    EXPECT_EQ(seen.added, (std::vector<std::string>{"mix", "noise", "surface", ""}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(doc->m_toolbar, (std::vector<std::string>{"mix", "noise", "surface"}));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ButtonTexts(), (std::vector<std::string>{"mix", "noise", "surface"}));

    // Cancel changes nothing.
    doc->SetModifiedFlag(false);
    QTimer::singleShot(0, &guard, [&] {
        WaitFor([] { return qobject_cast<CCustomizeToolBarDlg*>(QApplication::activeModalWidget()) != nullptr; },
                30000);
        if (auto* dlg = qobject_cast<CCustomizeToolBarDlg*>(QApplication::activeModalWidget())) {
            // Deletes the first entry inside the dialog. Cancel must then discard that change,
            // leaving the document's list as it was.
            dlg->m_list->setCurrentRow(0);
            QTest::mouseClick(dlg->m_deleteButton, Qt::LeftButton);
            QTest::mouseClick(dlg->m_cancelButton, Qt::LeftButton);
        }
    });
    f->OnCommand(ID_CUSTOMIZE_TOOLBAR);
    EXPECT_EQ(doc->m_toolbar, (std::vector<std::string>{"mix", "noise", "surface"}));
    EXPECT_FALSE(doc->IsModified());
}

} // namespace
