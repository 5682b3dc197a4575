// The application's start-up, idle moments and hot keys, and the document
// commands of the window layer.
#include "mainwnd/appinit.h"

#include <QApplication>

#include <ctime>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/scripthost.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "platform/msgbox.h"

// ---- Documents ----

// dir + "/" + name, without doubling a separator that dir already ends in.
static std::string JoinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool BrFileNew()
{
    CDocManager& dm = CDocManager::Instance();
    if (!dm.FileNew())
        return false;
    if (CDocument* doc = dm.GetDocument())
        doc->SetPathName(JoinPath(CBrApp::m_docBrowserDir, "untitled.brd"), true);
    if (CMainFrame* f = GetMainFrame())
        f->OnDocumentChanged();
    return true;
}

CBrDoc* BrOpenDocumentFile(const std::string& path)
{
    auto* doc = static_cast<CBrDoc*>(CDocManager::Instance().OpenDocumentFile(path));
    if (CMainFrame* f = GetMainFrame())
        f->OnDocumentChanged();
    if (doc) {
        char when[64] = "";
        std::time_t now = std::time(nullptr);
        std::tm tmNow{};
        localtime_r(&now, &tmNow);
        std::strftime(when, sizeof when, "%I:%M %p", &tmNow);
        theApp.LogLine("opened %s at %s", doc->GetPathName().c_str(), when);
    }
    return doc;
}

void BrFileOpen()
{
    FileDialogRequest req;
    req.title = "Open";
    req.defaultExt = ".brd";
    req.filters = {{"Brindle Documents (*.brd)", "*.brd"}, {"All Files (*.*)", "*"}};
    req.filterIndex = theApp.m_openFilterIndex;
    req.initialDir = CBrApp::m_docBrowserDir;
    req.mustExist = true;
    FileDialogResult res = BrFileDialog(req);
    theApp.m_openFilterIndex = res.filterIndex;
    if (!res.ok)
        return;
    CBrApp::m_docBrowserDir = CBrApp::GetPathDir(res.path);
    BrOpenDocumentFile(res.path);
}

// ---- Start-up ----

void RemoveWorkDirOnExit()
{
    const std::string& dir = theApp.GetWorkDir();
    if (!dir.empty())
        theApp.RemoveTree(dir);
}

bool CBrApp::InitInstance()
{
    m_version = GetProductVersion();

    CDocManager& dm = CDocManager::Instance();
    dm.LoadRecentFileList();
    dm.m_recentAllowed = [] { return theApp.m_noMru == 0; };
    dm.m_recentChanged = [] {
        if (CMainFrame* f = GetMainFrame())
            f->RefreshRecentFileMenu();
    };
    dm.SetFactory([] { return static_cast<CDocument*>(new CBrDoc); });
    // No document is active before the first New or Open made one: the
    // form's defaults read while the main window is made go to the
    // application's own table.
    m_activeDocHook = [] {
        return GetMainFrame() ? static_cast<CBrDoc*>(CDocManager::Instance().PeekDocument()) : nullptr;
    };
    SetSaveAsDialogHook([](CDocument& doc, std::string& path) {
        FileDialogRequest req;
        req.save = true;
        req.title = "Save As";
        req.defaultExt = ".brd";
        req.filters = {{"Brindle Documents (*.brd)", "*.brd"}, {"All Files (*.*)", "*"}};
        req.fileName = path;
        FileDialogResult res = BrFileDialog(req);
        if (res.ok)
            path = res.path;
        return res.ok;
    });

    // Actions and scripts reach the windows through these.
    InstallActionHooks();

    // Idle moments and the hot keys.
    CIdleDriver& idle = CIdleDriver::Instance();
    idle.Install();
    idle.SetIdleHandler([](long count) { return theApp.OnIdle(count); });
    idle.SetIsIdleMessage([](int kind) { return theApp.IsIdleMessage(kind); });
    idle.SetHotKeyHandler([](int fkey) {
        CMainFrame* f = GetMainFrame();
        if (!f || !f->m_hotKeysRegistered)
            return false;
        return theApp.PreTranslateMessage(WM_HOTKEY, static_cast<long>(VK_F1 + fkey - 1) << 16);
    });

    // The main window with its document: the one given on the command
    // line, else a new one.
    auto* frame = new CMainFrame;
    if (!frame->OnCreate()) {
        delete frame;
        RemoveWorkDirOnExit();
        return false;
    }
    std::vector<std::string> args = CommandLineArgs();
    std::string file;
    for (const std::string& a : args) {
        if (!a.empty() && a[0] != '-') {
            file = a;
            break;
        }
    }
    if (!file.empty()) {
        if (!BrOpenDocumentFile(file)) {
            delete frame;
            RemoveWorkDirOnExit();
            return false;
        }
    } else {
        BrFileNew();
    }
    frame->show();
    if (g_splash && g_splash->isVisible())
        g_splash->raise();
    CIdleDriver::Instance().Arm();
    return true;
}

bool CBrApp::OnIdle(long count)
{
    CMainFrame* frame = GetMainFrame();
    // The framework's own idle work: menu and toolbar states.
    bool more = count < 1;
    if (count == 0 && frame)
        frame->UpdateCommandUi();
    if (!m_startupDone)
        more = true;

    if (!m_startupDone && g_splash && frame &&
        (CSplashDlg::TickCount() - g_splash->m_startTick > 2500 || !m_alertText.empty())) {
        g_splash->hide();
        g_splash->deleteLater();
        g_splash = nullptr;
        frame->repaint();
        m_startupDone = 1;
        std::string failure = CheckStartupDirs();
        if (!failure.empty()) {
            BrMessageBox(failure, "Fatal Error", MB_ICONERROR, MB_OK, true);
            RemoveWorkDirOnExit();
            BrPostQuit(1);
        }
    }
    ShowPendingAlert(frame != nullptr);
    return more;
}

bool CBrApp::PreTranslateMessage(unsigned message, long lParam)
{
    if (message == WM_HOTKEY) {
        OnHotKey(static_cast<int>((lParam >> 16) & 0xffff));
        return true;
    }
    return false;
}

void CBrApp::OnHotKey(int virtualKey)
{
    CMainFrame* f = GetMainFrame();
    if (!f)
        return;
    switch (virtualKey) {
    case VK_F1: f->OnRenderShader(); break;
    case VK_F1 + 1: f->OnRenderOptions(); break;
    case VK_F1 + 2: f->OnFreezeSliders(); break;
    case VK_F1 + 3: f->OnStopRender(); break;
    case VK_F1 + 4: f->OnArgumentEditor(); break;
    case VK_F1 + 5: f->OnRenderHistory(); break;
    case VK_F1 + 6: f->OnExportFull(); break;
    case VK_F1 + 7: f->OnDisplayLog(); break;
    default: break;
    }
}
