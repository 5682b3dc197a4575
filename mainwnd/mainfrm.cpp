#include "mainwnd/mainfrm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSessionManager>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "args/sliderdesk.h"
#include "args/sliderpanel.h"
#include "desk/opdesk.h"
#include "forms/roeditor.h"
#include "mainwnd/about.h"
#include "mainwnd/appinit.h"
#include "mainwnd/customizedlg.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/toolwnds.h"
#include "mainwnd/windowplace.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/gui/docmanager.h"
#include "platform/gui/choosers.h"
#include "platform/gui/focuskeys.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "platform/msgbox.h"
#include "res/toolicons.h"

static CMainFrame* s_mainFrame = nullptr;

namespace {

// The menu bar's style: the items after a separator stand right-justified
// at the bar's end, as the operator popups do.
class CRightMenusStyle : public QProxyStyle {
public:
    explicit CRightMenusStyle(QObject* owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == QStyle::SH_DrawMenuBarSeparator)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// The tool windows whose placements the profile keeps, in the order they
// are restored and saved. Each is watched for its first show from its
// creation on (one never shown saves nothing), restored at start (shown
// when it was visible), opened over the desk at its first show when it has
// no saved placement, and saved at quit.
struct ToolWindow {
    const char* name;                        // its placement name
    QWidget* (*window)(const CMainFrame&);   // none once it is gone
    bool withSize;    // the saved size too; else the size its content gives it
    bool ownCorner;   // without a saved place it keeps its own corner unless
                      // that hides the menu bar
};

const ToolWindow kToolWindows[] = {
    {"RenderHistory", [](const CMainFrame&) -> QWidget* { return g_renderHistory; }, true, false},
    {"BoxFinder", [](const CMainFrame&) -> QWidget* { return g_boxFinder; }, true, false},
    {"MenuFinder", [](const CMainFrame&) -> QWidget* { return g_menuFinder; }, true, false},
    {"ArgumentEditor", [](const CMainFrame&) -> QWidget* { return g_argumentEditor; }, true, false},
    {"RenderOptionsEditor", [](const CMainFrame&) -> QWidget* { return g_renderOptionsEditor; }, false, true},
    {"ExportOptionsEditor", [](const CMainFrame&) -> QWidget* { return g_exportOptionsEditor; }, false, true},
    {"HelpEditor", [](const CMainFrame& f) -> QWidget* { return f.m_helpEditor; }, true, false},
    {"Log", [](const CMainFrame&) -> QWidget* { return g_logWnd; }, true, false},
};

} // namespace

CMainFrame* GetMainFrame()
{
    return s_mainFrame;
}

// ---- CMainFrame ----

CMainFrame::CMainFrame()
{
    s_mainFrame = this;
    setObjectName("MainWindow");
    setWindowTitle("Brindle");
    setAcceptDrops(true);
    // The program's icon stands on every window that has none of its own.
    QApplication::setWindowIcon(brres::ProgramIcon());
    setWindowIcon(brres::ProgramIcon());
    resize(1000, 700);
    AddCommands();
}

CMainFrame::~CMainFrame()
{
    if (s_mainFrame == this)
        s_mainFrame = nullptr;
    if (g_logWnd) {
        theApp.m_logSink = nullptr;
        delete g_logWnd;
        g_logWnd = nullptr;
    }
    if (theApp.m_setTitleHook)
        theApp.m_setTitleHook = nullptr;
    theApp.m_extensionsChangedHook = nullptr;
    theApp.m_jobFailedHook = nullptr;
    if (m_opDesk)
        m_opDesk->SetDocument(nullptr);
    if (m_sliderDesk)
        m_sliderDesk->SetDocument(nullptr);
    // The one document goes with its window.
    theApp.m_activeDocHook = nullptr;
    CDocManager::Instance().Reset();
    // The tool windows are children of the frame and go with it.
    g_splash = nullptr;
    g_boxFinder = nullptr;
    g_menuFinder = nullptr;
    g_renderHistory = nullptr;
    g_exportOptionsEditor = nullptr;
    g_opToolBar = nullptr;
    g_statusBox = nullptr;
    g_argumentEditor = nullptr;
    g_renderOptionsEditor = nullptr;
    theApp.m_readFormHook = nullptr;
    theApp.m_variableChangedHook = nullptr;
    SetMainWindowWidget(nullptr);
}

bool CMainFrame::OnCreate()
{
    SetMainWindowWidget(this);
    // The frame's first show is noted (a frame never shown saves nothing);
    // so is every tool window's, once they all exist (step 10).
    NoteFirstShow(this);
    // 1. The frame's own placement first, so the splash centres on it.
    const bool placed = RestoreWindowPlacement(this, "MainWindow", true, false);

    // 2. Splash.
    if (!g_splash)
        g_splash = new CSplashDlg(this);
    g_splash->Show("Brindle for Linux\nVersion " + theApp.GetShortVersion(), this);

    // 3. The Log window, hidden; from now on log output is shown.
    g_logWnd = new CLogWnd;
    theApp.m_logSink = [](const std::string& text) {
        if (g_logWnd)
            g_logWnd->AppendText(text);
    };

    // 4. The Render Options window, which the settings files fill.
    g_renderOptionsEditor = new CRenderOptionsEditor;
    g_renderOptionsEditor->Create(this);
    theApp.m_readFormHook = [](CArchive& ar) { return g_renderOptionsEditor->ReadForm(ar); };
    theApp.m_variableChangedHook = [](const std::string& name, const std::string& value) {
        if (g_renderOptionsEditor)
            g_renderOptionsEditor->OnVariableChanged(name, value);
    };

    // The operator toolbar's object exists before the settings are read:
    // their form block collects its shader types. Its window comes at 14.
    if (!g_opToolBar)
        g_opToolBar = new COpToolBar(this);

    // 5. Settings, work directory, child environment.
    theApp.InitEnvironment();

    // 6.-9.
    theApp.GetSettingInt("desk.statusbar", m_showStatusBox);
    theApp.GetSetting("imagebrowser_dir", m_imageBrowserDir);
    theApp.GetSettingInt("multiplerenders", m_multipleRenders);
    m_imageBrowserDir = CBrApp::ResolvePath(m_imageBrowserDir, CBrApp::m_libPath);

    // 10. Tool windows, hidden.
    m_helpEditor = new CHelpEditor(this);
    g_boxFinder = new CBoxFinder(this);
    g_menuFinder = new CMenuFinder(this);
    g_renderHistory = new CRenderHistory(this);
    g_argumentEditor = new CArgumentEditor(this);
    g_exportOptionsEditor = new CExportOptionsEditor(this);
    for (const ToolWindow& t : kToolWindows)
        NoteFirstShow(t.window(*this));

    // 11. Menus: the standard popups, then the operator popups.
    BuildMenus();
    RebuildOperatorMenus();

    // 12. Main toolbar.
    BuildToolBar();
    if (!placed)
        FitDefaultWidth();

    // 13. Status bar with its one message pane: "Ready" whenever no prompt
    // applies (a prompt ends with an empty message).
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->showMessage("Ready");
    });
    statusBar()->showMessage("Ready");

    // 14. Operator toolbar.
    if (!g_opToolBar)
        g_opToolBar = new COpToolBar(this);
    if (!g_opToolBar->Create(this))
        return false;
    theApp.m_selectShaderTypeHook = [](const std::string& name) {
        if (g_opToolBar)
            g_opToolBar->SelectShaderType(name);
    };

    // 15.-16. Status box.
    g_statusBox = new CStatusBox(this);
    if (!g_statusBox->Create(this))
        return false;
    g_statusBox->setVisible(m_showStatusBox != 0);

    // 17. Client area.
    return OnCreateClient();
}

