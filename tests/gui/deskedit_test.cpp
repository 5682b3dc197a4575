// The desk's context menus and editing commands in the main window: the
// menus of boxes and buttons (texts, ids, checks, greying), a choice made
// through the open popup, the owner-drawn help items, operators inserted
// through the operator menus' hook (a saved document merges its desk), and
// the Edit and View commands reaching the desk.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>

#include <cmath>
#include <filesystem>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "tests/gui/deskgui.h"
#include "tests/gui/guitest.h"

using guitest::Install;
using guitest::Program;
using guitest::WaitFor;

namespace {

// Fixture that adds a saved document to the operator library and then starts the program on the
// sample. It answers context menus from timers that are queued before the click, because a right
// click does not return until its menu closes.
class DeskEditGui : public guitest::DeskGuiTest {
protected:
    // The copy comes before the base SetUp because that is where the program starts and reads the
    // library, so the saved document is listed from the start.
    void SetUp() override
    {
        // A saved document listed among the operators.
        std::filesystem::copy_file(inst.sample, inst.lib + "/menu/0300.saved");
        guitest::DeskGuiTest::SetUp();
        // Alerts raised while the program started are cleared, so a test that expects an empty
        // alert text sees only its own.
        theApp.ClearAlert();
    }
    void TearDown() override
    {
        // Polls are dropped before the program goes away, because their lambdas capture this and
        // would otherwise look for popups after the desk is gone.
        StopChoosing();
        guitest::DeskGuiTest::TearDown();
    }

    // Desk y grows upward (At flips it), so the title strip is at the top of the box. For example,
    // deskY 100, height 60 and titleHeight 16 give y = 152, the middle of the strip.
    QPoint TitleOf(COpBox* b) const
    {
        return At(b->m_deskX + b->m_width / 2, b->m_deskY + b->m_height - b->m_titleHeight / 2);
    }
    // Press and release go straight to the GL child through sendEvent, so both are handled before
    // the call returns. The release carries no buttons still held, as a real release would.
    void RightClick(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), gl->mapToGlobal(QPointF(p)), Qt::RightButton,
                          Qt::RightButton, mods);
        QApplication::sendEvent(gl, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), gl->mapToGlobal(QPointF(p)), Qt::RightButton,
                            Qt::NoButton, mods);
        QApplication::sendEvent(gl, &release);
    }
    // Chooses the items along `path` (texts) in the popup that opens next;
    // an empty path closes it. Records the top popup's item texts.
    // The polls run on timers of m_poller, so none outlives the test.
    void ChooseWhenOpen(std::vector<QString> path)
    {
        // A zero-delay timer fires inside the event loop of the menu that the next click opens, so
        // it must be queued before that click. The path is captured by value because the caller's
        // vector does not outlive the call.
        QTimer::singleShot(0, m_poller.get(), [this, path] { Step(path, 0); });
    }
    // Drops the polls still waiting for a popup.
    void StopChoosing() { m_poller = std::make_unique<QObject>(); }
    // Step i looks for item path[i] in whichever popup is active and retries every 20 ms until one
    // exists. For {"Delete", "Delete Button"}, step 0 highlights Delete and presses Right to open
    // its submenu. Step 1 then finds that submenu as the active popup and presses Return on Delete
    // Button.
    void Step(std::vector<QString> path, std::size_t i)
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(20, m_poller.get(), [this, path, i] { Step(path, i); });
            return;
        }
        // Only step 0 records, so seen holds the top popup's items and never a submenu's.
        if (i == 0) {
            seen.clear();
            for (QAction* a : menu->actions())
                seen.push_back(a->isSeparator() ? QString("-") : a->text());
        }
        // With an empty path this runs at step 0, just after recording, so the menu is read and
        // then closed unanswered.
        if (i == path.size()) {
            menu->close();
            return;
        }
        for (QAction* a : menu->actions())
            if (a->text() == path[i]) {
                menu->setActiveAction(a);
                if (a->menu()) {
                    QTest::keyClick(menu, Qt::Key_Right);
                    QTimer::singleShot(20, m_poller.get(), [this, path, i] { Step(path, i + 1); });
                } else {
                    QTest::keyClick(menu, Qt::Key_Return);
                }
                return;
            }
        // An unmatched text fails the test and closes the menu, so the click can return instead of
        // the test hanging.
        ADD_FAILURE() << "no item " << path[i].toStdString();
        menu->close();
    }
    // Separators become "-", the same form that Step writes into seen.
    static std::vector<std::string> Texts(QMenu* m)
    {
        std::vector<std::string> t;
        for (QAction* a : m->actions())
            t.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return t;
    }
    // Returns the first action whose text matches exactly, or nullptr, which tests use to show
    // that an item is absent.
    static QAction* Item(QMenu* m, const std::string& text)
    {
        for (QAction* a : m->actions())
            if (a->text().toStdString() == text)
                return a;
        return nullptr;
    }

    std::vector<QString> seen;
    // The context object of every poll timer. Deleting it is what cancels them.
    std::unique_ptr<QObject> m_poller = std::make_unique<QObject>();
};

