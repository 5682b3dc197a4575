// Push buttons, LED buttons and the Default/OK pair of the form: each sends
// its action words through the program's action dispatcher; the LED also
// stores its on or off value.
#include <QFontMetrics>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/brapp.h"
#include "forms/core/formvalues.h"
#include "forms/formwidgets.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

using namespace formctl;

// ---- CFormButton ----

CFormButton::CFormButton(QWidget* parent) : CFormWidget(parent)
{
    // The widget is first sized from its dialog-unit template. Layout later shrinks it to the
    // button alone.
    resize(DlgSizeToPixels(109, 84));
    m_button = MakeButton(this, 1130, "PushButton", 7, 7, 68, 16);
    connect(m_button, &QPushButton::clicked, this, [this] { OnClicked(); });
}

void CFormButton::SetButtonLabel(const std::string& text) { m_button->setText(Qs(text)); }

void CFormButton::Layout()
{
    // The button is moved to the origin and the widget takes the button's size, so the frame's
    // grid sees only the button.
    m_button->move(0, 0);
    resize(m_button->size());
}

// The click sends the action target, message and argument set from the form's lines. A plain
// button stores no value.
void CFormButton::OnClicked() { SendAction(m_actionTo, m_actionMsg, m_actionArg); }

// ---- CFormLedButton ----

CFormLedButton::CFormLedButton(QWidget* parent) : CFormWidget(parent)
{
    resize(DlgSizeToPixels(92, 53));
    m_check = new QCheckBox(QStringLiteral("LED Button"), this);
    SetControlId(m_check, 1129);
    // The check box is placed by its template rectangle. CentreText needs that width, so it runs
    // after the geometry is set.
    m_check->setGeometry(DlgRectToPixels(7, 7, 67, 16));
    CentreText();
    connect(m_check, &QCheckBox::clicked, this, [this] { OnClicked(); });
}

void CFormLedButton::CentreText()
{
    // A check box with its mark and text centred as a group inside a double
    // frame.
    QStyleOptionButton opt;
    opt.initFrom(m_check);
    // The mark's width is the indicator plus the gap before the text, both taken from the current
    // style.
    int mark = m_check->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, m_check) +
               m_check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, m_check);
    int text = QFontMetrics(m_check->font()).horizontalAdvance(m_check->text());
    const int border = 3;
    // The padding centres the mark and text as one group. Example: width 100, border 3, mark 20
    // and text 50 give (100 - 6 - 20 - 50) / 2 = 12. It never goes below 0.
    int pad = std::max(0, (m_check->width() - 2 * border - mark - text) / 2);
    m_check->setStyleSheet(QStringLiteral("QCheckBox { border: %1px double palette(dark); padding-left: %2px; }")
                               .arg(border)
                               .arg(pad));
}

void CFormLedButton::SetButtonLabel(const std::string& text)
{
    // The label is kept for the log line in SetInitialState. The text changes width, so the
    // padding is computed again.
    m_label = text;
    m_check->setText(Qs(text));
    CentreText();
}

std::string CFormLedButton::StateValue() const { return formvalues::LedStateValue(m_state, m_envOn, m_envOff); }

bool CFormLedButton::IsOnValue(const std::string& text) const { return formvalues::LedIsOnValue(text, m_envOn); }

// Every state change goes through here and stores the state's envOn or envOff value in the bound
// variable.
void CFormLedButton::SetState(int state)
{
    m_state = state;
    Store(m_envName, StateValue());
}

void CFormLedButton::SetInitialState(const std::string& text)
{
    if (text == "1") {
        SetState(1);
        return;
    }
    if (text == "0") {
        SetState(0);
        return;
    }
    // Any text other than "1" or "0" is logged with the button's label. An empty text still ends
    // off, because LedIsOnValue would count "" as on while no envOn was given.
    theApp.LogLine("%s", ("unknown state value " + text + " specified for LED button " + m_label).c_str());
    // Any other text: on when it reads as an on value, else off.
    SetState(IsOnValue(text) && !text.empty() ? 1 : 0);
}

void CFormLedButton::Layout()
{
    m_check->move(0, 0);
    resize(m_check->size());
}

void CFormLedButton::UpdateControls()
{
    QSignalBlocker block(m_check);
    m_check->setChecked(m_state == 1);
}

void CFormLedButton::OnVariableChanged(const std::string& name, const std::string& value)
{
    if (name != m_envName)
        return;
    // A change from outside only updates the state and the box. Nothing is stored back, since the
    // variable already holds the value.
    m_state = IsOnValue(value) ? 1 : 0;
    UpdateControls();
}

void CFormLedButton::LoadDefaults()
{
    // Defaults are read from the app variable and stored again through SetState. This rewrites any
    // on-meaning text as envOn and anything else as envOff.
    SetState(IsOnValue(theApp.GetAppVariable(m_envName)) ? 1 : 0);
    UpdateControls();
}

void CFormLedButton::OnClicked()
{
    // The click stores only when a variable is bound. The action always carries "1" or "0", never
    // the stored envOn or envOff text.
    m_state = m_check->isChecked() ? 1 : 0;
    if (!m_envName.empty())
        SetState(m_state);
    SendAction(m_actionTo, m_actionMsg, m_state ? "1" : "0");
}

// ---- CFormOkField ----

CFormOkField::CFormOkField(QWidget* parent) : CFormWidget(parent)
{
    resize(DlgSizeToPixels(116, 32));
    // The group box frames the Default and OK buttons. OK is the default button of the pair.
    auto* group = new QGroupBox(this);
    group->setGeometry(DlgRectToPixels(0, 0, 115, 27));
    QPushButton* def = MakeButton(this, 1125, "Default", 5, 8, 50, 15);
    QPushButton* ok = MakeButton(this, 1126, "OK", 60, 8, 50, 15);
    ok->setDefault(true);
    connect(def, &QPushButton::clicked, this, [this] { OnDefault(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CFormOkField::OnDefault() { SendAction(m_defaultsActionTo, m_defaultsActionMsg, m_defaultsActionArg); }

void CFormOkField::OnOK() { SendAction(m_okActionTo, m_okActionMsg, m_okActionArg); }

void CFormOkField::keyPressEvent(QKeyEvent* e)
{
    // Enter inside the pair is its OK command, unless a button has the focus
    // (which presses that button).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPushButton*>(focusWidget())) {
        // Enter sends the OK action and is consumed here, so the base class never sees it.
        OnOK();
        return;
    }
    CFormWidget::keyPressEvent(e);
}
