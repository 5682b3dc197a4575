#include "args/argeditor.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <unordered_map>
#include <unordered_set>

#include "app/brapp.h"
#include "args/argscroll.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/edittext.h"
#include "platform/gui/framework.h"

CArgumentEditor* g_argumentEditor = nullptr;

// ---------------------------------------------------------------------------
// CArgumentRow

CArgumentRow::CArgumentRow(CArgumentEditor* editor, COpButton* button)
    : QWidget(editor->RowArea()), m_button(button), m_editor(editor)
{
    setObjectName("ArgumentRow");
    setFont(DlgTemplateFont());
    hide();
    resize(sizeHint());

    // The check box carries its text on the left: laid out right to left.
    m_argCheck = new QCheckBox(this);
    m_argCheck->setObjectName("ArgFlag");
    m_argCheck->setLayoutDirection(Qt::RightToLeft);
    m_argCheck->setGeometry(DlgRectToPixels(1, 0, 86, 12));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("ArgName");
    m_nameEdit->setGeometry(DlgRectToPixels(89, 0, 105, 12));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName("ArgComment");
    m_commentEdit->setGeometry(DlgRectToPixels(195, 0, 198, 12));

    for (QWidget* w : {static_cast<QWidget*>(m_argCheck), static_cast<QWidget*>(m_nameEdit),
                       static_cast<QWidget*>(m_commentEdit)})
        w->installEventFilter(this);

    // Only what the user does saves: loads run with signals blocked.
    connect(m_argCheck, &QCheckBox::clicked, this, [this] { OnControlChange(); });
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this] { OnControlChange(); });
    connect(m_commentEdit, &QLineEdit::textEdited, this, [this] { OnControlChange(); });
    OnInitDialog();
}

QSize CArgumentRow::sizeHint() const
{
    return DlgSizeToPixels(393, 12);
}

void CArgumentRow::OnInitDialog()
{
    DoDataExchange(false);
    FitToParent();
    m_argCheck->setEnabled(m_button && m_button->m_disableArgFlag == 0);
}

void CArgumentRow::DoDataExchange(bool save)
{
    if (!m_button || !COpButton::IsLive(m_button))
        return;
    if (save) {
        m_button->m_argFlag = m_argCheck->isChecked() ? 1 : 0;
        m_button->m_argName = Ss(m_nameEdit->text());
        m_button->m_comments = Ss(m_commentEdit->text());
    } else {
        const QSignalBlocker b1(m_argCheck), b2(m_nameEdit), b3(m_commentEdit);
        m_argCheck->setChecked(m_button->m_argFlag != 0);
        SetEditControlText(m_nameEdit, Qs(m_button->m_argName));
        SetEditControlText(m_commentEdit, Qs(m_button->m_comments));
        m_argCheck->setEnabled(m_button->m_disableArgFlag == 0);
    }
    const bool on = m_button->m_argFlag != 0;
    m_nameEdit->setEnabled(on);
    m_commentEdit->setEnabled(on);
    if (save) {
        if (CBrDoc* doc = GetActiveDoc()) {
            doc->SetModifiedFlag(true);
            doc->UpdateAllViews(nullptr, HINT_ARGUMENT, m_button);
        }
    }
}

void CArgumentRow::FitToParent()
{
    const int width = m_editor->RowArea()->width();
    resize(width, height());
    const int comment = width - m_commentEdit->x();
    if (comment > 0)
        m_commentEdit->resize(comment, m_commentEdit->height());
}

bool CArgumentRow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape)) {
            // Enter and Escape typed in a row close the editor.
            e->accept();
            m_editor->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CArgumentRow::SetCaption(const QString& text)
{
    if (m_argCheck->text() != text)
        m_argCheck->setText(text);
}

void CArgumentRow::Discard()
{
    m_button = nullptr;
    hide();
    deleteLater();
}

// ---------------------------------------------------------------------------
// CArgumentEditor

CArgumentEditor::CArgumentEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName("ArgumentEditor");
    setWindowTitle("Argument Editor [F5]");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setSizeGripEnabled(false);

    m_rowArea = new QWidget(this);
    m_rowArea->setObjectName("ArgumentRows");
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName("ArgumentScrollBar");
    m_scrollBar->installEventFilter(this);
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) { OnBarAction(action); });

    resize(DlgSizeToPixels(397, 116));
    OnSize();
    OnInitDialog();
    UpdateScrollInfo();
}

