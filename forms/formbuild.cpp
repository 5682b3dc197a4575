// Builds form widgets from the reader's description of a "roe" block, in
// the order the block gives: each widget is made as a child of its frame,
// takes its attribute lines as they come, applies its initial value and its
// "nobrndsave" names when its block has ended, and is laid out and appended
// to its frame. A widget whose block failed is destroyed again, with what
// it held; the values its finished children stored stay.
#include "app/brapp.h"
#include "forms/core/formreader.h"
#include "forms/core/formvalues.h"
#include "forms/formwidget.h"
#include "forms/formwidgets.h"
#include "platform/strutil.h"

namespace {

using formvalues::ParseFormBool;

// The attribute lines of a leaf: every op but children.
template <class F> void EachOp(const FormWidgetDesc& d, F f)
{
    for (const FormOp& op : d.ops)
        f(op);
}

void AddNoSave(bool noSave, std::initializer_list<const std::string*> names)
{
    if (!noSave)
        return;
    for (const std::string* n : names)
        if (!n->empty())
            theApp.AddNoSaveVariable(*n);
}

// Finishes a leaf: destroyed when its block failed.
template <class W> CFormWidget* Finish(W* w, const FormWidgetDesc& d)
{
    if (!d.complete) {
        delete w;
        return nullptr;
    }
    return w;
}

} // namespace

CFormWidget* CFormFrame::ReadWidget(const FormWidgetDesc& d)
{
    CFormWidget* w = nullptr;
    if (d.kind == "frame")
        w = ReadFrame(d);
    else if (d.kind == "label")
        w = ReadLabel(d);
    else if (d.kind == "xfield")
        w = ReadXField(d);
    else if (d.kind == "xyfield")
        w = ReadXYField(d);
    else if (d.kind == "xyzfield")
        w = ReadXYZField(d);
    else if (d.kind == "button")
        w = ReadButton(d);
    else if (d.kind == "ledbutton")
        w = ReadLedButton(d);
    else if (d.kind == "chooser")
        w = ReadChooser(d);
    else if (d.kind == "okfield")
        w = ReadOkField(d);
    else if (d.kind == "stringinput")
        w = ReadStringInput(d);
    if (!w)
        return nullptr;
    w->Layout();
    AddChild(w);
    w->show();
    return w;
}

CFormWidget* CFormFrame::ReadFrame(const FormWidgetDesc& d)
{
    auto* f = new CFormFrame;
    f->Create(Client());
    for (const FormOp& op : d.ops) {
        if (op.type == FormOp::Option) {
            if (op.keyword == "vertical" || op.keyword == "horizontal") {
                f->m_orientation = op.keyword == "vertical" ? 0 : 1;
                f->m_count = AtoiC(op.value);
            }
        } else if (op.type == FormOp::Child && op.child) {
            f->ReadWidget(*op.child);
        }
    }
    if (!d.complete) {
        delete f;
        return nullptr;
    }
    if (f->m_count == 0)
        f->m_count = 1;
    return f;
}

