#include "platform/gui/focuskeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

constexpr char kDialogProperty[] = "keepsDialogKeys";
constexpr char kKeyViewProperty[] = "takesViewKeys";
constexpr char kViewKeyProperty[] = "isViewKey";

bool IsMovingKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// A text control of any kind: TRUE when it exists, with `editable` set when
// the user may change its text.
bool AsText(const QWidget* w, bool& editable)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        editable = !e->isReadOnly();
    else if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        editable = !e->isReadOnly();
    else if (auto* e = qobject_cast<const QTextEdit*>(w))
        editable = !e->isReadOnly();
    else if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        editable = !e->isReadOnly();
    else if (auto* e = qobject_cast<const QComboBox*>(w)) {
        if (!e->isEditable())
            return false;
        editable = true;
    } else
        return false;
    return true;
}

// The keys of a text: moving and selecting, copying, and when it may be
// changed the editing keys and Escape (which never acts elsewhere while the
// user types).
bool TextUses(bool editable, int key, Qt::KeyboardModifiers mods)
{
    const bool plain = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    if (IsMovingKey(key) && (plain || shift || ctrl || mods == (Qt::ControlModifier | Qt::ShiftModifier)))
        return true;
    if (ctrl && (key == Qt::Key_A || key == Qt::Key_C))
        return true;
    if (!editable)
        return false;
    switch (key) {
    case Qt::Key_Delete:
        return plain || shift || ctrl;
    case Qt::Key_Insert:
        return shift;
    case Qt::Key_V:
    case Qt::Key_X:
        return ctrl;
    case Qt::Key_Escape:
        return plain;
    default:
        return false;
    }
}

bool ControlUses(const QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    const bool plain = mods == Qt::NoModifier;
    bool editable = false;
    if (AsText(w, editable) && TextUses(editable, key, mods))
        return true;
    if (qobject_cast<const QAbstractSlider*>(w))
        return plain && IsMovingKey(key);
    if (qobject_cast<const QAbstractSpinBox*>(w))
        return plain && (key == Qt::Key_PageUp || key == Qt::Key_PageDown);
    if (qobject_cast<const QComboBox*>(w))
        return (plain && IsMovingKey(key)) ||
               (mods == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down));
    if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
        if (IsMovingKey(key) && (plain || mods == Qt::ShiftModifier || mods == Qt::ControlModifier))
            return true;
        if (mods == Qt::ControlModifier && key == Qt::Key_C)
            return view->currentIndex().isValid();
        if (mods == Qt::ControlModifier && key == Qt::Key_A)
            return view->selectionMode() == QAbstractItemView::MultiSelection ||
                   view->selectionMode() == QAbstractItemView::ExtendedSelection ||
                   view->selectionMode() == QAbstractItemView::ContiguousSelection;
        return false;
    }
    return false;
}

// The key is a shortcut that `focus`'s window (or a window it belongs to)
// marks as one of its view keys.
bool IsViewKey(const QWidget* focus, int key, Qt::KeyboardModifiers mods)
{
    const QKeySequence typed(QKeyCombination(mods, static_cast<Qt::Key>(key)));
    for (const QWidget* w = focus; w; w = w->parentWidget())
        for (const QAction* a : w->actions())
            if (a->property(kViewKeyProperty).toBool() && a->shortcuts().contains(typed))
                return true;
    return false;
}

// The focus is inside a view whose keys act on it; the window itself
// holding it means that no control does, and so no view.
bool InsideKeyView(const QWidget* w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (w->property(kKeyViewProperty).toBool())
            return true;
    return false;
}

// A control the user could put the focus on with Tab now.
bool TakesTabFocus(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible();
}

