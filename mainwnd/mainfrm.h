#pragma once
// CMainFrame: the application's one top-level window. It owns the menu bar,
// the main toolbar, the status bar, the status box and the operator toolbar,
// and splits its client area into the slider desk (left) and the desk view
// (right). Its creation reads the settings (through theApp.InitEnvironment)
// after the Log and Render Options windows exist and before the menus that
// depend on them are built.
#include <QMainWindow>
#include <QSplitter>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/cmdids.h"
#include "codegen/pipeline.h"
#include "document/doc.h"
#include "mainwnd/cmdtable.h"
#include "mainwnd/splitter.h"

class QAction;
class QMenu;
class QToolBar;
class CMenu;
class COpDesk;
class CSliderDesk;
class CHelpEditor;

// Command ids of the main window's menus (the shader commands' ids are in
// app/cmdids.h).
enum : int {
    ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_MERGE = 32771, ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604,
    ID_EXPORT_OPTIONS = 32898, ID_FILE_RUN_SCRIPT = 32915, ID_FILE_HALT_SCRIPT = 32917,
    ID_FILE_MRU_FILE1 = 57616, ID_APP_EXIT = 57665,
    ID_RENDER_HISTORY = 32906, ID_EDIT_CUT = 57635, ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_EDIT_DELETE = 32774,
    ID_STOW_ALL = 32844, ID_UNSTOW_ALL = 32845, ID_PIN_ALL = 32846, ID_UNPIN_ALL = 32847, ID_SELECT_ALL = 32775,
    ID_UNSELECT_ALL = 32776, ID_LOCK_ALL = 32848, ID_UNLOCK_ALL = 32849,
    ID_BOX_FINDER = 32907, ID_MENU_FINDER = 32908,
    ID_FIT_TO_WINDOW = 32777, ID_ZOOM_RESET = 32778, ID_ZOOM_IN = 32779, ID_ZOOM_OUT = 32780,
    ID_FREEZE_SLIDERS = 32864, ID_STATUS_BOX = 32795, ID_SCROLL_BARS = 32861, ID_RENDER_HISTORY_COPIES = 32910,
    ID_OPTIONS_SOUND_EFFECTS = 32909, ID_OPTIONS_DEBUG_MODE = 32860, ID_RENDER_OPTIONS = 32781, ID_ARGUMENT_EDITOR = 32782,
    ID_SHOW_WALLPAPER = 32878, ID_TILE_WALLPAPER = 32877, ID_SET_WALLPAPER = 32879,
    ID_DISPLAY_LOG = 32889, ID_CLEAR_LOG = 32892,
    ID_SHADER_HELP = 32797, ID_ONLINE_DOCS = 32918, ID_APP_ABOUT = 57664,
    ID_SHOW_SLIDER_DESK = 32850, ID_MULTIPLE_RENDERS = 32938, ID_CUSTOMIZE_TOOLBAR = 36864,
    ID_EDIT_UNDO = 57643,
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds everything (the creation steps); FALSE when the window must not
    // be created.
    bool OnCreate();
    bool OnCreateClient();
    void RebuildOperatorMenus();
    // Sets the menu items that name the file extensions (the exports and
    // the interface views) from the extensions now in force.
    void UpdateExtensionTexts();

    void SaveWindowPlacement(QWidget* w, const std::string& name);
    // FALSE when no placement was saved (the window stays where it is).
    bool RestoreWindowPlacement(QWidget* w, const std::string& name, bool withSize, bool restoreVisible);
    // The desk view's rectangle and the menu bar's, in screen pixels.
    QRect DeskScreenRect() const;
    QRect MenuBarScreenRect() const;

    CSliderDesk* GetSliderDesk() const { return m_sliderDesk; }
    COpDesk* GetOpDesk() const { return m_opDesk; }
    bool AreSlidersEmpty() const;
    bool IsDeskEmpty() const;
    bool AnyBoxSelected() const;
    bool IsDeskLocked() const;
    std::string GetShaderName() const;
    void SetDeskLocked(bool locked);
    void FindBox(const std::string& title);

    // Quitting: the script question, the save-changes question, the removal
    // of the work directory, the placements; destroys the window when the
    // quit goes through. TRUE when the window is gone.
    bool OnClose();
    // Ends the program as Exit does, without any question: jobs stopped,
    // work directory removed (a termination signal).
    void EndWithoutQuestions();
    bool OnQueryEndSession();
    // The window is gone (the quit went through).
    bool IsClosed() const { return m_closed; }
    void OnActivateApp(bool active);
    // Files dropped on the window.
    void OnDropFiles(const std::vector<std::string>& files);