bool CMainFrame::OnCreateClient()
{
    // The slider desk's column: a panel's width (measured on a scratch
    // panel) plus a vertical scroll bar.
    {
        COpBox scratchBox;
        COpButton scratchButton(&scratchBox);
        auto* panel = new CSliderPanel(this, &scratchButton);
        m_sliderDeskWidth = panel->width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        delete panel;
    }

    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_splitter = new CSplitter(central);
    m_sliderDesk = new CSliderDesk(m_splitter);
    m_opDesk = new COpDesk(m_splitter);
    m_splitter->addWidget(m_sliderDesk);
    m_splitter->addWidget(m_opDesk);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_sliderDesk->setMinimumWidth(m_sliderDeskWidth);
    m_sliderDesk->setMaximumWidth(m_sliderDeskWidth);
    // The bar between the panes cannot be dragged.
    if (QSplitterHandle* h = m_splitter->handle(1))
        h->setEnabled(false);
    m_splitter->WatchPanes(m_sliderDesk, m_sliderDesk->viewport(), m_opDesk);
    m_sliderDesk->m_statusTextHook = [](const std::string& text) {
        if (g_statusBox)
            g_statusBox->SetText(text);
    };
    m_splitter->m_zoomHook = [this](bool in) { m_commands.Execute(in ? ID_ZOOM_IN : ID_ZOOM_OUT); };
    m_opDesk->ConnectFileMerge();
    lay->addWidget(m_splitter, 1);
    lay->addWidget(g_statusBox);
    setCentralWidget(central);
    m_opDesk->setFocus();

    RestoreToolWindows();

    m_opDesk->SetShowScrollBars(GetProfileInt("Settings", "OpDesk.scrollbars", 1));

    // Menu texts that name the file extensions, now and whenever the
    // shader type (or the library) changes them.
    UpdateExtensionTexts();
    theApp.m_extensionsChangedHook = [this] { UpdateExtensionTexts(); };

    theApp.m_setTitleHook = [this](const std::string& title) { SetTitleText(title); };
#if QT_CONFIG(sessionmanager)
    // The session ends: quit as the user would; a cancelled quit cancels it.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!OnQueryEndSession())
            manager.cancel();
    });
#endif
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState) { OnActivateApp(CIdleDriver::Instance().IsAppActive()); });
    OnActivateApp(CIdleDriver::Instance().IsAppActive());
    return true;
}

// ---- Menus ----