// An arrow key typed on a button moves the focus to the control before or
// after it, as Shift+Tab or Tab would (buttons of a group move among
// themselves). TRUE when that would carry the focus into a view whose keys
// act on it: a click or Tab puts the focus there, an arrow never does, so
// the view's keys typed next cannot act where the user did not mean them.
bool ArrowWouldEnterKeyView(const QAbstractButton* b, const QKeyEvent* key)
{
    if (b->autoExclusive() || b->group() || InsideKeyView(b))
        return false;
    const QWidget* parent = b->parentWidget();
    const bool reverse = (parent ? parent : b)->layoutDirection() == Qt::RightToLeft;
    // Down, and Right where text runs left to right, go to the next one.
    bool next;
    switch (key->key()) {
    case Qt::Key_Up: next = false; break;
    case Qt::Key_Down: next = true; break;
    case Qt::Key_Left: next = reverse; break;
    case Qt::Key_Right: next = !reverse; break;
    default: return false;
    }
    const QWidget* window = b->window();
    for (const QWidget* w = next ? b->nextInFocusChain() : b->previousInFocusChain(); w && w != b;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window))
            return InsideKeyView(w);
    return false;
}

bool InsideDialog(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QDialog*>(w) || w->property(kDialogProperty).toBool())
            return true;
        if (w->isWindow())
            return false;
    }
    return false;
}

class CFocusKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        // The override goes to the control with the focus first; accepting
        // it hands the key to the control as a key press. Not accepted, it
        // goes on up the control's parents, where the control with the focus
        // is still the one that decides.
        // A button at the edge of its controls keeps the focus rather than
        // hand it to the desk by an arrow key.
        if (e->type() == QEvent::KeyPress && obj == QApplication::focusWidget()) {
            if (auto* b = qobject_cast<const QAbstractButton*>(obj);
                b && ArrowWouldEnterKeyView(b, static_cast<QKeyEvent*>(e))) {
                e->accept();
                return true;
            }
        }
        if (e->type() == QEvent::ShortcutOverride && obj->isWidgetType()) {
            const QWidget* w = static_cast<QWidget*>(obj);
            const QWidget* focus = QApplication::focusWidget();
            if (!focus || !w->isAncestorOf(focus))
                focus = w;
            if (KeyStaysWithFocus(focus, static_cast<QKeyEvent*>(e))) {
                e->accept();
                return true;
            }
        }
        return QObject::eventFilter(obj, e);
    }
};

} // namespace

bool KeyStaysWithFocus(const QWidget* focus, const QKeyEvent* key)
{
    if (!focus || !key)
        return false;
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int k = key->key();
    if (ControlUses(focus, k, mods))
        return true;
    // A view's keys act on the view only while it has the focus.
    if (IsViewKey(focus, k, mods) && !InsideKeyView(focus))
        return true;
    // A dialog's own keys: Escape cancels it, Enter is its OK.
    if (mods == Qt::NoModifier && (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter))
        return InsideDialog(focus);
    return false;
}

void MarkAsDialog(QWidget* w)
{
    if (w)
        w->setProperty(kDialogProperty, true);
}

void MarkAsKeyView(QWidget* w)
{
    if (w)
        w->setProperty(kKeyViewProperty, true);
}

void MarkAsViewKey(QAction* a)
{
    if (a)
        a->setProperty(kViewKeyProperty, true);
}

void HandFocusOn(QWidget* going, QWidget* keeper)
{
    QWidget* focus = QApplication::focusWidget();
    if (!going || !focus || (focus != going && !going->isAncestorOf(focus)))
        return;
    if (keeper && (keeper == going || going->isAncestorOf(keeper)))
        keeper = nullptr;
    if (!keeper) {
        focus->clearFocus();
        return;
    }
    // The Tab order goes round the window once.
    for (QWidget* w = focus->nextInFocusChain(); w && w != focus; w = w->nextInFocusChain())
        if (keeper->isAncestorOf(w) && w != going && !going->isAncestorOf(w) && TakesTabFocus(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    keeper->setFocus(Qt::OtherFocusReason);
}

void InstallFocusKeys()
{
    static QPointer<QObject> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || filter)
        return;
    filter = new CFocusKeyFilter(app);
    app->installEventFilter(filter);
}
