/*
 * Implements what every value editor shares. Factory methods place labels, boxes, check boxes,
 * buttons and trackbars at dialog-unit rectangles. UpdateData runs the load and save cycle that
 * subclasses fill in through DoDataExchange, guarded by IsUsable. While loading, m_loading is
 * raised so that any save requested while the controls are being filled is refused. Number boxes
 * report focus loss through the event filter to OnEditKillFocus, and trackbar notifications go to
 * OnHScroll, where subclasses use StoreFromTrackbar and ShowOnTrackbar with the range bound by
 * BindNumberRange.
 */
#include "args/valueeditor.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include "app/brapp.h"
#include "args/sliderrules.h"
#include "document/doc.h"
#include "opmodel/button.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/msgbox.h"

namespace {

// A trackbar that leaves the mouse wheel to the slider desk, which scrolls
// one line per wheel event.
class CTrackbar : public QSlider {
public:
    explicit CTrackbar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    // Ignoring the event lets Qt pass it on to the parent widgets, so the wheel scrolls the desk
    // instead of moving the thumb.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

} // namespace

CValueEditor::CValueEditor(QWidget* panel, COpButton* button, int duWidth, int duHeight)
    : QWidget(panel), m_button(button)
{
    setFont(DlgTemplateFont());
    const QSize size = DlgSizeToPixels(QSize(duWidth, duHeight));
    resize(size);
}

bool CValueEditor::IsUsable() const
{
    // After Discard, or once the button is no longer live, every exchange and handler that checks
    // this leaves the cast untouched.
    return !m_discarded && COpButton::IsLive(m_button);
}

bool CValueEditor::UpdateData(bool save)
{
    if (!IsUsable())
        return false;
    if (save) {
        // A save requested during a load is refused, so a signal raised while the controls are
        // being filled cannot write half-loaded values into the cast.
        if (m_loading)
            return false;
        return DoDataExchange(true);
    }
    // The flag stays set for the whole load; the save path and StoreFromTrackbar both read it.
    m_loading = true;
    const bool ok = DoDataExchange(false);
    m_loading = false;
    return ok;
}

void CValueEditor::MarkModified()
{
    if (CBrDoc* doc = GetActiveDoc())
        doc->SetModifiedFlag(true);
}

bool CValueEditor::ReadFloat(QLineEdit* edit, float& v)
{
    double d = 0;
    // There are three outcomes: a full number is stored, a partial text fails quietly, and
    // anything else fails with a deferred warning.
    switch (sliders::ReadNumber(Ss(edit->text()), d)) {
    case sliders::NUMBER_OK: v = static_cast<float>(d); return true;
    case sliders::NUMBER_PARTIAL: return false;
    default: ReportNotANumber(); return false;
    }
}

void CValueEditor::ShowNumber(QLineEdit* edit, float v)
{
    const QString text = Qs(sliders::FormatNumber(v));
    // Setting only a changed text leaves the caret and selection alone when a box the user is
    // typing in reloads its own value.
    if (edit->text() != text)
        edit->setText(text);
}

void CValueEditor::ReportNotANumber()
{
    WarnLater(sliders::kNotANumber);
}

void CValueEditor::WarnLater(const std::string& text)
{
    // A zero-delay single shot runs after the current handler returns; the text is captured by
    // value because the caller's string may be gone by then.
    QTimer::singleShot(0, [text] { BrMessageBox(text, CDocument::kCaption, MB_ICONWARNING); });
}

QLabel* CValueEditor::AddLabel(const char* text, int x, int y, int w, int h)
{
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setGeometry(DlgRectToPixels(x, y, w, h));
    return l;
}

QLineEdit* CValueEditor::AddEdit(int x, int y, int w, int h)
{
    auto* e = new QLineEdit(this);
    e->setGeometry(DlgRectToPixels(x, y, w, h));
    return e;
}

QLineEdit* CValueEditor::AddNumberEdit(int x, int y, int w, int h)
{
    QLineEdit* e = AddEdit(x, y, w, h);
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this, e] {
        // Each keystroke saves the whole editor, except when the text is only the start of a
        // number; that text stays unsaved until more is typed.
        if (!sliders::IsTypingStart(Ss(e->text())))
            UpdateData(true);
    });
    return e;
}