void CArgumentEditor::OnInitDialog()
{
    // One row's height, measured on a row that shows no button.
    CArgumentRow probe(this, nullptr);
    m_rowHeight = std::max(1, probe.sizeHint().height());
}

int CArgumentEditor::ClientHeight() const
{
    // The row area spans the whole height; a hidden window gets its resize
    // event only when shown, so the window's own height is the one to read.
    return height();
}

CArgumentRow* CArgumentEditor::FindRow(COpButton* button) const
{
    auto it = m_rowIndex.find(button);
    return it == m_rowIndex.end() ? nullptr : it->second;
}

void CArgumentEditor::DropRow(CArgumentRow* row)
{
    auto it = m_rowIndex.find(row->m_button);
    if (it != m_rowIndex.end() && it->second == row)
        m_rowIndex.erase(it);
    row->Discard();
}

void CArgumentEditor::RebuildRows(const std::vector<COpBox*>& boxes)
{
    // Every free input of every box, in order.
    std::vector<COpButton*> buttons;
    std::unordered_set<COpButton*> listed;
    for (COpBox* box : boxes) {
        if (!box)
            continue;
        for (COpButton* b : box->m_inputs)
            if (b && b->m_connections.empty() && listed.insert(b).second)
                buttons.push_back(b);
    }
    m_listed = std::move(buttons);
    if (isVisible()) {
        BuildRows();
        return;
    }
    // Hidden: no row is made until the window shows. Rows already made stay
    // for the inputs still listed; the others go now.
    m_rowsPending = true;
    std::vector<CArgumentRow*> kept;
    std::unordered_map<COpButton*, CArgumentRow*> index;
    for (CArgumentRow* row : m_rows) {
        if (COpButton::IsLive(row->m_button) && listed.count(row->m_button)) {
            kept.push_back(row);
            index.emplace(row->m_button, row);
        } else {
            DropRow(row);
        }
    }
    m_rows.swap(kept);
    m_rowIndex.swap(index);
    LayoutRows();
    UpdateScrollInfo();
}

void CArgumentEditor::BuildRows()
{
    m_rowsPending = false;
    // 1. Rows of deleted buttons go before anything reads them.
    std::vector<CArgumentRow*> alive;
    alive.reserve(m_rows.size());
    for (CArgumentRow* row : m_rows) {
        if (COpButton::IsLive(row->m_button))
            alive.push_back(row);
        else
            DropRow(row);
    }
    m_rows.swap(alive);

    // 2. The listed inputs, in order; rows are reused by button. A listed
    // button deleted while the window was hidden has no row.
    std::vector<CArgumentRow*> rows;
    std::unordered_map<COpButton*, CArgumentRow*> index;
    rows.reserve(m_listed.size());
    index.reserve(m_listed.size());
    for (COpButton* b : m_listed) {
        if (!COpButton::IsLive(b) || !b->m_connections.empty() || index.count(b))
            continue;
        CArgumentRow* row = FindRow(b);
        if (row)
            // A new document's button may sit at a deleted one's address:
            // a kept row shows what its button holds now.
            row->DoDataExchange(false);
        else
            row = new CArgumentRow(this, b);
        rows.push_back(row);
        index.emplace(b, row);
    }

    // 3. Old rows no longer listed.
    for (CArgumentRow* row : m_rows) {
        auto it = index.find(row->m_button);
        if (it == index.end() || it->second != row)
            row->Discard();
    }

    // 4.
    m_rows.swap(rows);
    m_rowIndex.swap(index);

    // 5.
    LayoutRows();
    UpdateScrollInfo();
}

void CArgumentEditor::showEvent(QShowEvent* e)
{
    // The rows a hidden window left unmade are made before it is drawn.
    if (m_rowsPending)
        BuildRows();
    QDialog::showEvent(e);
}

void CArgumentEditor::RefreshArgument(COpButton* button)
{
    if (!button || !COpButton::IsLive(button))
        return;
    if (CArgumentRow* row = FindRow(button))
        row->DoDataExchange(false);
}