// Status-bar prompts of the menu commands.
static const char* Prompt(int id)
{
    static const std::map<int, const char*> prompts = {
        {ID_EXPORT_OPTIONS, "Specify export file names"}, {ID_FILE_EXPORT_ALL, "Export all shader files"},
        {ID_RENDER_HISTORY, "Show render history list"},
        {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"}, {ID_EDIT_PASTE, "Insert Clipboard contents"},
        {ID_SELECT_ALL, "Select All Boxes"}, {ID_UNSELECT_ALL, "Unselect all boxes"}, {ID_STOW_ALL, "Stow all sliders"},
        {ID_UNSTOW_ALL, "Unstow all sliders"}, {ID_PIN_ALL, "Pin all sliders"}, {ID_UNPIN_ALL, "Unpin all sliders"},
        {ID_LOCK_ALL, "Lock all sliders"}, {ID_UNLOCK_ALL, "Unlock all sliders"}, {ID_BOX_FINDER, "Find box on desk"},
        {ID_MENU_FINDER, "Find op menu item"}, {ID_FIT_TO_WINDOW, "Fit to window"}, {ID_ZOOM_RESET, "Zoom Reset"},
        {ID_ZOOM_IN, "Zoom In"}, {ID_ZOOM_OUT, "Zoom out"}, {ID_FREEZE_SLIDERS, "Freeze Sliders"},
        {ID_SHOW_SLIDER_DESK, "Show Slider Desk"}, {ID_SCROLL_BARS, "Show scroll bars"},
        {ID_STATUS_BOX, "Show status box"}, {ID_RENDER_OPTIONS, "View Render Options Editor"},
        {ID_ARGUMENT_EDITOR, "View Argument Editor"}, {ID_RENDER_IT, "Render the current shader"},
        {ID_STOP_RENDER, "Stop the render"}, {ID_VIEW_SHADER_SOURCE, "View shader"},
        {ID_VIEW_RENDER_INTERFACE, "View render interface file"}, {ID_VIEW_SHADER_INTERFACE, "View shader interface file"},
        {ID_DISPLAY_LOG, "Display log window"}, {ID_CLEAR_LOG, "Clear Log"}, {ID_SHADER_HELP, "Edit shader help"},
        {ID_ONLINE_DOCS, "View Primer File"}, {ID_MULTIPLE_RENDERS, "Allow Multiple Simultaneous Renders"},
        {ID_FILE_SAVE, "Save the shader"}, {ID_FILE_SAVE_AS, "Save the shader with a new name"},
    };
    auto it = prompts.find(id);
    return it == prompts.end() ? nullptr : it->second;
}

QAction* CMainFrame::AddCommand(QMenu* menu, const std::string& text, int id, bool checkable)
{
    QAction* a = menu->addAction(Qs(text));
    if (const char* p = Prompt(id))
        a->setStatusTip(p);
    a->setData(id);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_commands.AddAction(id, a);
    return a;
}

void CMainFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    auto popup = [&](const char* title) {
        QMenu* m = bar->addMenu(title);
        m_barMenus.push_back(m);
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        return m;
    };
    // The sliders' and boxes' bulk commands, at the end of both the Edit and
    // the View menu; the two menus mark the Pin items differently.
    auto addSliderAndBoxGroup = [this](QMenu* m, const char* pin, const char* unpin) {
        m->addSeparator();
        AddCommand(m, "&Stow All Sliders", ID_STOW_ALL);
        AddCommand(m, "&Unstow All Sliders", ID_UNSTOW_ALL);
        m->addSeparator();
        AddCommand(m, pin, ID_PIN_ALL);
        AddCommand(m, unpin, ID_UNPIN_ALL);
        m->addSeparator();
        AddCommand(m, "Select All Boxes\tCtrl+A", ID_SELECT_ALL);
        AddCommand(m, "Unselect All Boxes", ID_UNSELECT_ALL);
        m->addSeparator();
        AddCommand(m, "Lock All Sliders", ID_LOCK_ALL);
        AddCommand(m, "Unlock All Sliders", ID_UNLOCK_ALL);
    };

    QMenu* m = m_fileMenu = popup("&File");
    AddCommand(m, "&New\tCtrl+N", ID_FILE_NEW);
    AddCommand(m, "&Open...\tCtrl+O", ID_FILE_OPEN);
    AddCommand(m, "&Merge...", ID_FILE_MERGE);
    AddCommand(m, "&Save\tCtrl+S", ID_FILE_SAVE);
    AddCommand(m, "Save &As...", ID_FILE_SAVE_AS);
    m->addSeparator();
    AddCommand(m, "Export Options...", ID_EXPORT_OPTIONS, true);
    QMenu* exp = m->addMenu("Export");
    AddCommand(exp, "Shader Source", ID_FILE_EXPORT_SHADER_SOURCE);
    AddCommand(exp, "Compiled Shader", ID_FILE_EXPORT_COMPILED_SHADER);
    AddCommand(exp, "Render Interface", ID_FILE_EXPORT_RENDER_INTERFACE);
    AddCommand(exp, "Shader Interface", ID_FILE_EXPORT_SHADER_INTERFACE);
    AddCommand(m, "&Export All\tF7", ID_FILE_EXPORT_ALL);
    m->addSeparator();
    AddCommand(m, "&Run Script", ID_FILE_RUN_SCRIPT);
    AddCommand(m, "&Halt Script", ID_FILE_HALT_SCRIPT);
    m_mruSeparator = m->addSeparator();
    for (int i = 0; i < CDocManager::kRecentMax; ++i) {
        QAction* a = m->addAction(QString());
        a->setData(ID_FILE_MRU_FILE1 + i);
        connect(a, &QAction::triggered, this, [this, i] { OnCommand(ID_FILE_MRU_FILE1 + i); });
        m_mruActions.push_back(a);
    }
    m->addSeparator();
    AddCommand(m, "E&xit\tCtrl+Q", ID_APP_EXIT);

    m = popup("&Edit");
    AddCommand(m, "&Render History\tF6", ID_RENDER_HISTORY, true);
    AddCommand(m, "Cu&t\tCtrl+X", ID_EDIT_CUT);
    AddCommand(m, "&Copy\tCtrl+C", ID_EDIT_COPY);
    AddCommand(m, "&Paste\tCtrl+V", ID_EDIT_PASTE);
    AddCommand(m, "&Delete\tDelete", ID_EDIT_DELETE);
    addSliderAndBoxGroup(m, "Pin All Sliders", "Unpin All Sliders");

    m = popup("F&ind");
    AddCommand(m, "&Box Finder...\tCtrl+B", ID_BOX_FINDER, true);
    AddCommand(m, "&Menu Finder...\tCtrl+M", ID_MENU_FINDER, true);

    m = popup("&View");
    AddCommand(m, "Fit to &Window\tCtrl+F", ID_FIT_TO_WINDOW);
    AddCommand(m, "Zoom &Reset\tEscape", ID_ZOOM_RESET);
    AddCommand(m, "Zoom &In\tUp", ID_ZOOM_IN);
    AddCommand(m, "Zoom &Out\tDown", ID_ZOOM_OUT);
    addSliderAndBoxGroup(m, "&Pin All Sliders", "U&npin All Sliders");

    m = popup("&Options");
    AddCommand(m, "&Freeze Sliders\tF3", ID_FREEZE_SLIDERS, true);
    AddCommand(m, "Display &Icons", ID_OPTIONS_DISPLAY_ICONS, true);
    AddCommand(m, "Straight &Trace Lines\tCtrl+T", ID_OPTIONS_STRAIGHT_TRACE_LINES, true);
    AddCommand(m, "Lines Draw Over Boxes", ID_OPTIONS_LINES_DRAW_OVER_BOXES, true);
    AddCommand(m, "Show &Varnames", ID_OPTIONS_SHOW_VARNAMES, true);
    AddCommand(m, "&Lock Desk\tCtrl+L", ID_OPTIONS_LOCK_DESK, true);
    AddCommand(m, "&Status Bar", ID_STATUS_BOX, true);
    AddCommand(m, "Scroll &Bars", ID_SCROLL_BARS, true);
    AddCommand(m, "Render History", ID_RENDER_HISTORY_COPIES, true);
    AddCommand(m, "Sound Effects", ID_OPTIONS_SOUND_EFFECTS, true);
    AddCommand(m, "&Debug Mode", ID_OPTIONS_DEBUG_MODE, true);
    m->addSeparator();
    AddCommand(m, "&Render Options...\tF2", ID_RENDER_OPTIONS, true);
    AddCommand(m, "&Argument Editor...\tF5", ID_ARGUMENT_EDITOR, true);
    m->addSeparator();
    AddCommand(m, "Show &Wallpaper", ID_SHOW_WALLPAPER, true);
    AddCommand(m, "Tile Wallpaper", ID_TILE_WALLPAPER, true);
    AddCommand(m, "Set Wallpaper...", ID_SET_WALLPAPER);

    m = popup("&Render");
    AddCommand(m, "&Render It\tF1", ID_RENDER_IT);
    AddCommand(m, "Render &Options...\tF2", ID_RENDER_OPTIONS, true);
    AddCommand(m, "&Stop Render\tF4", ID_STOP_RENDER);
    AddCommand(m, "&Argument Editor...\tF5", ID_ARGUMENT_EDITOR, true);
    AddCommand(m, "Render &History\tF6", ID_RENDER_HISTORY, true);
    m->addSeparator();
    AddCommand(m, "&Display Log...\tF8", ID_DISPLAY_LOG);
    AddCommand(m, "&Clear Log", ID_CLEAR_LOG);
    m->addSeparator();
    AddCommand(m, "&View Shader Source (.cpp)\tF9", ID_VIEW_SHADER_SOURCE);
    AddCommand(m, "View Render Interface (.mi)\tF10", ID_VIEW_RENDER_INTERFACE);
    AddCommand(m, "View Shader Interface\tF11", ID_VIEW_SHADER_INTERFACE);

    m = popup("&Help");
    AddCommand(m, "&Shader Help", ID_SHADER_HELP, true);
    AddCommand(m, "&Online Documentation", ID_ONLINE_DOCS);
    AddCommand(m, "&About Brindle...", ID_APP_ABOUT);

    // Accelerators of the main window (F1-F8 are hot keys, not shortcuts).
    // The desk's keys act on its boxes and zoom, and only while the desk has
    // the focus; the others act wherever the focus is.
    struct Acc { const char* key; int id; bool desk; };
    static const Acc accs[] = {
        {"Ctrl+A", ID_SELECT_ALL, true}, {"Ctrl+B", ID_BOX_FINDER, false}, {"Ctrl+C", ID_EDIT_COPY, true},
        {"Ctrl+F", ID_FIT_TO_WINDOW, false}, {"Ctrl+L", ID_OPTIONS_LOCK_DESK, false}, {"Ctrl+M", ID_MENU_FINDER, false},
        {"Ctrl+N", ID_FILE_NEW, false}, {"Ctrl+O", ID_FILE_OPEN, false}, {"Ctrl+Q", ID_APP_EXIT, false},
        {"Ctrl+S", ID_FILE_SAVE, false}, {"Ctrl+T", ID_OPTIONS_STRAIGHT_TRACE_LINES, false},
        {"Ctrl+V", ID_EDIT_PASTE, true}, {"Ctrl+X", ID_EDIT_CUT, true}, {"Del", ID_EDIT_DELETE, true},
        {"Ctrl+Del", ID_CLEAR_LOG, false}, {"Shift+Del", ID_EDIT_CUT, true}, {"Shift+Ins", ID_EDIT_PASTE, true},
        {"Up", ID_ZOOM_IN, true}, {"Down", ID_ZOOM_OUT, true}, {"Esc", ID_ZOOM_RESET, true},
        {"F9", ID_VIEW_SHADER_SOURCE, false}, {"F10", ID_VIEW_RENDER_INTERFACE, false},
        {"F11", ID_VIEW_SHADER_INTERFACE, false},
        // Print goes to the desk, which ignores it; undo has no handler.
        {"Ctrl+P", ID_FILE_PRINT, false}, {"Alt+Backspace", ID_EDIT_UNDO, false},
    };
    for (const Acc& acc : accs) {
        auto* a = new QAction(this);
        a->setShortcut(QKeySequence(acc.key));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setObjectName("Accelerator");
        a->setData(acc.id);
        if (acc.desk)
            MarkAsViewKey(a);
        int id = acc.id;
        connect(a, &QAction::triggered, this, [this, id] {
            if (OnUpdateCommand(id).enabled)
                OnCommand(id);
        });
        addAction(a);
    }
    RefreshRecentFileMenu();
}

