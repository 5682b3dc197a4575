#pragma once
// Application-level commands of the window layer: New and Open through the
// single-document manager, with the program's own rules (a new document is
// named after the document folder; every opening is logged).
#include <functional>
#include <string>

class CBrDoc;

// File New; FALSE when the user cancelled the save-changes question.
bool BrFileNew();
// File Open: the file dialog, then BrOpenDocumentFile.
void BrFileOpen();
// Opens a document file (recent files, the command line, dropped files).
CBrDoc* BrOpenDocumentFile(const std::string& path);

// Virtual keys of the hot keys and the hot-key message.
enum { VK_F1 = 0x70, VK_F8 = 0x77, WM_HOTKEY = 0x0312 };

// Removes the work directory on a way out of the program that does not
// pass through the main window's close (a failed start, a fatal start-up
// check).
void RemoveWorkDirOnExit();
