// The application's start-up, idle moments and hot keys.
#include "mainwnd/appinit.h"

#include <QApplication>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "platform/document.h"
#include "mainwnd/scripthost.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/framework.h"
#include "platform/gui/guardedapp.h"
#include "platform/gui/idle.h"
#include "platform/msgbox.h"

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
    // Every addition to the recent-file list goes through the application,
    // which leaves it alone while a render-history snapshot opens.
    SetRecentFileHook([](const std::string& path) { theApp.AddToRecentFileList(path); });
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
    // A command that fails by an exception with no report of its own is
    // named in the Log.
    SetFailedCommandHook([](const char* what) { theApp.LogLine("command failed: %s", what); });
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
        if (!OpenDocumentFile(file)) {
            delete frame;
            RemoveWorkDirOnExit();
            return false;
        }
    } else {
        OnFileNew();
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
