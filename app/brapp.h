#pragma once
// CBrApp: the program's one application object, theApp. Every subsystem
// calls its services directly: settings, render-option variables, alerts and
// the log, text readers and path helpers, outside programs and jobs.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/script.h"
#include "codegen/codegen.h"
#include "document/exportoptions.h"
#include "platform/archive.h"

class CBrDoc;
struct CmdUiState;

// Show values for RunCommand.
enum ShowState { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINNOACTIVE = 7 };

// What RunCommand hands back about a started child. A caller that passes a
// record to a run without waiting must call WaitExitCode once (that reaps
// the child).
struct ProcessInfo {
    int pid = -1;
    // Waits for the child (when it has not been waited for) and gives its
    // exit code; a child killed by a signal gives 128 + signal.
    int WaitExitCode();
    int exitCode = -1;
    bool reaped = false;
};

class CBrApp {
public:
    CBrApp();
    ~CBrApp();
    CBrApp(const CBrApp&) = delete;
    CBrApp& operator=(const CBrApp&) = delete;

    // ---- Construction from the environment (re-run by tests) ----
    // Resets every member and reads the environment again, as construction does.
    void ReadStartEnvironment();

    // ---- Start-up ----
    void InitEnvironment();
    void SetRendererLibrary(const std::string& name);
    void ReloadOpMenu();
    std::string GetProductVersion() const;
    std::string GetShortVersion() const;
    const std::string& GetWorkDir() const { return m_workDir; }
    bool RemoveTree(const std::string& dir);
    // Whether the commands that need the work directory may go on: FALSE,
    // with the alert repeated, when none could be made at start.
    bool CheckWorkDir();
    // Temporary directory chosen by InitEnvironment.
    const std::string& GetTempDir() const { return m_tempDir; }

    // ---- Text readers and path helpers ----
    static bool ReadToken(CArchive& ar, std::string& token);
    static bool ReadTextBlock(CArchive& ar, std::string& text);
    static std::string QuoteString(const std::string& text);
    static void Unquote(std::string& s);
    static bool ReadTextFile(const std::string& path, std::string& text);
    static int GetLineNumber(CArchive& ar);
    static std::string GetPathDir(const std::string& path);
    static std::string GetPathFileName(const std::string& path);
    static std::string GetPathBaseName(const std::string& path);
    static std::string ResolvePath(const std::string& path, const std::string& base);
    // The name in a tool button entry "<number>=<name>" ("%*d=%s": blanks may
    // stand before the number and the name); "" for an entry of another
    // shape or with nothing after "=".
    static std::string ToolButtonName(const std::string& entry);
    void EditFile(const std::string& path);

