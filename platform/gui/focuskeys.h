#pragma once
// Keys stay where the user types. A window's shortcuts (the main window's
// accelerators) take a key only when the control that has the focus does
// not use it itself, in whichever window that control is: text fields keep
// their editing keys, trackbars, spin boxes, combo boxes and lists their
// arrow keys, and a dialog keeps the Escape and Enter typed anywhere inside
// it.
//
// The shortcuts a window marks as view keys (MarkAsViewKey: the main
// window's accelerator table says which of its keys act on the desk's boxes
// and zoom) act only while the focus is inside the view (MarkAsKeyView).
// Typed anywhere else, on another control or with no control holding the
// focus, they stay with that control or the window, which uses them or lets
// them pass unused. Menu items and toolbar buttons are no keys and act
// wherever the focus is. The focus enters the view by a click or by Tab,
// never by an arrow key typed on a button beside it.
//
// One application-wide filter makes the rule: it accepts the shortcut
// override of every such key, so the key goes to the control as a key press
// and no shortcut sees it.
class QAction;
class QKeyEvent;
class QWidget;

// TRUE when the key typed with `focus` holding the focus (the window itself
// when no control holds it) is the control's own (or its dialog's), or a
// view key of its window typed outside the view.
bool KeyStaysWithFocus(const QWidget* focus, const QKeyEvent* key);

// Marks a widget that is a dialog without being a QDialog (a child dialog
// such as a slider panel, a form frame): Escape and Enter typed inside it
// are its own.
void MarkAsDialog(QWidget* w);

// Marks the view whose keys are the window's view keys (the desk).
void MarkAsKeyView(QWidget* w);

// Marks a shortcut of a window as one of its view keys.
void MarkAsViewKey(QAction* a);

// Call before hiding, disabling or deleting `going`: when the focus is in
// it, it goes to the next control inside `keeper` (and not inside `going`)
// that can take it, following the Tab order, or else to `keeper` itself.
// So the focus stays where the user put it, never falls to a control
// outside `keeper` and never to no control at all.
void HandFocusOn(QWidget* going, QWidget* keeper);

// Installs the filter on the running application (once).
void InstallFocusKeys();
