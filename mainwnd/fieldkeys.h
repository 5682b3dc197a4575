#pragma once
// Keys that a text field keeps while it has the focus, although the main
// window's accelerators name them: Delete, Shift+Delete, Shift+Insert,
// Ctrl+A/C/V/X, Up, Down and Escape. A form view keeps its keys the same way.
class QKeyEvent;
class QWidget;

// TRUE when `focus` is an editable text field and the key is one it keeps.
bool KeyStaysWithField(const QWidget* focus, const QKeyEvent* key);
