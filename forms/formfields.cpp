// The value fields: one value (CFormXField), a pair (CFormXYField) and three
// values (CFormXYZField), each with preset lists and an Info... button.
// Showing a value never stores it; only the user's typing and choices do,
// and a value the field's own rule rewrites (forcefloat, the pair's
// separator) is stored once when shown.
#include <QSignalBlocker>

#include "app/brapp.h"
#include "forms/core/formvalues.h"
#include "forms/formwidgets.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

using namespace formctl;

namespace {

// Preset lines equal to this marker are skipped, so they never become items.
const char* const kSeparator = "_SEPARATOR_";

// Item 0 of each preset list is its label item. Its text is what the list shows while nothing is
// picked.
void SetItem0(QComboBox* c, const std::string& text)
{
    QSignalBlocker block(c);
    c->setItemText(0, Qs(text));
}

void AddPreset(QComboBox* c, const std::string& line)
{
    if (line == kSeparator)
        return;
    QSignalBlocker block(c);
    c->addItem(Qs(line));
    // The list is put back on item 0 after each addition, so it keeps showing the label.
    c->setCurrentIndex(0);
}

void ShowLabelItem(QComboBox* c)
{
    QSignalBlocker block(c);
    c->setCurrentIndex(0);
}

} // namespace

// ---- CFormPresetField ----

void CFormPresetField::SetOptionLabel(const std::string& text) { SetItem0(m_combo, text); }

void CFormPresetField::AddOption(const std::string& line) { AddPreset(m_combo, line); }

// The field's size reaches to the Info... button's bottom right corner, which is the last control
// in each template.
void CFormPresetField::Layout()
{
    QRect info = m_infoButton->geometry();
    resize(info.x() + info.width(), info.y() + info.height());
}

// Defaults are stored through SetValue, so forcefloat applies, and are then shown in the controls.
void CFormPresetField::LoadDefaults()
{
    SetValue(theApp.GetAppVariable(m_envName));
    UpdateControls();
}

// Info is looked up by the option label, which is item 0's text.
void CFormPresetField::OnInfo() { ShowInfo(Ss(m_combo->itemText(0))); }

// ---- CFormXField ----

CFormXField::CFormXField(QWidget* parent) : CFormPresetField(parent)
{
    resize(DlgSizeToPixels(151, 22));
    m_combo = MakeList(this, 1112, 1, 0, 65, 174);
    // This empty item 0 is the label item that SetOptionLabel fills.
    m_combo->addItem(QString());
    m_edit = MakeEdit(this, 1060, 70, 0, 35, 12);
    m_infoButton = MakeButton(this, 1117, "Info...", 108, 0, 29, 13);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnEdited(); });
    connect(m_combo, &QComboBox::activated, this, [this](int i) { OnSelChange(i); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { OnInfo(); });
}

void CFormXField::SetValue(const std::string& text)
{
    // With forcefloat, "3" becomes "3.0" while "2.5" stays as it is. The result is stored at once.
    m_value = m_forceFloat ? formvalues::ForceFloat(text) : text;
    Store(m_envName, m_value);
}

void CFormXField::UpdateControls() { SetEditText(m_edit, m_value); }

// An outside value is shown as it arrives. It is stored again only when forcefloat would rewrite
// it, so "4" is stored as "4.0" and "4.0" is not stored.
void CFormXField::OnVariableChanged(const std::string& name, const std::string& value)
{
    if (name != m_envName)
        return;
    m_value = value;
    if (m_forceFloat && formvalues::ForceFloat(value) != value)
        SetValue(value);
    UpdateControls();
}

void CFormXField::OnEdited()
{
    // Typing is stored only while a variable is bound. Without one, the text is kept in m_value
    // alone.
    m_value = Ss(m_edit->text());
    if (!m_envName.empty())
        SetValue(m_value);
}

void CFormXField::OnSelChange(int index)
{
    // Index 0 is the label item and carries no preset.
    if (index <= 0)
        return;
    // Only the preset's first word is used, so "0.5 half" gives "0.5". It is shown first so that
    // OnEdited reads it back from the edit and stores it, and then the list returns to its label.
    m_value = formvalues::PresetWord(Ss(m_combo->itemText(index)));
    UpdateControls();
    OnEdited();
    ShowLabelItem(m_combo);
}

// ---- CFormXYField ----

