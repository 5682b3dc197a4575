#pragma once
// Connects the window-free action dispatcher and script interpreter to the
// windows: the main window's command entry and close, the Render Options
// window, the document opener, and waiting in a nested event loop.
void InstallActionHooks();