void CMainFrame::BuildToolBar()
{
    m_toolBar = addToolBar("Main");
    m_toolBar->setObjectName("MainToolBar");
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each button: id, tool tip, status prompt, our picture and, for the
    // standard actions, the desktop theme's icon name.
    struct Btn { int id; const char* tip; const char* prompt; const char* own; const char* theme; };
    static const Btn groups[][7] = {
        {{ID_FILE_NEW, "New", "Create a new document", "new", "document-new"},
         {ID_FILE_OPEN, "Open", "Open an existing document", "open", "document-open"},
         {ID_FILE_SAVE, "Save", "Save the shader", "save", "document-save"}},
        {{ID_EXPORT_OPTIONS, "Export Options", "Specify export file names", "exportoptions", nullptr},
         {ID_FILE_EXPORT_ALL, "Export All", "Export all shader files", "exportall", nullptr}},
        {{ID_EDIT_CUT, "Cut", "Cut the selection and put it on the Clipboard", "cut", "edit-cut"},
         {ID_EDIT_COPY, "Copy", "Copy the selection and put it on the Clipboard", "copy", "edit-copy"},
         {ID_EDIT_PASTE, "Paste", "Insert Clipboard contents", "paste", "edit-paste"}},
        {{ID_SELECT_ALL, "Select All", "Select All Boxes", "selectall", nullptr},
         {ID_UNSELECT_ALL, "Unselect All", "Unselect all boxes", "unselectall", nullptr}},
        {{ID_STOW_ALL, "Stow All", "Stow all sliders", "stowall", nullptr},
         {ID_UNSTOW_ALL, "Unstow All", "Unstow all sliders", "unstowall", nullptr}},
        {{ID_PIN_ALL, "Pin All", "Pin all sliders", "pinall", nullptr},
         {ID_UNPIN_ALL, "Unpin All", "Unpin all sliders", "unpinall", nullptr}},
        {{ID_LOCK_ALL, "Lock All", "Lock all sliders", "lockall", nullptr},
         {ID_UNLOCK_ALL, "Unlock All", "Unlock all sliders", "unlockall", nullptr}},
        {{ID_MENU_FINDER, "Menu Finder", "Find op menu item", "menufinder", nullptr},
         {ID_BOX_FINDER, "Box Finder", "Find box on desk", "boxfinder", nullptr}},
        {{ID_FIT_TO_WINDOW, "Fit to Window", "Fit to window", "fit", nullptr},
         {ID_ZOOM_RESET, "Zoom Reset", "Zoom Reset", "zoomreset", nullptr},
         {ID_ZOOM_IN, "Zoom In", "Zoom In", "zoomin", nullptr},
         {ID_ZOOM_OUT, "Zoom Out", "Zoom out", "zoomout", nullptr}},
        {{ID_FREEZE_SLIDERS, "Freeze", "Freeze Sliders", "freeze", nullptr},
         {ID_OPTIONS_DISPLAY_ICONS, "Display Icons", "Display Icons", "displayicons", nullptr},
         {ID_OPTIONS_STRAIGHT_TRACE_LINES, "Straight Trace Lines", "Straight Trace Lines", "straightlines", nullptr},
         {ID_OPTIONS_LINES_DRAW_OVER_BOXES, "Lines Draw Over Boxes", "Lines Draw Over Boxes", "linesover", nullptr},
         {ID_OPTIONS_SHOW_VARNAMES, "Show Varnames", "Show Varnames", "varnames", nullptr},
         {ID_OPTIONS_LOCK_DESK, "Lock Desk", "Lock Desk", "lockdesk", nullptr}},
        {{ID_RENDER_IT, "Render", "Render the current shader", "play", "media-playback-start"},
         {ID_STOP_RENDER, "Stop", "Stop the render", "stop", "media-playback-stop"}},
        {{ID_RENDER_OPTIONS, "Render Options", "View Render Options Editor", "renderoptions", nullptr},
         {ID_ARGUMENT_EDITOR, "Arguments", "View Argument Editor", "arguments", nullptr},
         {ID_RENDER_HISTORY, "Render History", "Show render history list", "renderhistory", nullptr},
         {ID_VIEW_SHADER_SOURCE, "Shader", "View shader", "shader", nullptr}},
        {{ID_DISPLAY_LOG, "Log", "Display log window", "log", nullptr},
         {ID_CLEAR_LOG, "Clear Log", "Clear Log", "clearlog", nullptr}},
        {{ID_SHADER_HELP, "Shader Help", "Edit shader help", "help", "help-contents"},
         {ID_APP_ABOUT, "About", "Display program information", "about", nullptr}},
    };
    bool first = true;
    for (const auto& group : groups) {
        if (!first)
            m_toolBar->addSeparator();
        first = false;
        for (const Btn& b : group) {
            if (!b.id)
                break;
            QAction* a = m_toolBar->addAction(brres::ToolIcon(b.own, b.theme), b.tip);
            a->setToolTip(b.tip);
            a->setStatusTip(b.prompt);
            a->setData(b.id);
            int id = b.id;
            // A button whose menu item carries a tick shows it pressed.
            if (const CCommandTable::Entry* e = m_commands.Find(id)) {
                for (QAction* item : e->actions)
                    if (item->isCheckable())
                        a->setCheckable(true);
            }
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
            m_commands.AddAction(id, a);
        }
    }
}