TEST_F(DeskEditGui, BoxMenuCopyPlacesTheCopyInFront)
{
    COpBox* noise = Find("noise_3");
    ASSERT_NE(noise, nullptr);
    ChooseWhenOpen({"Copy"});
    RightClick(TitleOf(noise));
    // The box menu is expected to open with its title item, followed by separators around Help and
    // around Copy and Delete.
    EXPECT_EQ(seen, (std::vector<QString>{"noise_3", "-", "Help", "-", "Copy", "Delete", "-", "Edit File..."}));
    // The sample holds four boxes, so a fifth one proves the copy went into the document.
    ASSERT_EQ(doc->m_boxes.size(), 5u);
    COpBox* copy = doc->m_boxes.front();
    EXPECT_EQ(copy->GetTitleWid(), "noise_1");
    EXPECT_TRUE(copy->m_selected);
    EXPECT_FALSE(noise->m_selected);
    // The copy is offset by +16 in x and -16 in y from the original.
    EXPECT_FLOAT_EQ(copy->m_xyPos.x, noise->m_xyPos.x + 16);
    EXPECT_FLOAT_EQ(copy->m_xyPos.y, noise->m_xyPos.y - 16);
    EXPECT_TRUE(doc->IsModified());
    // After the menu closes, the desk is expected to skip one mouse move and still point at the
    // clicked box.
    EXPECT_EQ(desk->m_skipMouseMove, 1);
    EXPECT_EQ(desk->m_mouseBox, noise);

    // Shift with the right button pans: no menu (a menu runs, and is
    // answered, before the click returns).
    ChooseWhenOpen({});
    // Clearing seen means that an empty record proves no popup opened while the poll was still
    // waiting.
    seen.clear();
    RightClick(TitleOf(noise), Qt::ShiftModifier);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // No menu will open now, so the waiting poll is dropped before it can answer some later popup.
    StopChoosing();
}

TEST_F(DeskEditGui, DeleteButtonThroughTheSubmenuShortensTheBox)
{
    COpBox* mix = Find("mix_5");
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->m_inputs.size(), 3u);
    COpButton* in2 = mix->m_inputs[1];
    // The height is kept so the test can check that the box shrinks once a button is gone.
    const float h = mix->m_height;
    const DeskRect r = mix->GetButtonRect(in2);
    ChooseWhenOpen({"Delete", "Delete Button"});
    RightClick(At(r.x + r.width / 2, r.y + r.height / 2));
    EXPECT_EQ(seen, (std::vector<QString>{"mix_5: Button in2", "-", "Help", "Casts", "Argument", "-",
                                          "Copy Button Above", "Copy Button Below", "Delete", "-", "Edit File..."}));
    // The deleted button was in2 at index 1. The button that followed now sits at index 1 and is
    // expected to show the name in2.
    ASSERT_EQ(mix->m_inputs.size(), 2u);
    EXPECT_EQ(mix->m_inputs[1]->GetDisplayName(), "in2");
    EXPECT_LT(mix->m_height, h);
    // The desk must no longer point at the deleted button as the one under the mouse.
    EXPECT_EQ(desk->m_mouseButton, nullptr);
}

