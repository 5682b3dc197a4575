#pragma once
// Keys stay where the user types. A window's shortcuts (the main window's
// accelerators: Up, Down, Escape, Delete, Ctrl+A/C/V/X, ...) take a key only
// when the control that has the focus does not use it itself, in whichever
// window that control is: text fields keep their editing keys, trackbars,
// spin boxes, combo boxes and lists their arrow keys, and a dialog keeps the
// Escape and Enter typed anywhere inside it.
//
// The keys that act on a window's view (the desk's boxes and zoom: Delete,
// Shift+Delete, Ctrl+X/C/V, Shift+Insert, Ctrl+A, Up, Down, Escape) act only
// while the focus is inside that view, or on no control at all: typed on any
// other control they stay with it, which uses them or lets them pass
// unused. Menu items and toolbar buttons are no keys and act wherever the
// focus is.
//
// One application-wide filter makes the rule: it accepts the shortcut
// override of every such key, so the key goes to the control as a key press
// and no shortcut sees it.
class QKeyEvent;
class QWidget;

// TRUE when the key typed with `focus` holding the focus is the control's own
// (or its dialog's), or a view key typed on a control outside the view.
bool KeyStaysWithFocus(const QWidget* focus, const QKeyEvent* key);

// Marks a widget that is a dialog without being a QDialog (a child dialog
// such as a slider panel, a form frame): Escape and Enter typed inside it
// are its own.
void MarkAsDialog(QWidget* w);

// Marks the view whose keys are the window's view keys (the desk).
void MarkAsKeyView(QWidget* w);

// Call before hiding, disabling or deleting `going`: when the focus is in
// it, no control of its window holds the focus afterwards (the window's
// keys act as with no focused control) instead of the focus falling to
// whichever control comes next, where the user never put it.
void ReleaseFocusFrom(QWidget* going);

// Installs the filter on the running application (once).
void InstallFocusKeys();