void CMainFrame::FitDefaultWidth()
{
    // The toolbar's own width with the window's frame, on the screen that
    // has room for it.
    const int needed = m_toolBar->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth) + 8;
    QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() : needed;
    if (width() < needed)
        resize(std::min(needed, room), height());
}

QMenu* CMainFrame::BuildMenuFromData(const CMenu* data, const std::string& title)
{
    auto* menu = new QMenu(Qs(title), this);
    for (const CMenu::Item& item : data->GetItems()) {
        switch (item.kind) {
        case CMenu::Item::separator:
            menu->addSeparator();
            break;
        case CMenu::Item::popup:
            if (item.subMenu)
                menu->addMenu(BuildMenuFromData(item.subMenu, item.text));
            break;
        case CMenu::Item::command: {
            QAction* a = menu->addAction(Qs(item.text));
            int id = item.id;
            a->setData(id);
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
            break;
        }
        }
    }
    return menu;
}

void CMainFrame::RebuildOperatorMenus()
{
    COpMenu& ops = theOpMenu;
    ops.Clear();
    for (const std::string& dir : theApp.m_menuDirs)
        ops.AddDirectory(CBrApp::ResolvePath(dir, CBrApp::m_libPath));

    QMenuBar* bar = menuBar();
    if (m_opMenuSeparator)
        bar->removeAction(m_opMenuSeparator);
    for (QAction* a : m_opMenuActions)
        bar->removeAction(a);
    for (QMenu* m : m_opMenus)
        m->deleteLater();
    m_opMenuActions.clear();
    m_opMenus.clear();
    m_opMenuCount = 0;
    m_opMenuPos = static_cast<int>(bar->actions().size());
    // The operator popups stand at the right end of the bar: the bar's
    // style puts what follows a separator there.
    if (!m_opMenuSeparator) {
        bar->setStyle(new CRightMenusStyle(bar));
        m_opMenuSeparator = new QAction(this);
        m_opMenuSeparator->setSeparator(true);
    }
    bar->addAction(m_opMenuSeparator);

    for (const CMenu::Item& item : ops.GetTopPopup()->GetItems()) {
        if (item.kind == CMenu::Item::popup && item.subMenu) {
            QMenu* m = BuildMenuFromData(item.subMenu, item.text);
            m_opMenus.push_back(m);
            m_opMenuActions.push_back(bar->addMenu(m));
        } else if (item.kind == CMenu::Item::command) {
            QAction* a = bar->addAction(Qs(item.text));
            int id = item.id;
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
            m_opMenuActions.push_back(a);
        } else {
            continue;
        }
        ++m_opMenuCount;
    }
    // A desk locked before the rebuild keeps its new popups greyed.
    if (m_deskLocked) {
        for (QAction* a : m_opMenuActions)
            a->setEnabled(false);
    }
    if (g_menuFinder)
        g_menuFinder->Refill();
    // Another library may name other extensions.
    UpdateExtensionTexts();
}

