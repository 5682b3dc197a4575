#pragma once
// Another process's windows as the X server shows them: found by the
// process that made them and their title, closed and typed into as a
// window manager and a keyboard would.
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xclient {

xcb_atom_t Atom(xcb_connection_t* c, const char* name);

// The shown top-level windows of process `pid` whose title `matches`
// (other window tests may run on the same display at the same time).
std::vector<xcb_window_t> ShownWindows(xcb_connection_t* c, pid_t pid,
                                       const std::function<bool(const std::string&)>& matches);

// Closes a window as a window manager's close button does.
void AskToClose(xcb_connection_t* c, xcb_window_t w);

// Gives the window the keyboard focus, then sends it a press and a release
// of the key that types `keysym` (an X keysym, such as 0xffbe for F1); FALSE
// when the keyboard has no such key.
bool PressKey(xcb_connection_t* c, xcb_window_t w, std::uint32_t keysym);

} // namespace xclient
