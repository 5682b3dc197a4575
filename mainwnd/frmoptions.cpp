// The main window's Options menu: the frame's own switches, the wallpaper
// of the desk view and the operator toolbar's Customize. The five desk
// options of the menu are the document's.
#include <QLayout>

#include "app/brapp.h"
#include "args/sliderdesk.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "mainwnd/customizedlg.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/optoolbar.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/framework.h"

void CMainFrame::AddOptionsCommands()
{
    // The tick reads m_frozen directly, while the command changes it through SetFreeze.
    m_commands.Add(ID_FREEZE_SLIDERS, [this] { OnFreezeSliders(); },
                   TickedWhen([this] { return m_sliderDesk && m_sliderDesk->m_frozen; }));
    m_commands.Add(
        ID_STATUS_BOX,
        [this] {
            // The flag is flipped even when the status box does not exist, so the tick still
            // changes.
            m_showStatusBox = !m_showStatusBox;
            if (g_statusBox)
                g_statusBox->setVisible(m_showStatusBox != 0);
            // Activating the layout makes the central widget re-arrange at once around the shown
            // or hidden status box.
            if (centralWidget() && centralWidget()->layout())
                centralWidget()->layout()->activate();
        },
        TickedWhen([this] { return m_showStatusBox != 0; }));
    m_commands.Add(
        ID_SCROLL_BARS,
        [this] {
            if (m_opDesk)
                m_opDesk->SetShowScrollBars(!m_opDesk->GetShowScrollBars());
        },
        TickedWhen([this] { return m_opDesk && m_opDesk->GetShowScrollBars(); }));
    // Sent only: no menu, button or key carries it.
    m_commands.Add(
        ID_SHOW_SLIDER_DESK,
        [this] {
            // The slider desk is collapsed by pinning both width limits to 0 rather than hiding
            // it, and is restored to m_sliderDeskWidth.
            m_showSliderDesk = !m_showSliderDesk;
            if (m_sliderDesk) {
                m_sliderDesk->setMinimumWidth(m_showSliderDesk ? m_sliderDeskWidth : 0);
                m_sliderDesk->setMaximumWidth(m_showSliderDesk ? m_sliderDeskWidth : 0);
            }
        },
        TickedWhen([this] { return m_showSliderDesk != 0; }));
    // flag is captured by reference, so it must outlive the command table; both flags passed below
    // are members of this frame.
    auto toggle = [this](int id, int& flag) {
        m_commands.Add(id, [&flag] { flag = !flag; }, TickedWhen([&flag] { return flag != 0; }));
    };
    toggle(ID_RENDER_HISTORY_COPIES, m_renderHistoryCopies);
    toggle(ID_MULTIPLE_RENDERS, m_multipleRenders); // sent only, as Show Slider Desk

    // Both wallpaper switches need the desk view; without it the command does nothing and shows
    // unticked.
    m_commands.Add(ID_SHOW_WALLPAPER, [this] { OnShowWallpaper(); },
                   TickedWhen([this] { return m_opDesk && m_opDesk->m_showWallpaper != 0; }));
    m_commands.Add(ID_TILE_WALLPAPER, [this] { OnTileWallpaper(); },
                   TickedWhen([this] { return m_opDesk && m_opDesk->m_tileWallpaper != 0; }));
    m_commands.Add(ID_SET_WALLPAPER, [this] { OnSetWallpaper(); });
    m_commands.Add(ID_CUSTOMIZE_TOOLBAR, [this] { OnCustomizeToolBar(); });
}

void CMainFrame::OnFreezeSliders()
{
    if (m_sliderDesk)
        m_sliderDesk->SetFreeze(!m_sliderDesk->m_frozen);
}

void CMainFrame::OnShowWallpaper()
{
    if (!m_opDesk)
        return;
    // Invalidate makes the change visible at once.
    m_opDesk->m_showWallpaper = !m_opDesk->m_showWallpaper;
    m_opDesk->Invalidate();
}

void CMainFrame::OnTileWallpaper()
{
    if (!m_opDesk)
        return;
    m_opDesk->m_tileWallpaper = !m_opDesk->m_tileWallpaper;
    m_opDesk->Invalidate();
}

void CMainFrame::OnSetWallpaper()
{
    FileDialogRequest req;
    req.title = "Select";
    req.filters = {{"SGI Images (*.sgi)", "*.sgi"}};
    req.defaultExt = ".sgi";
    // The dialog starts in the folder of the last chosen image.
    req.initialDir = m_imageBrowserDir;
    req.mustExist = true;
    req.owner = this;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;
    // The folder is remembered even when the image does not load.
    m_imageBrowserDir = CBrApp::GetPathDir(res.path);
    // The loaded image is deleted here when it has no pixels or there is no desk view. Otherwise
    // the desk view takes ownership.
    auto* image = new CSgiImage(res.path.c_str());
    if (!image->HasPixels()) {
        // The reader's text exactly as it is: it is no format.
        theApp.Alert("%s", image->GetError().c_str());
        delete image;
        return;
    }
    if (!m_opDesk) {
        delete image;
        return;
    }
    // The previous wallpaper is deleted before the new one takes its place, so only one image is
    // held at a time.
    delete m_opDesk->m_wallpaper;
    m_opDesk->m_wallpaper = image;
    m_opDesk->Invalidate();
}

void CMainFrame::OnCustomizeToolBar()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    // The dialog is modal. The document's toolbar list changes, the document is marked modified
    // and the toolbar is rebuilt only when the dialog is accepted.
    CCustomizeToolBarDlg dlg(this);
    dlg.SetOperators(doc->m_toolbar);
    if (dlg.exec() != QDialog::Accepted)
        return;
    doc->m_toolbar = dlg.m_names;
    doc->SetModifiedFlag();
    if (g_opToolBar)
        g_opToolBar->Rebuild(doc->m_toolbar);
}
