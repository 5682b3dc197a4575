/*
 * Builds one framed panel for one argument. The header holds three checkable toggles, two labels
 * and a comment line, all placed in dialog units. Below it sits a value editor chosen by the
 * button's current cast. UpdateData copies the header between its controls and the button; the
 * toggle handlers save first, then either ask the enclosing CSliderDesk for a full rebuild or
 * apply the lock to the editor. Layout places the panel at a given y and returns its height so
 * panels can be stacked. Discard cuts the panel off from its button before it is deleted.
 */
#include "args/sliderpanel.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include "args/argeditor.h"
#include "args/floatslider.h"
#include "args/rgbslider.h"
#include "args/sliderdesk.h"
#include "args/stringslider.h"
#include "args/xyzslider.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/edittext.h"
#include "platform/gui/focuskeys.h"
#include "platform/gui/framework.h"

namespace {

// Each '#' becomes a black pixel and any other character stays light grey. A row shorter than
// `size`, or fewer rows than `size`, leaves the rest grey, and a row stops at its terminating NUL.
QPixmap Glyph(int size, const std::vector<const char*>& rows)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    for (int y = 0; y < size && y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < size && rows[y][x]; ++x)
            if (rows[y][x] == '#')
                img.setPixel(x, y, qRgb(0, 0, 0));
    return QPixmap::fromImage(img);
}

} // namespace

QPixmap CSliderPanel::StowGlyph()
{
    return Glyph(14, {"..............", "..............", "..............", "...########...", "...#......#...",
                      "...#......#...", "...#......#...", "...#......#...", "...#......#...", "...#......#...",
                      "...########...", "..............", "..............", ".............."});
}

QPixmap CSliderPanel::PinGlyph()
{
    return Glyph(8, {"..####..", "..#..#..", "..#..#..", ".######.", "...##...", "...##...", "...#....", "...#...."});
}

QPixmap CSliderPanel::LockGlyph()
{
    return Glyph(8, {"..####..", ".#....#.", ".#....#.", "########", "########", "###..###", "########", "########"});
}

// The panel starts hidden and only as tall as its header; Layout sizes it for the editor and shows
// it.
CSliderPanel::CSliderPanel(QWidget* desk, COpButton* button) : QFrame(desk), m_button(button)
{
    setObjectName("SliderPanel");
    // Enter saves and Escape does nothing, wherever in the panel they are typed.
    MarkAsDialog(this);
    setFont(DlgTemplateFont());
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    hide();

    // Every child rect is shifted by the frame width so the raised border is never covered.
    m_border = frameWidth();
    // 92 x 27 dialog units give the client width, shared by header and editor, and the header
    // height in pixels.
    const QSize header = DlgSizeToPixels(QSize(92, 27));
    m_clientWidth = header.width();
    m_headerHeight = header.height();
    resize(m_clientWidth + 2 * m_border, m_headerHeight + 2 * m_border);

    auto place = [this](QWidget* w, int x, int y, int wd, int ht) {
        w->setGeometry(DlgRectToPixels(x, y, wd, ht).translated(m_border, m_border));
    };
    // TabFocus only: Tab reaches a toggle, but a click leaves the focus where it was.
    auto toggle = [this, &place](const char* text, int x, int w) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(text));
        b->setAccessibleName(QString::fromLatin1(text));
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::TabFocus);
        place(b, x, 1, w, 11);
        return b;
    };
    // The toggles stand side by side at x 2, 15 and 28, each 12 units wide on the top row.
    m_stowButton = toggle("Stow", 2, 12);
    m_pinButton = toggle("Pin", 15, 12);
    m_lockButton = toggle("Lock", 28, 12);
    auto label = [this, &place](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setLineWidth(1);
        place(l, x, y, 48, 11);
        return l;
    };
    m_boxLabel = label("Box", 42, 1);
    m_buttonLabel = label("Button", 42, 14);
    m_commentEdit = new QLineEdit(this);
    place(m_commentEdit, 2, 14, 38, 12);

    // textEdited fires only for user typing, not for setText, so loading the header never saves it
    // back. Each keystroke saves the whole header, toggles included.
    connect(m_commentEdit, &QLineEdit::textEdited, this, [this] { UpdateData(true); });
    // clicked comes after the check state has flipped, so the handler's save reads the new state.
    connect(m_stowButton, &QToolButton::clicked, this, [this] { OnStow(); });
    connect(m_pinButton, &QToolButton::clicked, this, [this] { OnPin(); });
    connect(m_lockButton, &QToolButton::clicked, this, [this] { OnLock(); });
    OnInitDialog();
}

