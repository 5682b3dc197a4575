#pragma once
// Message boxes, the wait cursor and the other modal pieces of the framework
// layer. The window layer installs the real implementations; tests install
// hooks of their own so that nothing ever blocks on a dialog.
#include <functional>
#include <string>

enum MsgIcon { MB_ICONNONE = 0, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40 };
enum MsgButtons { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4, MB_RETRYCANCEL = 5 };
enum MsgResult { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    int icon = MB_ICONNONE;
    int buttons = MB_OK;
    bool hasOwner = false;
};

using MessageBoxFn = std::function<int(const MessageBoxRequest&)>;

// Shows a message box and returns the button chosen (IDOK etc.).
int BrMessageBox(const std::string& text, const std::string& caption, int icon, int buttons = MB_OK,
                 bool hasOwner = true);
// Replaces the implementation; returns the previous one.
MessageBoxFn SetMessageBoxHook(MessageBoxFn fn);

// Wait cursor while long work runs on the user-interface thread.
void BeginWaitCursor();
void EndWaitCursor();
using WaitCursorFn = std::function<void(bool on)>;
WaitCursorFn SetWaitCursorHook(WaitCursorFn fn);
