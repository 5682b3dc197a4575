/*
 * Decides whether a key pressed in the main window belongs to the focused text field or to an
 * accelerator. IsEditableField accepts only the four Qt text and spin-box kinds, and only when
 * they are not read-only. KeyStaysWithField then checks the key and its modifiers against a fixed
 * list.
 */
#include "mainwnd/fieldkeys.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

static bool IsEditableField(const QWidget* w)
{
    if (!w)
        return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    return false;
}

bool KeyStaysWithField(const QWidget* focus, const QKeyEvent* key)
{
    if (!key || !IsEditableField(focus))
        return false;
    // Only Shift, Ctrl, Alt and Meta are compared. Other bits such as the keypad flag are dropped,
    // so keypad Delete still counts as unmodified Delete.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key->key()) {
    case Qt::Key_Delete:
        return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    case Qt::Key_Insert:
        return mods == Qt::ShiftModifier;
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        return mods == Qt::ControlModifier;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
        return mods == Qt::NoModifier;
    default:
        return false;
    }
}
