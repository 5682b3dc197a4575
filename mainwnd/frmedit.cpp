// The main window's Edit, Find and View menus: commands that pass to the
// desk view or the slider desk, and the two finders.
#include "app/brapp.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "mainwnd/boxfinder.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/menufinder.h"

void CMainFrame::AddEditCommands()
{
    // Each passes to the desk view and does nothing else.
    auto toDesk = [this](void (COpDeskCore::*op)()) {
        // Captures the member pointer, so one helper serves every desk command; without a desk
        // view the command does nothing.
        return [this, op] {
            if (m_opDesk)
                (m_opDesk->*op)();
        };
    };
    // Wraps a test so the command is enabled only while the desk is also unlocked; every editing
    // and zoom command below goes grey under a lock.
    auto unlocked = [this](std::function<bool()> test) {
        return EnabledWhen([this, test = std::move(test)] { return test() && !IsDeskLocked(); });
    };
    auto selected = [this] { return AnyBoxSelected(); };
    auto notEmpty = [this] { return !IsDeskEmpty(); };
    m_commands.Add(ID_EDIT_CUT, toDesk(&COpDeskCore::Cut), unlocked(selected));
    m_commands.Add(ID_EDIT_COPY, toDesk(&COpDeskCore::Copy), unlocked(selected));
    // Paste looks at the desk view's own m_clipboard.
    m_commands.Add(ID_EDIT_PASTE, toDesk(&COpDeskCore::Paste),
                   unlocked([this] { return m_opDesk && !m_opDesk->m_clipboard.empty(); }));
    // Delete is also enabled with no box selected, as long as floating boxes or selected
    // connections exist.
    m_commands.Add(ID_EDIT_DELETE, toDesk(&COpDeskCore::DeleteSelection), unlocked([this] {
                       return AnyBoxSelected() ||
                              (m_opDesk && (!m_opDesk->m_floatingBoxes.empty() || !m_opDesk->m_selectedConnects.empty()));
                   }));
    m_commands.Add(ID_SELECT_ALL, toDesk(&COpDeskCore::SelectAllBoxes), unlocked(notEmpty));
    m_commands.Add(ID_UNSELECT_ALL, toDesk(&COpDeskCore::UnselectAllBoxes), unlocked(notEmpty));
    m_commands.Add(ID_ZOOM_IN, toDesk(&COpDeskCore::ZoomIn), unlocked(notEmpty));
    m_commands.Add(ID_ZOOM_OUT, toDesk(&COpDeskCore::ZoomOut), unlocked(notEmpty));
    m_commands.Add(ID_FIT_TO_WINDOW, toDesk(&COpDeskCore::FitToWindow), unlocked(notEmpty));
    // Enabled only while the third value of the active document's m_zoomXYF differs from 1, and
    // never without a document.
    m_commands.Add(ID_ZOOM_RESET, toDesk(&COpDeskCore::ZoomReset), unlocked([] {
                       CBrDoc* doc = theApp.GetActiveDoc();
                       return doc && doc->m_zoomXYF[2] != 1.0f;
                   }));

    // Each passes to the slider desk while it holds a panel; the lock of
    // the desk does not matter.
    const std::pair<int, void (CSliderDesk::*)()> sliders[] = {
        {ID_STOW_ALL, &CSliderDesk::StowAll}, {ID_UNSTOW_ALL, &CSliderDesk::UnstowAll},
        {ID_PIN_ALL, &CSliderDesk::PinAll},   {ID_UNPIN_ALL, &CSliderDesk::UnpinAll},
        {ID_LOCK_ALL, &CSliderDesk::LockAll}, {ID_UNLOCK_ALL, &CSliderDesk::UnlockAll},
    };
    // The op = op copy is needed because a structured binding cannot be captured directly before
    // C++20.
    for (const auto& [id, op] : sliders)
        m_commands.Add(
            id,
            [this, op = op] {
                if (m_sliderDesk)
                    (m_sliderDesk->*op)();
            },
            EnabledWhen([this] { return !AreSlidersEmpty(); }));

    // A two-way toggle: shows and raises, or hides. The tick follows IsShown, so a minimised
    // finder is unticked.
    m_commands.Add(ID_BOX_FINDER, [] { ToggleTwoWays(g_boxFinder); }, TickedWhen([] { return IsShown(g_boxFinder); }));
    m_commands.Add(ID_MENU_FINDER, [] { ToggleTwoWays(g_menuFinder); },
                   TickedWhen([] { return IsShown(g_menuFinder); }));
}