void CValueEditor::KeepInRange(std::initializer_list<float*> values, float min, float max)
{
    // The bounds may come in either order: min 5 and max 1 give lo 1 and hi 5, so a value of 7
    // becomes 5 and a value of 0 becomes 1.
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    for (float* v : values) {
        if (*v < lo) {
            *v = lo;
            // The document is marked only when a value actually moved, once for each value
            // clamped.
            MarkModified();
        }
        if (*v > hi) {
            *v = hi;
            MarkModified();
        }
    }
    // The load runs even when nothing was clamped, so the boxes show the stored values in their
    // formatted form.
    UpdateData(false);
}

bool CValueEditor::eventFilter(QObject* obj, QEvent* e)
{
    // Only the number boxes report here.
    if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
        OnEditKillFocus();
    // Focus lost to a popup is skipped, and the event is never consumed, so the box still handles
    // it itself.
    return QWidget::eventFilter(obj, e);
}

QSlider* CValueEditor::AddTrackbar(int x, int y, int w, int h)
{
    auto* s = new CTrackbar(this);
    s->setGeometry(DlgRectToPixels(x, y, w, h));
    // Positions run 0..100 and a page step moves 20 of them; sliders::TrackbarPosition maps values
    // into this span.
    s->setRange(0, 100);
    s->setPageStep(20);
    s->setSingleStep(1);
    s->setTickPosition(QSlider::NoTicks);
    connect(s, &QSlider::actionTriggered, this, [this, s](int action) { OnHScroll(s, action); });
    // The release is forwarded as a SliderMove so that the final position of a drag is stored as
    // well.
    connect(s, &QSlider::sliderReleased, this, [this, s] { OnHScroll(s, QAbstractSlider::SliderMove); });
    return s;
}

QCheckBox* CValueEditor::AddCheck(const char* text, int x, int y, int w, int h)
{
    auto* c = new QCheckBox(QString::fromLatin1(text), this);
    c->setGeometry(DlgRectToPixels(x, y, w, h));
    // The text stands left of the box.
    c->setLayoutDirection(Qt::RightToLeft);
    return c;
}

QPushButton* CValueEditor::AddButton(const char* text, int x, int y, int w, int h)
{
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setGeometry(DlgRectToPixels(x, y, w, h));
    // This keeps the buttons from becoming the default button when they take focus.
    b->setAutoDefault(false);
    return b;
}

bool CValueEditor::GetNumberRange(NumberRange& range) const
{
    // BindNumberRange sets all three pointers together, so checking min alone tells whether a
    // range is bound.
    if (!m_range.min)
        return false;
    // The range is read afresh from the cast on each call, so edits to Min, Max or Int take effect
    // at once.
    range = {*m_range.min, *m_range.max, *m_range.isInt != 0};
    return true;
}

void CValueEditor::ShowOnTrackbar(QSlider* trackbar, float value)
{
    NumberRange r;
    if (GetNumberRange(r))
        trackbar->setValue(sliders::TrackbarPosition(value, r.min, r.max, r.isInt));
}

void CValueEditor::StoreFromTrackbar(QSlider* trackbar, int action, float& value)
{
    NumberRange r;
    // During a load, positions set by ShowOnTrackbar must not be stored back into the value.
    if (!IsUsable() || m_loading || !GetNumberRange(r))
        return;
    // Single and page steps map alike to up or down; any other action, including the release's
    // SliderMove, counts as a drag.
    sliders::TrackbarMove move = sliders::TRACK_DRAG;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: move = sliders::TRACK_UP; break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub: move = sliders::TRACK_DOWN; break;
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum: move = sliders::TRACK_TO_END; break;
    default: break;
    }
    float v = 0;
    if (!sliders::TrackbarStore(trackbar->sliderPosition(), move, value, r.min, r.max, r.isInt, v)) {
        // Nothing changes: the thumb shows the value again.
        ShowOnTrackbar(trackbar, value);
        return;
    }
    value = v;
    MarkModified();
    UpdateData(false);
    // The value is kept as its box shows it.
    UpdateData(true);
}