void CMainFrame::UpdateExtensionTexts()
{
    auto setText = [this](int id, const std::string& text) {
        if (const CCommandTable::Entry* e = m_commands.Find(id))
            for (QAction* a : e->actions)
                a->setText(Qs(text));
    };
    setText(ID_FILE_EXPORT_SHADER_SOURCE, "Shader Source (" + theApp.GetShaderSourceExt() + ")");
    setText(ID_FILE_EXPORT_COMPILED_SHADER, "Compiled Shader (" + theApp.GetCompiledShaderExt() + ")");
    setText(ID_FILE_EXPORT_RENDER_INTERFACE, "Render Interface (" + theApp.GetRenderInterfaceExt() + ")");
    setText(ID_FILE_EXPORT_SHADER_INTERFACE, "Shader Interface (" + theApp.GetShaderIfaceExt() + ")");
    setText(ID_VIEW_SHADER_SOURCE, "View Shader Source (" + theApp.GetShaderSourceExt() + ")\tF9");
    setText(ID_VIEW_RENDER_INTERFACE, "View Render Interface (" + theApp.GetRenderInterfaceExt() + ")\tF10");
    setText(ID_VIEW_SHADER_INTERFACE, "View Shader Interface (" + theApp.GetShaderIfaceExt() + ")\tF11");
}