void CSliderPanel::OnInitDialog()
{
    auto setGlyph = [](QToolButton* b, const QPixmap& glyph) {
        b->setIcon(QIcon(glyph));
        b->setIconSize(glyph.size());
    };
    setGlyph(m_stowButton, StowGlyph());
    setGlyph(m_pinButton, PinGlyph());
    setGlyph(m_lockButton, LockGlyph());
    // The box label is filled only when the button has a box; otherwise it keeps its placeholder
    // text.
    if (m_button && m_button->m_box)
        m_boxLabel->setText(Qs(m_button->m_box->GetTitleWid()));
    if (m_button)
        m_buttonLabel->setText(Qs(m_button->GetDisplayName()));
    UpdateData(false);
}

bool CSliderPanel::IsUsable() const
{
    // A discarded panel, or one whose button is no longer live, never reads or writes the button.
    return !m_discarded && COpButton::IsLive(m_button);
}

CSliderDesk* CSliderPanel::Desk() const
{
    // The panel's parent is the desk's content widget, not the desk itself, so the ancestors are
    // searched.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* d = qobject_cast<CSliderDesk*>(w))
            return d;
    return nullptr;
}

bool CSliderPanel::UpdateData(bool save)
{
    if (!IsUsable())
        return false;
    if (save) {
        m_button->m_comments = Ss(m_commentEdit->text());
        m_button->m_lock = m_lockButton->isChecked() ? 1 : 0;
        m_button->m_pin = m_pinButton->isChecked() ? 1 : 0;
        m_button->m_stow = m_stowButton->isChecked() ? 1 : 0;
        // The save also refreshes the Argument Editor so it shows the same comment and toggles.
        CValueEditor::MarkModified();
        if (g_argumentEditor)
            g_argumentEditor->RefreshArgument(m_button);
    } else {
        SetEditControlText(m_commentEdit, Qs(m_button->m_comments));
        m_lockButton->setChecked(m_button->m_lock != 0);
        m_pinButton->setChecked(m_button->m_pin != 0);
        m_stowButton->setChecked(m_button->m_stow != 0);
    }
    return true;
}

int CSliderPanel::Layout(int y)
{
    // The old editor is kept so that it can be hidden, and its focus handed off, when the cast has
    // changed.
    CValueEditor* previous = m_editor;
    // Each kind's editor is made the first time it is needed and kept.
    auto use = [this]<class E>(E*& editor) {
        if (!editor)
            editor = new E(this, m_button);
        m_editor = editor;
    };
    // The first matching test wins: float cast, xyz cast, RGB, RGBA, string, and anything else
    // goes to the generic editor.
    if (m_button->IsCurrentCastFloat()) {
        use(m_floatEditor);
    } else if (m_button->IsCurrentCastXyz()) {
        use(m_xyzEditor);
    } else if (m_button->IsRgb()) {
        use(m_rgbEditor);
    } else if (m_button->IsRgba()) {
        use(m_rgbaEditor);
    } else if (m_button->IsString()) {
        use(m_stringEditor);
    } else {
        use(m_genericEditor);
        m_genericEditor->Rebind();
    }
    // A locked argument's editor is disabled whenever it becomes current.
    ApplyLock();

    m_editorHeight = m_editor->height();
    const int width = m_clientWidth + 2 * m_border;
    int height = m_headerHeight + 2 * m_border;
    // A control that goes while it has the focus hands it to the header.
    if (previous && previous != m_editor)
        HandFocusOn(previous, this);
    // A stowed panel is only the header: the focus leaves the editor before it hides.
    if (m_button->m_stow) {
        HandFocusOn(m_editor, this);
        setGeometry(0, y, width, height);
        if (previous)
            previous->hide();
        m_editor->hide();
    } else {
        // Unstowed height is header + editor + 2 * border, e.g. 40 + 60 + 4 = 104 pixels.
        height += m_editorHeight;
        setGeometry(0, y, width, height);
        m_editor->setGeometry(m_border, m_border + m_headerHeight, m_clientWidth, m_editorHeight);
        if (previous && previous != m_editor)
            previous->hide();
        m_editor->show();
    }
    m_buttonLabel->setText(Qs(m_button->GetDisplayName()));
    show();
    return height;
}