    // ---- Commands ----
    // Routes a command: the desk view, the document, the frame's table, the
    // application.
    void OnCommand(int id);
    // Update rule of a command: enabled and checked states.
    CmdUiState OnUpdateCommand(int id) const;
    // Applies every update rule to the menus and toolbars (idle time).
    void UpdateCommandUi();
    // The frame's commands: handler, update rule, menu items and buttons.
    CCommandTable m_commands;

    // Handlers reached from the menus, the hot keys F1-F8 and the scripts.
    void OnRenderShader();
    void OnRenderOptions();
    void OnFreezeSliders();
    void OnStopRender();
    void OnArgumentEditor();
    void OnRenderHistory();
    void OnExportFull();
    void OnDisplayLog();
    // Edits the document's operator toolbar list in the Customize dialog.
    void OnCustomizeToolBar();
    // The desk's wallpaper: shown, tiled, read from an SGI image.
    void OnShowWallpaper();
    void OnTileWallpaper();
    void OnSetWallpaper();
    // Opens <install>/Primer.url with the desktop.
    void OnOnlineDocumentation();

    // The shader commands, carried out by the window-free pipeline.
    bool SaveShader() { return m_pipeline.SaveShader(); }
    void WriteArginfo(std::FILE* file) { CShaderPipeline::WriteArginfo(file); }
    static void SplitLines(const std::string& text, std::vector<std::string>& lines)
    {
        CShaderPipeline::SplitLines(text, lines);
    }
    static bool HasWhitespace(const std::string& text) { return CShaderPipeline::HasWhitespace(text); }
    void ExportShader(CExportOptions* options) { m_pipeline.ExportShader(options); }
    bool CheckExportPath(const std::string& path) { return m_pipeline.CheckExportPath(path); }

    // The document is shown in the window (after New and Open).
    void OnDocumentChanged();
    void SetTitleText(const std::string& title);
    void RefreshRecentFileMenu();

    QAction* FindAction(int id) const;
    QMenu* GetOperatorMenu(int index) const;
    int GetOperatorMenuCount() const { return m_opMenuCount; }
    const std::vector<QMenu*>& GetBarMenus() const { return m_barMenus; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    CHelpEditor* GetHelpEditor() const { return m_helpEditor; }

    // ---- Members ----
    CSplitter* m_splitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    CHelpEditor* m_helpEditor = nullptr;
    std::string m_imageBrowserDir;
    int m_sliderDeskWidth = 0;
    int m_showStatusBox = 1;
    int m_showSliderDesk = 1;
    int m_deskLocked = 0;
    int m_renderHistoryCopies = 1;
    int m_multipleRenders = 1;
    int m_renderCount = 1;
    // Save Shader, the exports, Render It and the views.
    CShaderPipeline m_pipeline;
    bool m_hotKeysRegistered = false;
    int m_opMenuCount = 0;
    int m_opMenuPos = 0;

protected:
    // Text fields keep their editing keys from the accelerators.
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Fill m_commands, a menu each.
    void AddCommands();
    void AddFileCommands();
    void AddEditCommands(); // Edit, Find and View
    void AddOptionsCommands();
    void AddRenderCommands();
    void AddHelpCommands();
    void BuildMenus();
    void BuildToolBar();
    // Without a saved size the window is made wide enough for its toolbar.
    void FitDefaultWidth();
    // The tool windows' placements from the profile; those without one open
    // over the desk.
    void RestoreToolWindows();
    QAction* AddCommand(QMenu* menu, const std::string& text, int id, bool checkable = false);
    QMenu* BuildMenuFromData(const CMenu* data, const std::string& title);
    static void ToggleTwoWays(QWidget* w);
    static void ToggleThreeWays(QWidget* w);
    static bool IsShown(const QWidget* w);
    void OnOperatorCommand(int id);
    void RegisterHotKeys();
    void UnregisterHotKeys();

    COpDesk* m_opDesk = nullptr;
    CSliderDesk* m_sliderDesk = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_mruSeparator = nullptr;
    std::vector<QAction*> m_mruActions;
    std::vector<QMenu*> m_barMenus;          // the standard popups, in order
    std::vector<QAction*> m_opMenuActions;   // the operator popups on the bar
    QAction* m_opMenuSeparator = nullptr;    // right-justifies them
    std::vector<QMenu*> m_opMenus;
    bool m_closing = false;
    bool m_closed = false;
    bool m_noQuestions = false;
};

// The main window while it exists.
CMainFrame* GetMainFrame();