CFormXYField::CFormXYField(QWidget* parent) : CFormPresetField(parent)
{
    resize(DlgSizeToPixels(192, 25));
    m_combo = MakeList(this, 1112, 0, 1, 65, 219);
    m_combo->addItem(QString());
    m_xEdit = MakeEdit(this, 1060, 68, 1, 35, 12);
    m_separatorLabel = MakeStatic(this, 1116, "", Qt::AlignHCenter, 103, 1, 8, 12);
    m_yEdit = MakeEdit(this, 1046, 111, 1, 35, 12);
    m_infoButton = MakeButton(this, 1117, "Info...", 149, 0, 29, 14);
    connect(m_xEdit, &QLineEdit::textEdited, this, [this] { OnEdited(); });
    connect(m_yEdit, &QLineEdit::textEdited, this, [this] { OnEdited(); });
    connect(m_combo, &QComboBox::activated, this, [this](int i) { OnSelChange(i); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { OnInfo(); });
}

void CFormXYField::SetSeparatorLabel(const std::string& text) { m_separatorLabel->setText(Qs(text)); }

void CFormXYField::SetEnvSeparator(const std::string& text)
{
    // Only the first character of the text becomes the separator. An empty text leaves it
    // unchanged.
    if (!text.empty())
        m_envSeparator = text[0];
}

std::pair<std::string, std::string> CFormXYField::SplitXY(const std::string& text)
{
    return formvalues::SplitXY(text);
}

std::string CFormXYField::JoinXY(const std::string& x, const std::string& y) const
{
    // Example: x "1", y "2" and separator ',' give "1,2".
    return x + m_envSeparator + y;
}

void CFormXYField::StorePair(const std::string& x, const std::string& y)
{
    // Each part goes through forcefloat on its own before the two are joined and stored.
    m_x = m_forceFloat ? formvalues::ForceFloat(x) : x;
    m_y = m_forceFloat ? formvalues::ForceFloat(y) : y;
    Store(m_envName, JoinXY(m_x, m_y));
}

void CFormXYField::SetValue(const std::string& text)
{
    // A stored pair is split and joined again with this field's separator. With ',' as the
    // separator, "1.5x2" is stored as "1.5,2".
    auto [x, y] = SplitXY(text);
    StorePair(x, y);
}

void CFormXYField::UpdateControls()
{
    SetEditText(m_xEdit, m_x);
    SetEditText(m_yEdit, m_y);
}

void CFormXYField::OnVariableChanged(const std::string& name, const std::string& value)
{
    if (name != m_envName)
        return;
    auto [x, y] = SplitXY(value);
    m_x = x;
    m_y = y;
    std::string fx = m_forceFloat ? formvalues::ForceFloat(x) : x;
    std::string fy = m_forceFloat ? formvalues::ForceFloat(y) : y;
    // The pair is stored again only when forcefloat or the separator would change the text.
    // Example: "1x2" with ',' as separator is stored as "1,2".
    if (JoinXY(fx, fy) != value)
        StorePair(x, y);
    UpdateControls();
}

void CFormXYField::OnEdited()
{
    // The pair as typed: x, the separator, y.
    m_x = Ss(m_xEdit->text());
    m_y = Ss(m_yEdit->text());
    if (!m_envName.empty())
        StorePair(m_x, m_y);
}

void CFormXYField::OnSelChange(int index)
{
    if (index <= 0)
        return;
    // A pair preset such as "1,2 first" gives x "1" and y "2". Both are shown and then stored
    // through OnEdited.
    auto [x, y] = formvalues::PresetPair(Ss(m_combo->itemText(index)));
    m_x = x;
    m_y = y;
    UpdateControls();
    OnEdited();
    ShowLabelItem(m_combo);
}

// ---- CFormXYZField ----

CFormXYZField::CFormXYZField(QWidget* parent) : CFormWidget(parent)
{
    resize(DlgSizeToPixels(286, 48));
    m_heading = new QGroupBox(this);
    SetControlId(m_heading, 1120);
    m_heading->setGeometry(DlgRectToPixels(3, 3, 279, 40));
    m_xEdit = MakeEdit(this, 1060, 6, 12, 76, 12);
    m_xCombo = MakeList(this, 1118, 6, 26, 76, 208);
    m_yEdit = MakeEdit(this, 1046, 85, 12, 76, 12);
    m_yCombo = MakeList(this, 1113, 85, 26, 76, 210);
    m_zEdit = MakeEdit(this, 1048, 164, 12, 76, 12);
    m_zCombo = MakeList(this, 1114, 164, 26, 76, 271);
    m_infoButton = MakeButton(this, 1117, "Info...", 246, 19, 29, 14);
    // Each axis has its own empty label item, and its edit's typing is tagged with the axis.
    for (char axis : {'x', 'y', 'z'}) {
        Combo(axis)->addItem(QString());
        connect(Edit(axis), &QLineEdit::textEdited, this, [this, axis] { OnEdited(axis); });
    }
    connect(m_xCombo, &QComboBox::activated, this, [this](int i) { OnSelChangeX(i); });
    connect(m_yCombo, &QComboBox::activated, this, [this](int i) { OnSelChangeY(i); });
    connect(m_zCombo, &QComboBox::activated, this, [this](int i) { OnSelChangeZ(i); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { OnInfo(); });
}

// Any character other than 'x' or 'y' selects z. EnvName, Combo and Edit select their member the
// same way.
std::string& CFormXYZField::Value(char axis) { return axis == 'x' ? m_x : axis == 'y' ? m_y : m_z; }

const std::string& CFormXYZField::EnvName(char axis) const
{
    return axis == 'x' ? m_xEnvName : axis == 'y' ? m_yEnvName : m_zEnvName;
}

QComboBox* CFormXYZField::Combo(char axis) const { return axis == 'x' ? m_xCombo : axis == 'y' ? m_yCombo : m_zCombo; }

QLineEdit* CFormXYZField::Edit(char axis) const { return axis == 'x' ? m_xEdit : axis == 'y' ? m_yEdit : m_zEdit; }

void CFormXYZField::SetHeadingLabel(const std::string& text) { m_heading->setTitle(Qs(text)); }

void CFormXYZField::SetEnvName(char axis, const std::string& name)
{
    (axis == 'x' ? m_xEnvName : axis == 'y' ? m_yEnvName : m_zEnvName) = name;
}

void CFormXYZField::SetOptionLabel(char axis, const std::string& text) { SetItem0(Combo(axis), text); }

void CFormXYZField::AddOption(char axis, const std::string& line) { AddPreset(Combo(axis), line); }

void CFormXYZField::SetValue(char axis, const std::string& text)
{
    std::string& v = Value(axis);
    v = m_forceFloat ? formvalues::ForceFloat(text) : text;
    Store(EnvName(axis), v);
}

void CFormXYZField::UpdateControls()
{
    for (char axis : {'x', 'y', 'z'})
        SetEditText(Edit(axis), Value(axis));
}

void CFormXYZField::OnVariableChanged(const std::string& name, const std::string& value)
{
    // The name is matched against x, y and z in that order, so an axis sharing a name with an
    // earlier one never receives changes.
    char axis = name == m_xEnvName ? 'x' : name == m_yEnvName ? 'y' : name == m_zEnvName ? 'z' : 0;
    if (!axis)
        return;
    Value(axis) = value;
    // As with the single field, an outside value is stored again only when forcefloat would
    // rewrite it.
    if (m_forceFloat && formvalues::ForceFloat(value) != value)
        SetValue(axis, value);
    UpdateControls();
}

void CFormXYZField::LoadDefaults()
{
    // Each axis reads and stores its own variable. The controls are refreshed once at the end.
    for (char axis : {'x', 'y', 'z'})
        SetValue(axis, theApp.GetAppVariable(EnvName(axis)));
    UpdateControls();
}

void CFormXYZField::OnEdited(char axis)
{
    // Only the axis the user typed in is read and stored: the others show
    // what they were given and have nothing new to store.
    SetValue(axis, Ss(Edit(axis)->text()));
}

void CFormXYZField::OnSelChangeAxis(char axis, int index)
{
    QComboBox* c = Combo(axis);
    if (index <= 0)
        return;
    // The preset's first word is shown in the axis edit and stored from there, and then the list
    // returns to its label item.
    Value(axis) = formvalues::PresetWord(Ss(c->itemText(index)));
    UpdateControls();
    OnEdited(axis);
    ShowLabelItem(c);
}

// Info is looked up by the heading's title.
void CFormXYZField::OnInfo() { ShowInfo(Ss(m_heading->title())); }