// Returns false when unusable or unchanged, so callers mark the document modified only on a real
// change.
bool CSliderPanel::SetFlag(int COpButton::*flag, int value)
{
    if (!IsUsable() || m_button->*flag == value)
        return false;
    m_button->*flag = value;
    UpdateData(false);
    return true;
}

void CSliderPanel::SetStow(int stow)
{
    if (SetFlag(&COpButton::m_stow, stow))
        CValueEditor::MarkModified();
}

void CSliderPanel::SetPin(int pin)
{
    if (SetFlag(&COpButton::m_pin, pin))
        CValueEditor::MarkModified();
}

void CSliderPanel::SetLock(int lock)
{
    if (!SetFlag(&COpButton::m_lock, lock))
        return;
    // OnLock saves the header again, which also marks modified, and enables or disables the
    // editor.
    OnLock();
    CValueEditor::MarkModified();
}

void CSliderPanel::OnStow()
{
    if (!UpdateData(true))
        return;
    // A rebuild is needed because stowing changes this panel's height and moves every panel below
    // it.
    if (CSliderDesk* d = Desk())
        d->Refresh();
}

void CSliderPanel::OnPin()
{
    if (!UpdateData(true))
        return;
    // Only unpinning can remove a panel, when its box is not selected; pinning never does, so it
    // needs no rebuild.
    if (!m_button->m_pin)
        if (CSliderDesk* d = Desk())
            d->Refresh();
}

void CSliderPanel::OnLock()
{
    if (!UpdateData(true))
        return;
    ApplyLock();
    update();
}

void CSliderPanel::ApplyLock()
{
    // The header stays usable; only the editor follows the lock.
    if (!m_editor)
        return;
    // Moved first: Qt drops the focus of a control whose parent is disabled.
    if (m_button->m_lock)
        HandFocusOn(m_editor, this);
    // The editor is enabled only when the lock is 0.
    m_editor->setEnabled(m_button->m_lock == 0);
}

void CSliderPanel::OnOK()
{
    if (!UpdateData(true))
        return;
    if (m_editor)
        m_editor->UpdateData(true);
}

// A second call returns at once, so editors are discarded and deletion is scheduled only once.
void CSliderPanel::Discard()
{
    if (m_discarded)
        return;
    m_discarded = true;
    // findChildren searches recursively, so every editor made for any cast is discarded, not just
    // the current one.
    for (CValueEditor* e : findChildren<CValueEditor*>())
        e->Discard();
    // The focus stays in the slider desk: with the next panel, or the desk.
    HandFocusOn(this, Desk());
    hide();
    deleteLater();
}

std::vector<QWidget*> CSliderPanel::TabControls() const
{
    // Every control is made in the order it stands, the editors after the
    // header.
    std::vector<QWidget*> out;
    // Only widgets that Tab can reach are kept; one with a focus proxy is skipped, and its proxy
    // is collected in its place.
    for (QWidget* w : findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            out.push_back(w);
    return out;
}

void CSliderPanel::keyPressEvent(QKeyEvent* e)
{
    // Return saves; Escape does nothing. Neither ends the panel.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    if (e->key() == Qt::Key_Escape)
        return;
    QFrame::keyPressEvent(e);
}

// Entering the panel updates the status box with the help of the argument under the cursor.
void CSliderPanel::enterEvent(QEnterEvent* e)
{
    QFrame::enterEvent(e);
    if (CSliderDesk* d = Desk())
        d->OnSetCursor(QCursor::pos());
}
