#pragma once
// Keys stay where the user types. A window's shortcuts (the main window's
// accelerators: Up, Down, Escape, Delete, Ctrl+A/C/V/X, ...) take a key only
// when the control that has the focus does not use it itself, in whichever
// window that control is: text fields keep their editing keys, trackbars,
// spin boxes, combo boxes and lists their arrow keys, and a dialog keeps the
// Escape and Enter typed anywhere inside it.
//
// One application-wide filter makes the rule: it accepts the shortcut
// override of every such key, so the key goes to the control as a key press
// and no shortcut sees it.
class QKeyEvent;
class QWidget;

// TRUE when the key typed with `focus` holding the focus is the control's own
// (or its dialog's).
bool KeyStaysWithFocus(const QWidget* focus, const QKeyEvent* key);

// Marks a widget that is a dialog without being a QDialog (a child dialog
// such as a slider panel, a form frame): Escape and Enter typed inside it
// are its own.
void MarkAsDialog(QWidget* w);

// Installs the filter on the running application (once).
void InstallFocusKeys();
