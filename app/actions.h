#pragma once
// The action dispatcher's table and the hooks through which actions reach
// the windows. Scripts and the Render Options form's widgets send actions:
// three words, target, message and argument.
#include <functional>
#include <string>

// The rows of the action table.
enum class ActionKind {
    Unknown,
    RenderIt,             // form render render
    StopRender,           // form render kill
    Exit,                 // form exit <any>
    System,               // form system <command line>
    HideRenderOptions,    // form roe hide
    LoadDocument,         // form loadbrnd <path>
    ExportAll,            // form export all
    ExportCompiledShader, // form export compiledShader
    ExportShaderIFace,    // form export shaderIFace
    UseDefaults,          // roe use-defaults <any>
};

// The first row that matches the words, compared exactly and with case; the
// words are taken as they are (DoAction trims them first).
ActionKind MatchAction(const std::string& target, const std::string& message, const std::string& argument);

// What the actions need of the windows and of the event loop. A hook that is
// not set does nothing (the action still counts as recognised).
struct CActionHooks {
    // The main window's command entry, called directly (no update rules).
    std::function<void(int id)> sendCommand;
    // Asks the main window to close, as its close box does.
    std::function<void()> closeMainWindow;
    // Hides the Render Options window.
    std::function<void()> hideRenderOptions;
    // Every widget of the Render Options form takes its default again.
    std::function<void()> loadFormDefaults;
    // Opens a document file (logging the opening).
    std::function<void(const std::string& path)> openDocument;
    // Runs the user-interface thread's events (and idle work) until `done`
    // says TRUE, checking it after every pass of events and blocking in
    // between, or until `limitMs` has passed (negative: no limit). Returns
    // FALSE when the program is quitting. Unset, the window-free queue of
    // posted calls is run instead.
    std::function<bool(const std::function<bool()>& done, int limitMs)> runEvents;
};