QMenu* CMainFrame::GetOperatorMenu(int index) const
{
    return index >= 0 && index < static_cast<int>(m_opMenuActions.size()) ? m_opMenuActions[index]->menu() : nullptr;
}

QAction* CMainFrame::FindAction(int id) const
{
    const CCommandTable::Entry* e = m_commands.Find(id);
    return e && !e->actions.empty() ? e->actions.front() : nullptr;
}

void CMainFrame::RefreshRecentFileMenu()
{
    const auto& recent = CDocManager::Instance().GetRecentFiles();
    for (int i = 0; i < static_cast<int>(m_mruActions.size()); ++i) {
        QAction* a = m_mruActions[i];
        if (i < static_cast<int>(recent.size())) {
            a->setText(QString("&%1 %2").arg(i + 1).arg(Qs(recent[i])));
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    // An empty list shows one greyed "Recent File" item.
    if (recent.empty() && !m_mruActions.empty()) {
        m_mruActions[0]->setText("Recent File");
        m_mruActions[0]->setVisible(true);
        m_mruActions[0]->setEnabled(false);
    } else if (!m_mruActions.empty()) {
        m_mruActions[0]->setEnabled(true);
    }
}

// ---- Placements ----

void CMainFrame::SaveWindowPlacement(QWidget* w, const std::string& name)
{
    // A window not shown in this run keeps the placement the profile held:
    // it has none of its own to give.
    if (!w || w->isMinimized() || !WasShown(w))
        return;
    QRect frame = w->frameGeometry();
    QRect client = w->geometry();
    WriteProfileInt("Settings", name + ".x", frame.x());
    WriteProfileInt("Settings", name + ".y", frame.y());
    WriteProfileInt("Settings", name + ".width", client.width());
    WriteProfileInt("Settings", name + ".height", client.height());
    WriteProfileInt("Settings", name + ".visible", w->isVisible() ? 1 : 0);
}

bool CMainFrame::RestoreWindowPlacement(QWidget* w, const std::string& name, bool withSize, bool restoreVisible)
{
    if (!w)
        return false;
    int width = w->width();
    int height = w->height();
    if (withSize) {
        width = GetProfileInt("Settings", name + ".width", 0);
        height = GetProfileInt("Settings", name + ".height", 0);
    }
    if (width == 0 || height == 0)
        return false;
    int x = GetProfileInt("Settings", name + ".x", 0);
    int y = GetProfileInt("Settings", name + ".y", 0);
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                    : QRect(0, 0, 1280, 1024);
    if (x > screen.width() - 100)
        x = screen.width() - 100;
    if (y > screen.height() - 100)
        y = screen.height() - 100;
    w->move(x, y);
    if (withSize)
        w->resize(width, height);
    w->update();
    if (restoreVisible && GetProfileInt("Settings", name + ".visible", 0) != 0) {
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    return true;
}

void CMainFrame::RestoreToolWindows()
{
    // Those without a saved placement open over the desk when first shown,
    // the cascade starting afresh over each main window; those that keep
    // their own corner move only when it would hide the menu bar.
    CFirstShowPlacer::PlacedCount() = 0;
    for (const ToolWindow& t : kToolWindows) {
        QWidget* w = t.window(*this);
        if (!w)
            continue;
        const bool saved = GetProfileInt("Settings", std::string(t.name) + ".width", 0) != 0;
        if (RestoreWindowPlacement(w, t.name, t.withSize, true) && saved)
            continue;
        CFirstShowPlacer::AreaFn keep;
        if (t.ownCorner)
            keep = [this] { return MenuBarScreenRect(); };
        CFirstShowPlacer::Watch(w, [this] { return DeskScreenRect(); }, keep);
    }
}

QRect CMainFrame::DeskScreenRect() const
{
    if (!m_opDesk)
        return QRect();
    return QRect(m_opDesk->mapToGlobal(QPoint(0, 0)), m_opDesk->size());
}

QRect CMainFrame::MenuBarScreenRect() const
{
    QMenuBar* bar = menuBar();
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

// ---- Queries ----

bool CMainFrame::AreSlidersEmpty() const
{
    return !m_sliderDesk || m_sliderDesk->IsEmpty();
}

bool CMainFrame::IsDeskEmpty() const
{
    CBrDoc* doc = theApp.GetActiveDoc();
    return !doc || doc->m_boxes.empty();
}

bool CMainFrame::AnyBoxSelected() const
{
    return theApp.GetActiveDoc() && m_opDesk && m_opDesk->AnyBoxSelected();
}

bool CMainFrame::IsDeskLocked() const
{
    CBrDoc* doc = theApp.GetActiveDoc();
    return doc && doc->m_lock != 0;
}

std::string CMainFrame::GetShaderName() const
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc || doc->GetPathName().empty())
        return "Untitled";
    return CBrApp::GetPathBaseName(doc->GetPathName());
}

void CMainFrame::SetDeskLocked(bool locked)
{
    if ((locked ? 1 : 0) == m_deskLocked)
        return;
    m_deskLocked = locked ? 1 : 0;
    if (m_opDesk)
        m_opDesk->setEnabled(!locked);
    // Grey the popups from Render on, the operator popups all included.
    QList<QAction*> items = menuBar()->actions();
    for (int i = 5; i < items.size(); ++i)
        items[i]->setEnabled(!locked);
    if (g_opToolBar)
        g_opToolBar->SetLocked(locked);
    if (g_boxFinder)
        g_boxFinder->SetListEnabled(!locked);
    if (g_menuFinder)
        g_menuFinder->SetListEnabled(!locked);
}

void CMainFrame::FindBox(const std::string& title)
{
    if (m_opDesk)
        m_opDesk->CenterOnBox(title);
}

// ---- Document ----

void CMainFrame::OnDocumentChanged()
{
    auto* doc = static_cast<CBrDoc*>(CDocManager::Instance().GetDocument());
    if (m_opDesk) {
        m_opDesk->SetDocument(doc);
        m_opDesk->OnInitialUpdate();
    }
    if (m_sliderDesk) {
        m_sliderDesk->SetDocument(doc);
        m_sliderDesk->OnInitialUpdate();
    }
    // The desk shows a new document: its keys act on it until the user puts
    // the focus elsewhere.
    if (m_opDesk && doc)
        m_opDesk->setFocus(Qt::OtherFocusReason);
    theApp.UpdateTitle();
    SetDeskLocked(doc && doc->m_lock);
    // The Help Editor shows the help text of the new or opened document.
    // One shown before any document was bound to it (open at the last quit,
    // shown again at start) is bound now, as Shader Help binds it.
    if (m_helpEditor && (m_helpEditor->m_doc || m_helpEditor->isVisible()))
        m_helpEditor->Bind(doc);
    RefreshRecentFileMenu();
}

void CMainFrame::SetTitleText(const std::string& title)
{
    setWindowTitle(Qs(title));
}

// ---- Quitting ----

void CMainFrame::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    e->ignore();
    OnClose();
}

bool CMainFrame::OnClose()
{
    if (m_closed)
        return true;
    // Ending without questions (a signal) may come while a question of a
    // close is open; it goes on regardless, and that close then stops.
    if (m_closing && !m_noQuestions)
        return false;
    m_closing = true;
    struct Reset { bool& b; ~Reset() { b = false; } } reset{m_closing};
    const bool ask = !m_noQuestions;

    // 1. A running script.
    if (theApp.IsScriptRunning()) {
        if (ask && BrMessageBox("Running script.  Quit anyway?", "Warning", MB_ICONWARNING, MB_YESNO) != IDYES)
            return false;
        if (m_closed)
            return true;
        theApp.HaltScript();
    }
    // 2. Unsaved changes, before anything is removed.
    if (ask && !CDocManager::Instance().SaveModified())
        return false;
    if (m_closed)
        return true;
    // 3. Jobs end while their work directory still exists, then it goes.
    theApp.EndJobs();
    const std::string workDir = theApp.GetWorkDir();
    if (!workDir.empty() && !theApp.RemoveTree(workDir)) {
        std::string q = "An open editor or image window or an in-progress render prevent removal of work directory " +
                        workDir + ".  Quit anyway?";
        if (ask && BrMessageBox(q, "Warning", MB_ICONWARNING, MB_YESNO) != IDYES)
            return false;
        if (m_closed)
            return true;
        theApp.RemoveTree(workDir);
    }
    // 4. Placements and the scroll-bar switch.
    SaveWindowPlacement(this, "MainWindow");
    for (const ToolWindow& t : kToolWindows)
        SaveWindowPlacement(t.window(*this), t.name);
    if (m_opDesk)
        WriteProfileInt("Settings", "OpDesk.scrollbars", m_opDesk->GetShowScrollBars());
    FlushProfile();

    // 5. The window goes; log output is dropped from now on.
    UnregisterHotKeys();
    m_closed = true;
    theApp.m_setTitleHook = nullptr;
    theApp.m_extensionsChangedHook = nullptr;
    theApp.m_logSink = nullptr;
    if (g_logWnd) {
        g_logWnd->hide();
        g_logWnd->deleteLater();
        g_logWnd = nullptr;
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isWindow())
            w->hide();
    }
    hide();
    BrPostQuit(0);
    return true;
}

void CMainFrame::EndWithoutQuestions()
{
    m_noQuestions = true;
    OnClose();
}

bool CMainFrame::OnQueryEndSession()
{
    return OnClose();
}

// ---- Hot keys ----

void CMainFrame::OnActivateApp(bool active)
{
    if (active)
        RegisterHotKeys();
    else
        UnregisterHotKeys();
}

void CMainFrame::RegisterHotKeys()
{
    m_hotKeysRegistered = true;
}

void CMainFrame::UnregisterHotKeys()
{
    m_hotKeysRegistered = false;
}

// ---- Dropped files ----

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    std::vector<std::string> files;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            files.push_back(Ss(url.toLocalFile()));
    }
    if (files.empty())
        return;
    e->acceptProposedAction();
    activateWindow();
    OnDropFiles(files);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files)
{
    // One document at a time: the first file dropped is opened.
    if (!files.empty())
        theApp.OpenDocumentFile(files.front());
}