CFormWidget* CFormFrame::ReadLabel(const FormWidgetDesc& d)
{
    auto* w = new CFormLabel(Client());
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "label")
            w->SetText(op.value);
        else if (k == "justify")
            w->SetJustify(op.value);
        else if (k == "resize")
            w->SetResize(ParseFormBool(op.value));
        else if (k == "width")
            w->SetWidth(AtoiC(op.value));
        else if (k == "height")
            w->SetHeight(AtoiC(op.value));
    });
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadXField(const FormWidgetDesc& d)
{
    auto* w = new CFormXField(Client());
    std::string value;
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "envname")
            w->SetEnvName(op.value);
        else if (k == "optionlabel")
            w->SetOptionLabel(op.value);
        else if (k == "value")
            value = op.value;
        else if (k == "forcefloat")
            w->SetForceFloat(1);
        else if (k == "optioncontents")
            for (const std::string& line : op.lines)
                w->AddOption(line);
        else if (k == "help")
            w->SetHelp(op.value);
        else if (k == "nobrndsave")
            noSave = true;
    });
    if (d.complete) {
        w->SetValue(value);
        AddNoSave(noSave, {&w->m_envName});
    }
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadXYField(const FormWidgetDesc& d)
{
    auto* w = new CFormXYField(Client());
    std::string value;
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "envname")
            w->SetEnvName(op.value);
        else if (k == "optionlabel")
            w->SetOptionLabel(op.value);
        else if (k == "value")
            value = op.value;
        else if (k == "forcefloat")
            w->SetForceFloat(1);
        else if (k == "optioncontents")
            for (const std::string& line : op.lines)
                w->AddOption(line);
        else if (k == "help")
            w->SetHelp(op.value);
        else if (k == "nobrndsave")
            noSave = true;
        else if (k == "separatorlabel")
            w->SetSeparatorLabel(op.value);
        else if (k == "envseparator")
            w->SetEnvSeparator(op.value);
    });
    if (d.complete) {
        w->SetValue(value);
        AddNoSave(noSave, {&w->m_envName});
    }
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadXYZField(const FormWidgetDesc& d)
{
    auto* w = new CFormXYZField(Client());
    std::string values[3];
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        // Axis keywords begin with their axis letter.
        char axis = k.empty() ? 0 : k[0];
        int i = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
        std::string tail = i >= 0 ? k.substr(1) : std::string();
        if (k == "headinglabel")
            w->SetHeadingLabel(op.value);
        else if (k == "forcefloat")
            w->SetForceFloat(1);
        else if (k == "help")
            w->SetHelp(op.value);
        else if (k == "nobrndsave")
            noSave = true;
        else if (tail == "envname")
            w->SetEnvName(axis, op.value);
        else if (tail == "optionlabel")
            w->SetOptionLabel(axis, op.value);
        else if (tail == "value")
            values[i] = op.value;
        else if (tail == "optioncontents")
            for (const std::string& line : op.lines)
                w->AddOption(axis, line);
    });
    if (d.complete) {
        w->SetValue('x', values[0]);
        w->SetValue('y', values[1]);
        w->SetValue('z', values[2]);
        AddNoSave(noSave, {&w->m_xEnvName, &w->m_yEnvName, &w->m_zEnvName});
    }
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadButton(const FormWidgetDesc& d)
{
    auto* w = new CFormButton(Client());
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "buttonlabel")
            w->SetButtonLabel(op.value);
        else if (k == "actionto")
            w->SetActionTo(op.value);
        else if (k == "actionmsg")
            w->SetActionMsg(op.value);
        else if (k == "actionarg")
            w->SetActionArg(op.value);
    });
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadLedButton(const FormWidgetDesc& d)
{
    auto* w = new CFormLedButton(Client());
    std::string state;
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "buttonlabel")
            w->SetButtonLabel(op.value);
        else if (k == "state")
            state = op.value;
        else if (k == "envname")
            w->SetEnvName(op.value);
        else if (k == "envon")
            w->SetEnvOn(op.value);
        else if (k == "envoff")
            w->SetEnvOff(op.value);
        else if (k == "actionto")
            w->SetActionTo(op.value);
        else if (k == "actionmsg")
            w->SetActionMsg(op.value);
        else if (k == "nobrndsave")
            noSave = true;
    });
    if (d.complete) {
        w->SetInitialState(state);
        AddNoSave(noSave, {&w->m_envName});
    }
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadChooser(const FormWidgetDesc& d)
{
    auto* w = new CFormChooser(Client());
    std::string value;
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "resize")
            w->SetResize(ParseFormBool(op.value));
        else if (k == "envname")
            w->SetEnvName(op.value);
        else if (k == "value")
            value = op.value;
        else if (k == "actionto")
            w->SetActionTo(op.value);
        else if (k == "actionmsg")
            w->SetActionMsg(op.value);
        else if (k == "choosercontents")
            for (const std::string& line : op.lines)
                w->AddItem(line);
        else if (k == "nobrndsave")
            noSave = true;
    });
    if (d.complete) {
        w->SelectValue(value);
        AddNoSave(noSave, {&w->m_envName});
    }
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadOkField(const FormWidgetDesc& d)
{
    auto* w = new CFormOkField(Client());
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "defaults_actionto")
            w->m_defaultsActionTo = op.value;
        else if (k == "defaults_actionmsg")
            w->m_defaultsActionMsg = op.value;
        else if (k == "defaults_actionarg")
            w->m_defaultsActionArg = op.value;
        else if (k == "ok_actionto")
            w->m_okActionTo = op.value;
        else if (k == "ok_actionmsg")
            w->m_okActionMsg = op.value;
        else if (k == "ok_actionarg")
            w->m_okActionArg = op.value;
    });
    return Finish(w, d);
}

CFormWidget* CFormFrame::ReadStringInput(const FormWidgetDesc& d)
{
    auto* w = new CFormStringInput(Client());
    std::string value;
    bool noSave = false;
    EachOp(d, [&](const FormOp& op) {
        const std::string& k = op.keyword;
        if (k == "label")
            w->SetLabel(op.value);
        else if (k == "value")
            value = op.value;
        else if (k == "file")
            w->SetFile(ParseFormBool(op.value));
        else if (k == "envname")
            w->SetEnvName(op.value);
        else if (k == "help")
            w->SetHelp(op.value);
        else if (k == "nobrndsave")
            noSave = true;
    });
    if (d.complete) {
        w->SetValue(value);
        AddNoSave(noSave, {&w->m_envName});
    }
    return Finish(w, d);
}