TEST_F(DeskEditGui, MenusItemByItem)
{
    COpBox* mix = Find("mix_5");
    COpBox* noise = Find("noise_3");
    ASSERT_TRUE(mix && noise);

    // The menus are built directly without being shown. The unique_ptr deletes each one together
    // with its submenus.
    std::unique_ptr<QMenu> boxMenu(desk->BuildBoxMenu(mix, nullptr));
    QMenu* help = Item(boxMenu.get(), "Help")->menu();
    EXPECT_EQ(Texts(help), (std::vector<std::string>{"On box mix_5", "-", "On input in1", "On input in2", "On input in3",
                                                     "-", "On output result"}));
    // The title item carries id 0 and stays enabled.
    EXPECT_EQ(Item(boxMenu.get(), "mix_5")->data().toInt(), 0);
    EXPECT_TRUE(Item(boxMenu.get(), "mix_5")->isEnabled());
    EXPECT_EQ(Item(boxMenu.get(), "Copy")->data().toInt(), 36865);
    EXPECT_EQ(Item(Item(boxMenu.get(), "Delete")->menu(), "This Box")->data().toInt(), 36866);
    EXPECT_EQ(Item(boxMenu.get(), "Edit File...")->data().toInt(), 36871);

    // A vinput: casts with ids in order and the current one checked; both
    // deletes enabled while it is connected.
    COpButton* in1 = mix->m_inputs[0];
    std::unique_ptr<QMenu> vMenu(desk->BuildButtonMenu(mix, in1, nullptr));
    QMenu* casts = Item(vMenu.get(), "Casts")->menu();
    // There is one item per cast, in the button's cast order.
    ASSERT_EQ(casts->actions().size(), static_cast<int>(in1->m_casts.size()));
    for (int i = 0; i < casts->actions().size(); ++i) {
        QAction* a = casts->actions()[i];
        // Ids run up from 53248 in cast order, so the third cast has 53250.
        EXPECT_EQ(a->data().toInt(), 53248 + i);
        EXPECT_EQ(a->text().toStdString(), theApp.TranslateTypeName(in1->m_casts[i]->m_name));
        // Only the cast at m_currentCast is checked.
        EXPECT_EQ(a->isChecked(), i == in1->m_currentCast);
    }
    EXPECT_EQ(Item(vMenu.get(), "Copy Button Above")->data().toInt(), 36867);
    EXPECT_EQ(Item(vMenu.get(), "Copy Button Below")->data().toInt(), 36868);
    QMenu* del = Item(vMenu.get(), "Delete")->menu();
    EXPECT_TRUE(Item(del, "Delete Button")->isEnabled());
    EXPECT_TRUE(Item(del, "Delete Connections")->isEnabled());
    EXPECT_EQ(Item(del, "Delete Connections")->data().toInt(), 36870);
    EXPECT_EQ(Texts(Item(vMenu.get(), "Help")->menu()), (std::vector<std::string>{"On box mix_5", "On button in1"}));

    // A plain input: no copy items, Delete Button greyed; the argument flag
    // shows as a check; with the disable-argument flag no Argument item.
    COpButton* freq = noise->m_inputs[0];
    // The argument flag must already be set, or the checked state below would prove nothing.
    ASSERT_EQ(freq->m_argFlag, 1);
    std::unique_ptr<QMenu> pMenu(desk->BuildButtonMenu(noise, freq, nullptr));
    EXPECT_EQ(Item(pMenu.get(), "Copy Button Above"), nullptr);
    EXPECT_FALSE(Item(Item(pMenu.get(), "Delete")->menu(), "Delete Button")->isEnabled());
    EXPECT_TRUE(Item(pMenu.get(), "Argument")->isChecked());
    EXPECT_EQ(Item(pMenu.get(), "Argument")->data().toInt(), 36872);
    // This changes the live button. Each test starts a fresh program, so the change does not reach
    // other tests.
    freq->m_disableArgFlag = 1;
    std::unique_ptr<QMenu> dMenu(desk->BuildButtonMenu(noise, freq, nullptr));
    EXPECT_EQ(Item(dMenu.get(), "Argument"), nullptr);

    // An output: no Argument; once it has no connections, Delete
    // Connections greyed.
    ASSERT_FALSE(mix->m_outputs.empty());
    COpButton* out = mix->m_outputs[0];
    // Disconnecting first is what makes Delete Connections greyed in the menu built next.
    out->DisconnectAll();
    std::unique_ptr<QMenu> oMenu(desk->BuildButtonMenu(mix, out, nullptr));
    EXPECT_EQ(Item(oMenu.get(), "Argument"), nullptr);
    EXPECT_FALSE(Item(Item(oMenu.get(), "Delete")->menu(), "Delete Connections")->isEnabled());
    EXPECT_FALSE(Item(Item(oMenu.get(), "Delete")->menu(), "Delete Button")->isEnabled());
    // A button menu's title item joins the box title and the button name.
    EXPECT_EQ(Texts(oMenu.get()).front(), "mix_5: Button result");
}

TEST_F(DeskEditGui, HelpItemSizeAndColour)
{
    COpBox* noise = Find("noise_3");
    // Three lines separated by CRLF, with a tab in the second line.
    noise->m_boxHelp = "first line\r\nsecond\tline\r\nthird";
    std::unique_ptr<QMenu> menu(desk->BuildBoxMenu(noise, nullptr));
    QMenu* onBox = Item(Item(menu.get(), "Help")->menu(), "On box noise_3")->menu();
    ASSERT_EQ(onBox->actions().size(), 1);
    auto* wa = qobject_cast<QWidgetAction*>(onBox->actions()[0]);
    ASSERT_NE(wa, nullptr);
    QWidget* item = wa->defaultWidget();
    // The help item widget is sized to exactly what OnMeasureItem computes for the text.
    const QSize size = desk->OnMeasureItem(noise->m_boxHelp);
    EXPECT_EQ(item->size(), size);
    // For three lines the height is 3 * 17 + 12 = 63.
    EXPECT_EQ(size.height(), 3 * 17 + 12);
    // Being wider than "first line" alone shows that the width is not taken from the first line
    // only.
    EXPECT_GT(size.width(), desk->OnMeasureItem("first line").width());
    const QImage img = item->grab().toImage();
    // Near the bottom-right corner the item is filled with (255, 255, 230), while its top-left
    // pixel stays white.
    EXPECT_EQ(img.pixelColor(img.width() - 3, img.height() - 3), QColor(255, 255, 230));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 255, 255));
}

