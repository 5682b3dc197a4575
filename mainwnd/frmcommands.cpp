// The main window's commands that change the desk's wallpaper, open the
// online documentation and insert operators.
#include <QApplication>
#include <QKeyEvent>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "mainwnd/fieldkeys.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/opmenu.h"
#include "platform/gui/framework.h"
#include "platform/gui/links.h"
#include "platform/strutil.h"

void CMainFrame::OnShowWallpaper()
{
    if (!m_opDesk)
        return;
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
    req.initialDir = m_imageBrowserDir;
    req.mustExist = true;
    req.owner = this;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;
    // The folder is remembered even when the image does not load.
    m_imageBrowserDir = CBrApp::GetPathDir(res.path);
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
    delete m_opDesk->m_wallpaper;
    m_opDesk->m_wallpaper = image;
    m_opDesk->Invalidate();
}

// The URL of an internet shortcut ("[InternetShortcut]" with a "URL=" line);
// empty when the file is no such shortcut.
static std::string ShortcutUrl(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = EqualNoCase(line, "[InternetShortcut]");
            continue;
        }
        if (inSection && line.size() > 4 && EqualNoCase(line.substr(0, 4), "URL="))
            return line.substr(4);
    }
    return std::string();
}

void CMainFrame::OnOnlineDocumentation()
{
    const std::string path = CBrApp::m_installDir + "/Primer.url";
    std::error_code ec;
    bool opened = false;
    if (std::filesystem::is_regular_file(path, ec)) {
        std::string url = ShortcutUrl(path);
        if (url.empty())
            url = Ss(QUrl::fromLocalFile(Qs(path)).toString());
        opened = BrOpenUrl(url);
    }
    if (!opened)
        theApp.Alert("%s", ("unable to open " + path).c_str());
}

bool CMainFrame::event(QEvent* e)
{
    // A shortcut is taken only when nobody accepts its override: accepting
    // it here hands the key to the focused text field as a key press.
    if (e->type() == QEvent::ShortcutOverride &&
        KeyStaysWithField(QApplication::focusWidget(), static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QMainWindow::event(e);
}