    // ---- Alerts and log ----
    void Alert(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ParseError(CArchive& ar, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void LogLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void LogText(const std::string& text);
    // Ends the Log's last line when what was logged last left it open (a
    // job's output cut in the middle of a line), so that what comes next
    // starts a line of its own.
    void StartLogLine();
    void OnJobOutput(const std::string& text);
    // A job's tool ended by a signal that the program did not send: the Log
    // names the tool and the signal and is brought up (m_jobFailedHook).
    void OnJobEndedBySignal(const std::string& tool, int signal);
    // Shows a pending alert now (the idle-time step); the owner flag says
    // whether a main window exists.
    void ShowPendingAlert(bool hasMainWindow);
    const std::string& GetAlertText() const { return m_alertText; }
    const std::string& GetAlertFile() const { return m_alertFile; }
    void ClearAlert() { m_alertText.clear(); m_alertFile.clear(); }

    // ---- Settings ----
    void LoadSettings();
    // Reads one settings file as the library's.
    void ParseSettingsFile(const std::string& path);
    void ResetDataTypes();
    bool GetSettingRaw(const std::string& key, std::string& out) const;
    bool GetSetting(const std::string& key, std::string& out) const;
    bool GetSettingFloat3(const std::string& key, float out[3]) const;
    bool GetSettingFloat(const std::string& key, float& out) const;
    bool GetSettingInt(const std::string& key, int& out) const;
    std::string TranslateWord(const std::string& word) const;
    std::string TranslateTypeName(const std::string& typeName) const;
    std::pair<std::string, std::string> LookupDataType(const std::string& typeName) const;
    const std::string& GetDocExt() const { return m_docExt; }
    const std::string& GetShaderSourceExt() const { return m_shaderSourceExt; }
    const std::string& GetCompiledShaderExt() const { return m_compiledShaderExt; }
    const std::string& GetRenderInterfaceExt() const { return m_renderInterfaceExt; }
    const std::string& GetShaderIfaceExt() const { return m_shaderIfaceExt; }
    const std::vector<std::string>& GetToolButtons() const { return m_toolButtons; }
    CCodeGen GetCodeGen() const { return m_codeGen; }
    CExportOptions* GetExportOptions() { return &m_exportOptions; }
    // `named`, when given, learns which keys named a path.
    void ReadExportOptions(CArchive& ar, CExportOptions* opts, ExportKeysNamed* named = nullptr);

    // ---- Render-option variables ----
    CBrDoc* GetActiveDoc() const;
    void SetVariable(const std::string& name, const std::string& value, bool notify);
    void UpdateShaderType();
    void UpdateTitle();
    void SetAppVariable(const std::string& name, const std::string& value);
    std::string GetAppVariable(const std::string& name) const;
    std::map<std::string, std::string>& GetAppVariables() { return m_variables; }
    void AddNoSaveVariable(const std::string& name);
    bool IsNoSaveVariable(const std::string& name) const;

    // ---- Outside programs and background jobs ----
    bool RunCommand(const std::string& cmdLine, bool wait, int show, ProcessInfo* info = nullptr);
    // Starts `cmdLine` as a background job under the job launcher; false
    // when the job could not start (no work directory, or the launcher
    // itself could not be started: the Log says why).
    bool StartJob(const std::string& cmdLine);
    // The program every job is started under (tests name a missing one).
    const std::string& GetJobLauncher() const { return m_jobLauncher; }
    void SetJobLauncher(const std::string& launcher) { m_jobLauncher = launcher; }
    std::string GetKillFileName(int jobId) const;
    void KillJobs();
    bool IsJobRunning();
    // Before the program ends: stops every job as KillJobs does (while the
    // work directory still exists), ends the process groups of those that go
    // on (SIGTERM after 1 s, SIGKILL 0.4 s later) and waits until no job is
    // left, so that the program ends within two seconds.
    void EndJobs();

    // ---- Scripts and actions (app/script.cpp, app/actions.cpp) ----
    // Runs a script file to its end or until it is halted.
    void RunScript(const std::string& path);
    void HaltScript();
    bool IsScriptRunning() const;
    // Carries out an action; TRUE when it was recognised.
    bool DoAction(const std::string& target, const std::string& message, const std::string& argument);
    // Runs events until `done` says TRUE or `limitMs` passed (negative: no
    // limit), through the hook when set; FALSE when the program is quitting.
    bool RunEvents(const std::function<bool()>& done, int limitMs);
    // The running script's stream, or none.
    std::shared_ptr<CScriptFile> m_scriptFile;
    CActionHooks m_actionHooks;

    // ---- Application commands (defined by the window layer, mainwnd/appcommands.cpp) ----
    // The application's command table, last in the routing: runs the
    // handler of `id` (FALSE when the table has none) or fills the state of
    // its update handler (FALSE when the table has none).
    bool OnCmdMsg(int id);
    bool OnUpdateCmdUi(int id, CmdUiState& state);
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFileMerge();
    void OnFileRunScript();
    void OnFileHaltScript();
    void OnOptionsDebugMode();
    void OnOptionsSoundEffects();
    void OnUpdateNotBusy(CmdUiState& state);
    void OnUpdateFileHaltScript(CmdUiState& state);
    void OnUpdateOptionsDebugMode(CmdUiState& state);
    void OnUpdateOptionsSoundEffects(CmdUiState& state);
    // Opens a document and logs the opening; the document, or none.
    CBrDoc* OpenDocumentFile(const std::string& path);
    // The recent-file list's addition, skipped while m_noMru is set.
    void AddToRecentFileList(const std::string& path);
    // Opens render-history snapshot `number` of the document `name`; the
    // document, or none.
    CBrDoc* OpenHistoryEntry(const std::string& name, int number);

    // ---- Framework entry points ----
    // Defined by the window layer (mainwnd/appinit.cpp): start-up, idle
    // moments and the global hot keys F1-F8 (virtual keys VK_F1..VK_F8).
    bool InitInstance();
    bool OnIdle(long count);
    bool PreTranslateMessage(unsigned message, long lParam);
    void OnHotKey(int virtualKey);
    // Window-free (app/idle.cpp): whether an event of this kind (one of
    // IDLE_EVENT_*: other 0, timer 1, mouse move 2, moving 3) restarts idle
    // processing, and the start-up checks of the install and temporary
    // directories (the failure text, or empty when they pass).
    bool IsIdleMessage(int eventKind) const;
    std::string CheckStartupDirs() const;

    // ---- Hooks the window layer fills ----
    // Returns the main window's active document (none without a main window).
    std::function<CBrDoc*()> m_activeDocHook;
    // Receives log text (the Log window while it exists).
    std::function<void(const std::string&)> m_logSink;
    // Whether the text logged last ended in the middle of a line.
    bool m_logLineOpen = false;
    // The Render Options window: a variable changed and must be shown.
    std::function<void(const std::string&, const std::string&)> m_variableChangedHook;
    // The operator toolbar's shader-type combo.
    std::function<void(const std::string&)> m_selectShaderTypeHook;
    // The main window title (called only while a main window exists).
    std::function<void(const std::string&)> m_setTitleHook;
    // The main window's menu texts that name the file extensions.
    std::function<void()> m_extensionsChangedHook;
    // The Export Options window re-bases its paths.
    std::function<void()> m_rebaseExportPathsHook;
    // Brings up the Log after a job failed on its way.
    std::function<void()> m_jobFailedHook;
    // The Render Options form reader for a "roe" block (skips it when unset).
    std::function<bool(CArchive&)> m_readFormHook;

    // ---- Class-wide values ----
    static std::string m_editorCmd;
    static std::string m_libName;
    static std::string m_libPath;
    static std::string m_workDir;
    static std::string m_installDir;
    static std::string m_docBrowserDir;
    static std::string m_scriptBrowserDir;
    static int s_jobCounter;

    // ---- Members, in their order ----
    std::string m_alertText;
    std::string m_alertFile;
    int m_debugMode = 0;
    int m_quiet = 0;
    CCodeGen m_codeGen;
    std::vector<std::string> m_toolButtons;
    std::vector<std::string> m_menuDirs;
    std::map<std::string, std::string> m_wordTranslations;
    std::map<std::string, std::string> m_settings;
    std::map<std::string, std::string> m_shaderIfaceExts;
    std::string m_docExt;
    std::string m_shaderSourceExt;
    std::string m_compiledShaderExt;
    std::string m_shaderIfaceExt;
    std::string m_renderInterfaceExt;
    std::map<std::string, std::pair<std::string, std::string>> m_dataTypes;
    std::map<std::string, std::string> m_variables;
    std::list<std::string> m_noSaveVariables;
    CExportOptions m_exportOptions;
    int m_openFilterIndex = 0;
    int m_startupDone = 0;
    int m_noMru = 0;
    std::string m_version;
    std::set<int> m_jobs;
    std::mutex m_jobMutex;
    // Set when no work directory could be made (m_workDir is then empty);
    // the path that was refused.
    int m_noWorkDir = 0;
    std::string m_noWorkDirPath;

private:
    std::string m_jobLauncher = "Runvane";
    std::string m_tempDir;
    // Canonical paths of the settings files read by this LoadSettings.
    std::set<std::string> m_settingsFilesRead;
    // The entries of a settings file; fromLibrary is set for the library's.
    void ParseSettings(CArchive& ar, bool fromLibrary);
    // Opens a settings file outside the library into ar when it is a plain
    // file the user owns that not everyone can write; FALSE when it cannot
    // be opened, and, with a Log WARNING naming it and why, when it is not
    // the user's own.
    bool ReadOwnSettingsFile(const std::string& path, CArchive& ar);
};

extern CBrApp theApp;
// Forwards to theApp.GetActiveDoc().
CBrDoc* GetActiveDoc();
