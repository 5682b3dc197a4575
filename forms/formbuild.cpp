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

// What a leaf holds back until its block has ended: its initial value and
// whether its variables stay out of saved documents.
struct Deferred {
    std::string value;
    bool noSave = false;
};

// The attribute lines that mean the same in every kind that has them; the
// reader lets through only a kind's own keywords, so a kind meets only the
// ones it has. FALSE for a line the kind reads itself.
template <class W> bool ReadSharedOp(W* w, const FormOp& op, Deferred& later)
{
    const std::string& v = op.value;
    bool done = false;
    auto on = [&](const char* keyword, auto apply) {
        if (!done && op.keyword == keyword) {
            apply();
            done = true;
        }
    };
    on("value", [&] { later.value = v; });
    on("nobrndsave", [&] { later.noSave = true; });
    on("help", [&] { w->SetHelp(v); });
    if constexpr (requires(W* x) { x->SetEnvName(v); })
        on("envname", [&] { w->SetEnvName(v); });
    if constexpr (requires(W* x) { x->SetForceFloat(1); })
        on("forcefloat", [&] { w->SetForceFloat(1); });
    if constexpr (requires(W* x) { x->SetOptionLabel(v); }) {
        on("optionlabel", [&] { w->SetOptionLabel(v); });
        on("optioncontents", [&] {
            for (const std::string& line : op.lines)
                w->AddOption(line);
        });
    }
    if constexpr (requires(W* x) { x->SetResize(1); })
        on("resize", [&] { w->SetResize(ParseFormBool(v)); });
    if constexpr (requires(W* x) { x->SetButtonLabel(v); })
        on("buttonlabel", [&] { w->SetButtonLabel(v); });
    if constexpr (requires(W* x) { x->SetActionTo(v); }) {
        on("actionto", [&] { w->SetActionTo(v); });
        on("actionmsg", [&] { w->SetActionMsg(v); });
    }
    if constexpr (requires(W* x) { x->SetActionArg(v); })
        on("actionarg", [&] { w->SetActionArg(v); });
    return done;
}

// Applies a leaf's lines in order, the shared ones here and the others
// through own(keyword, op). Null, the widget destroyed, when its block
// failed.
template <class W, class F> W* ReadLeaf(W* w, const FormWidgetDesc& d, Deferred& later, F own)
{
    for (const FormOp& op : d.ops)
        if (!ReadSharedOp(w, op, later))
            own(op.keyword, op);
    if (!d.complete) {
        delete w;
        return nullptr;
    }
    return w;
}

// For kinds whose lines are all shared ones.
void NoOwnOps(const std::string&, const FormOp&) {}

void AddNoSave(bool noSave, std::initializer_list<const std::string*> names)
{
    if (!noSave)
        return;
    for (const std::string* n : names)
        if (!n->empty())
            theApp.AddNoSaveVariable(*n);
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
    Deferred later;
    return ReadLeaf(w, d, later, [&](const std::string& k, const FormOp& op) {
        if (k == "label")
            w->SetText(op.value);
        else if (k == "justify")
            w->SetJustify(op.value);
        else if (k == "width")
            w->SetWidth(AtoiC(op.value));
        else if (k == "height")
            w->SetHeight(AtoiC(op.value));
    });
}

CFormWidget* CFormFrame::ReadXField(const FormWidgetDesc& d)
{
    auto* w = new CFormXField(Client());
    Deferred later;
    if (!ReadLeaf(w, d, later, NoOwnOps))
        return nullptr;
    w->SetValue(later.value);
    AddNoSave(later.noSave, {&w->m_envName});
    return w;
}

CFormWidget* CFormFrame::ReadXYField(const FormWidgetDesc& d)
{
    auto* w = new CFormXYField(Client());
    Deferred later;
    auto own = [&](const std::string& k, const FormOp& op) {
        if (k == "separatorlabel")
            w->SetSeparatorLabel(op.value);
        else if (k == "envseparator")
            w->SetEnvSeparator(op.value);
    };
    if (!ReadLeaf(w, d, later, own))
        return nullptr;
    w->SetValue(later.value);
    AddNoSave(later.noSave, {&w->m_envName});
    return w;
}

CFormWidget* CFormFrame::ReadXYZField(const FormWidgetDesc& d)
{
    auto* w = new CFormXYZField(Client());
    std::string values[3];
    Deferred later;
    auto own = [&](const std::string& k, const FormOp& op) {
        // Axis keywords begin with their axis letter.
        char axis = k.empty() ? 0 : k[0];
        int i = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
        std::string tail = i >= 0 ? k.substr(1) : std::string();
        if (k == "headinglabel")
            w->SetHeadingLabel(op.value);
        else if (tail == "envname")
            w->SetEnvName(axis, op.value);
        else if (tail == "optionlabel")
            w->SetOptionLabel(axis, op.value);
        else if (tail == "value")
            values[i] = op.value;
        else if (tail == "optioncontents")
            for (const std::string& line : op.lines)
                w->AddOption(axis, line);
    };
    if (!ReadLeaf(w, d, later, own))
        return nullptr;
    w->SetValue('x', values[0]);
    w->SetValue('y', values[1]);
    w->SetValue('z', values[2]);
    AddNoSave(later.noSave, {&w->m_xEnvName, &w->m_yEnvName, &w->m_zEnvName});
    return w;
}

CFormWidget* CFormFrame::ReadButton(const FormWidgetDesc& d)
{
    Deferred later;
    return ReadLeaf(new CFormButton(Client()), d, later, NoOwnOps);
}

CFormWidget* CFormFrame::ReadLedButton(const FormWidgetDesc& d)
{
    auto* w = new CFormLedButton(Client());
    std::string state;
    Deferred later;
    auto own = [&](const std::string& k, const FormOp& op) {
        if (k == "state")
            state = op.value;
        else if (k == "envon")
            w->SetEnvOn(op.value);
        else if (k == "envoff")
            w->SetEnvOff(op.value);
    };
    if (!ReadLeaf(w, d, later, own))
        return nullptr;
    w->SetInitialState(state);
    AddNoSave(later.noSave, {&w->m_envName});
    return w;
}

CFormWidget* CFormFrame::ReadChooser(const FormWidgetDesc& d)
{
    auto* w = new CFormChooser(Client());
    Deferred later;
    auto own = [&](const std::string& k, const FormOp& op) {
        if (k == "choosercontents")
            for (const std::string& line : op.lines)
                w->AddItem(line);
    };
    if (!ReadLeaf(w, d, later, own))
        return nullptr;
    w->SelectValue(later.value);
    AddNoSave(later.noSave, {&w->m_envName});
    return w;
}

CFormWidget* CFormFrame::ReadOkField(const FormWidgetDesc& d)
{
    auto* w = new CFormOkField(Client());
    Deferred later;
    return ReadLeaf(w, d, later, [&](const std::string& k, const FormOp& op) {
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
}

CFormWidget* CFormFrame::ReadStringInput(const FormWidgetDesc& d)
{
    auto* w = new CFormStringInput(Client());
    Deferred later;
    auto own = [&](const std::string& k, const FormOp& op) {
        if (k == "label")
            w->SetLabel(op.value);
        else if (k == "file")
            w->SetFile(ParseFormBool(op.value));
    };
    if (!ReadLeaf(w, d, later, own))
        return nullptr;
    w->SetValue(later.value);
    AddNoSave(later.noSave, {&w->m_envName});
    return w;
}
