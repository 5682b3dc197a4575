/*
 * Edits a float in min..max as a line edit with up and down arrow buttons, on a grid of m_steps
 * equal steps. Create places the widget and resets it to min. The arrows and the Up/Down keys go
 * through Step, which moves the grid position and recomputes the value from it. Typed text is read
 * with the slider rules' number reader and range-checked, then the position is derived from it.
 * Step and typing report the new value through m_callback; SetValue only shows it.
 */
#include "args/spinedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

#include "args/sliderrules.h"
#include "args/valueeditor.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

CSpinEdit::CSpinEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName("SpinEdit");
    setFont(DlgTemplateFont());
    m_edit = new QLineEdit(this);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // The arrows never take focus, so typing continues in the line edit; auto-repeat keeps
        // stepping while an arrow is held.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnTextChanged(); });
    m_edit->installEventFilter(this);
}

// Reparents only when a different parent is given. A step count of 0 or less becomes 1 so
// PositionOf and Step never divide by zero.
bool CSpinEdit::Create(QWidget* parent, const QRect& place, float min, float max, int steps)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    m_placement = place;
    m_min = min;
    m_max = max;
    m_steps = steps > 0 ? steps : 1;
    m_value = min;
    m_position = 0;
    setGeometry(place);
    // Arrow width is at least 12, else 3/4 of the height: height 20 gives 15. The edit takes the
    // rest minus a one-pixel gap.
    const int arrowW = std::max(12, place.height() * 3 / 4);
    m_edit->setGeometry(0, 0, place.width() - arrowW - 1, place.height());
    const int half = place.height() / 2;
    m_up->setGeometry(place.width() - arrowW, 0, arrowW, half);
    // The down arrow gets the remainder, so an odd height 21 splits 10 up and 11 down.
    m_down->setGeometry(place.width() - arrowW, half, arrowW, place.height() - half);
    ShowValue();
    show();
    return true;
}

int CSpinEdit::PositionOf(float v) const
{
    if (m_max == m_min)
        return 0;
    // Example: min 0, max 10, 20 steps, v 2.6 gives 5.2, truncated to position 5. NaN gives 0, and
    // the result is clamped to 0..steps.
    double p = (static_cast<double>(v) - m_min) * m_steps / (static_cast<double>(m_max) - m_min);
    if (std::isnan(p))
        return 0;
    p = std::clamp(p, 0.0, static_cast<double>(m_steps));
    return static_cast<int>(p);
}

void CSpinEdit::SetValue(float v)
{
    if (v < m_min)
        v = m_min;
    if (v > m_max)
        v = m_max;
    // An unchanged value skips the redisplay; SetValue never calls the callback.
    if (v == m_value)
        return;
    m_value = v;
    m_position = PositionOf(v);
    ShowValue();
}

void CSpinEdit::ShowValue()
{
    const QString text = Qs(sliders::FormatNumber(m_value));
    // Writing only when the text differs leaves the cursor alone; setText does not emit
    // textEdited, so this never re-enters OnTextChanged.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void CSpinEdit::Step(int delta)
{
    const int p = std::clamp(m_position + delta, 0, m_steps);
    m_position = p;
    // The value comes from the position, so a typed off-grid value snaps to the grid. With 2.6 at
    // position 5, Up gives 6, which is 3.0. The callback fires even when clamping keeps the
    // position.
    m_value = static_cast<float>((static_cast<double>(m_max) - m_min) * p / m_steps + m_min);
    ShowValue();
    if (m_callback)
        m_callback(m_value);
}

void CSpinEdit::OnTextChanged()
{
    const std::string text = Trim(Ss(m_edit->text()));
    // Empty text and "." are ignored, and ReadNumber treats other number starts such as "-" as
    // partial.
    if (text.empty() || text == ".")
        return;
    double d = 0;
    switch (sliders::ReadNumber(text, d)) {
    case sliders::NUMBER_PARTIAL: return;
    case sliders::NUMBER_BAD:
        // Bad text is reported and the last good value is written back into the box.
        CValueEditor::ReportNotANumber();
        ShowValue();
        return;
    default: break;
    }
    // An out-of-range number is warned about and replaced by the last good value; m_value stays
    // unchanged.
    if (d < m_min || d > m_max) {
        CValueEditor::WarnLater(StrFormat("Please enter a number between %g and %g.", static_cast<double>(m_min),
                                          static_cast<double>(m_max)));
        ShowValue();
        return;
    }
    m_value = static_cast<float>(d);
    // The arrows go on from the typed value.
    m_position = PositionOf(m_value);
    if (m_callback)
        m_callback(m_value);
}

bool CSpinEdit::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == m_edit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Up and Down typed in the edit are consumed and step like the arrows.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            Step(k->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}
