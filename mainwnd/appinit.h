#pragma once
// The window layer's start-up pieces (the application's commands are in
// appcommands.cpp).
#include <functional>
#include <string>

// Virtual keys of the hot keys and the hot-key message.
enum { VK_F1 = 0x70, VK_F8 = 0x77, WM_HOTKEY = 0x0312 };

// Removes the work directory on a way out of the program that does not
// pass through the main window's close (a failed start, a fatal start-up
// check).
void RemoveWorkDirOnExit();