TEST_F(DeskEditGui, InsertedOperatorsAndSavedDocumentsFloat)
{
    // The operator menus' command of an operator inserts it.
    auto insert = [this](const std::string& name) {
        COpMenuEntry* entry = theOpMenu.FindByName(name);
        ASSERT_NE(entry, nullptr) << name;
        // Inserting goes through the frame's command handler with the entry's menu id, as a click
        // on the operator's menu item would.
        f->OnCommand(entry->m_id);
    };
    insert("noise");
    ASSERT_EQ(desk->m_floatingBoxes.size(), 1u);
    EXPECT_EQ(desk->m_floatingBoxes[0]->GetTitleWid(), "noise_1");

    // A saved document: its desk with its connections, the old floating box
    // gone.
    insert("saved");
    // The saved document's desk replaces the single floating noise box, so four floating boxes
    // remain and none is noise_1.
    ASSERT_EQ(desk->m_floatingBoxes.size(), 4u);
    int connections = 0;
    for (COpBox* b : desk->m_floatingBoxes)
        for (COpButton* in : b->m_inputs)
            connections += static_cast<int>(in->m_connections.size());
    // Connections are counted from the input side only, so each one is counted once.
    EXPECT_EQ(connections, 3);
    EXPECT_FLOAT_EQ(desk->m_floatingBoxes[0]->m_xyPos.x, 0);
    EXPECT_FLOAT_EQ(desk->m_floatingBoxes[0]->m_xyPos.y, 0);
    EXPECT_EQ(theApp.GetAlertText(), "");
    // Floating boxes are not in the document yet, so it keeps its four boxes.
    EXPECT_EQ(doc->m_boxes.size(), 4u);
}

TEST_F(DeskEditGui, EditAndViewCommandsReachTheDesk)
{
    f->OnCommand(ID_SELECT_ALL);
    EXPECT_TRUE(desk->AnyBoxSelected());
    f->OnCommand(ID_EDIT_COPY);
    // All four sample boxes were selected, so all four are copied.
    EXPECT_EQ(desk->m_clipboard.size(), 4u);
    EXPECT_TRUE(f->OnUpdateCommand(ID_EDIT_PASTE).enabled);
    f->OnCommand(ID_UNSELECT_ALL);
    EXPECT_FALSE(desk->AnyBoxSelected());
    f->OnCommand(ID_EDIT_PASTE);
    // Pasting does not place the boxes; it leaves the four copies floating.
    EXPECT_EQ(desk->m_floatingBoxes.size(), 4u);
    f->OnCommand(ID_EDIT_DELETE);
    EXPECT_TRUE(desk->m_floatingBoxes.empty());
    // Delete removes only the floating copies, and the document's boxes are untouched.
    EXPECT_EQ(doc->m_boxes.size(), 4u);

    f->OnCommand(ID_ZOOM_IN);
    // Each zoom step is a factor of 1.1, so zooming out from 1 gives 1 / 1.1.
    EXPECT_FLOAT_EQ(desk->Zoom(), 1.1f);
    f->OnCommand(ID_ZOOM_RESET);
    EXPECT_EQ(desk->Zoom(), 1.0f);
    f->OnCommand(ID_ZOOM_OUT);
    EXPECT_FLOAT_EQ(desk->Zoom(), 1.0f / 1.1f);
    f->OnCommand(ID_FIT_TO_WINDOW);
    EXPECT_LE(desk->Zoom(), 1.0f);

    // The Box Finder's choice centres the box.
    COpBox* surface = Find("surface_7");
    f->FindBox("surface_7");
    const DeskRect v = desk->GetVisibleRect();
    // Only the horizontal centre is compared, within 0.01 desk units.
    EXPECT_NEAR(v.x + v.width / 2, surface->m_deskX + surface->m_width / 2, 0.01);

    f->OnCommand(ID_SELECT_ALL);
    f->OnCommand(ID_EDIT_CUT);
    EXPECT_TRUE(doc->m_boxes.empty());
}

} // namespace