void CArgumentEditor::SetScrollPosition(int position)
{
    m_scrollPos = position;
    LayoutRows();
    UpdateScrollInfo();
}

void CArgumentEditor::LayoutRows()
{
    m_contentHeight = argscroll::ContentHeight(static_cast<int>(m_rows.size()), m_rowHeight);
    m_scrollPos = argscroll::ClampPosition(m_scrollPos, m_contentHeight, ClientHeight());
    int y = -m_scrollPos;
    for (CArgumentRow* row : m_rows) {
        row->move(0, y);
        if (row->m_button)
            row->SetCaption(Qs(row->m_button->GetVarName()));
        row->show();
        y += m_rowHeight;
    }
}

void CArgumentEditor::UpdateScrollInfo()
{
    const argscroll::BarInfo bar =
        argscroll::Bar(static_cast<int>(m_rows.size()), m_rowHeight, ClientHeight(), m_scrollPos);
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(bar.minimum, bar.maximum);
    m_scrollBar->setPageStep(std::max(1, bar.page));
    m_scrollBar->setSingleStep(std::max(1, bar.line));
    m_scrollBar->setValue(bar.position);
    // Always shown; disabled while nothing can be scrolled.
    m_scrollBar->setEnabled(bar.enabled);
    m_scrollBar->show();
}

void CArgumentEditor::OnVScroll(int request, int thumb)
{
    const int pos = argscroll::Scroll(static_cast<argscroll::Request>(request), thumb,
                                      static_cast<int>(m_rows.size()), m_rowHeight, ClientHeight(), m_scrollPos);
    const QSignalBlocker block(m_scrollBar);
    if (pos < 0) {
        m_scrollBar->setValue(m_scrollPos);
        return;
    }
    const int old = m_scrollPos;
    m_scrollPos = pos;
    // Inside a bar action this also replaces the position the action chose.
    m_scrollBar->setValue(pos);
    const int dy = old - pos;
    if (dy != 0)
        for (CArgumentRow* row : m_rows)
            row->move(row->x(), row->y() + dy);
}

void CArgumentEditor::OnBarAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: OnVScroll(argscroll::LINE_UP, 0); break;
    case QAbstractSlider::SliderSingleStepAdd: OnVScroll(argscroll::LINE_DOWN, 0); break;
    case QAbstractSlider::SliderPageStepSub: OnVScroll(argscroll::PAGE_UP, 0); break;
    case QAbstractSlider::SliderPageStepAdd: OnVScroll(argscroll::PAGE_DOWN, 0); break;
    case QAbstractSlider::SliderToMinimum: OnVScroll(argscroll::TOP, 0); break;
    case QAbstractSlider::SliderToMaximum: OnVScroll(argscroll::BOTTOM, 0); break;
    case QAbstractSlider::SliderMove: OnVScroll(argscroll::THUMB_TRACK, m_scrollBar->sliderPosition()); break;
    default: break;
    }
}

void CArgumentEditor::OnSize()
{
    const int bar = m_scrollBar->sizeHint().width();
    const int w = std::max(0, width() - bar);
    m_rowArea->setGeometry(0, 0, w, height());
    m_scrollBar->setGeometry(w, 0, bar, height());
    for (CArgumentRow* row : m_rows)
        row->FitToParent();
    // A taller window may show the last row above the bottom: lay out again
    // so the position stays within the bar's range.
    LayoutRows();
    UpdateScrollInfo();
}

void CArgumentEditor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    OnSize();
}

void CArgumentEditor::wheelEvent(QWheelEvent* e)
{
    const int step = m_wheel.Step(e->angleDelta().y());
    if (e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    if (step > 0)
        OnVScroll(argscroll::LINE_UP, 0);
    else if (step < 0)
        OnVScroll(argscroll::LINE_DOWN, 0);
    e->accept();
}

void CArgumentEditor::keyPressEvent(QKeyEvent* e)
{
    // Enter and Escape typed in a row only hide the window.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
            hide();
            e->accept();
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(e);
}

bool CArgumentEditor::eventFilter(QObject* watched, QEvent* e)
{
    // The bar's own wheel handling would move by several lines: one line per
    // event here too.
    if (watched == m_scrollBar && e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
