/*
 * Routes message boxes and the wait cursor through replaceable hooks kept in function-local
 * statics. Without a hook, a message is printed to standard error and answered with a fixed button
 * chosen by its button set, and the wait cursor does nothing.
 */
#include "platform/msgbox.h"

#include <cstdio>

static MessageBoxFn& MsgHook()
{
    static MessageBoxFn fn;
    return fn;
}

static WaitCursorFn& WaitHook()
{
    static WaitCursorFn fn;
    return fn;
}

int BrMessageBox(const std::string& text, const std::string& caption, int icon, int buttons, bool hasOwner)
{
    MessageBoxRequest r{text, caption, icon, buttons, hasOwner};
    if (MsgHook())
        return MsgHook()(r);
    // Without a window layer: report on standard error and take the
    // first button.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Yes/No and Yes/No/Cancel answer IDYES, Retry/Cancel answers IDCANCEL, and every other set
    // answers IDOK.
    switch (buttons) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

MessageBoxFn SetMessageBoxHook(MessageBoxFn fn)
{
    MessageBoxFn old = MsgHook();
    MsgHook() = std::move(fn);
    return old;
}

void BeginWaitCursor()
{
    if (WaitHook())
        WaitHook()(true);
}

void EndWaitCursor()
{
    if (WaitHook())
        WaitHook()(false);
}

WaitCursorFn SetWaitCursorHook(WaitCursorFn fn)
{
    WaitCursorFn old = WaitHook();
    WaitHook() = std::move(fn);
    return old;
}
