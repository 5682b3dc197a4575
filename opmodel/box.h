#pragma once
// COpBox: one instance of an operator on the desk, with its buttons, its
// code template and the geometry the desk computed for it.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "opmodel/button.h"

class CArchive;

// A rectangle in desk units: x (left), y (bottom), width, height; y grows
// upwards.
struct DeskRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Half-open on the right and top.
    bool Contains(float px, float py) const
    {
        return x <= px && px < x + width && y <= py && py < y + height;
    }
    bool ContainsRect(const DeskRect& o) const
    {
        return Contains(o.x, o.y) && Contains(o.x + o.width, o.y + o.height);
    }
    DeskRect Union(const DeskRect& o) const
    {
        DeskRect r;
        r.x = std::min(x, o.x);
        r.y = std::min(y, o.y);
        r.width = std::max(x + width, o.x + o.width) - r.x;
        r.height = std::max(y + height, o.y + o.height) - r.y;
        return r;
    }
    DeskRect Inflate(float dx, float dy) const { return DeskRect{x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
};

struct BoxPoint {
    float x = 0;
    float y = 0;
};
struct BoxSize {
    int w = 0;
    int h = 0;
};
struct BoxColor {
    float r = 0;
    float g = 0;
    float b = 0;
};

class COpBox {
public:
    COpBox();
    // A complete box of the same operator: id 0, desk x/y 0, not selected,
    // with copies of all buttons (owned by the copy, unconnected).
    COpBox(const COpBox& other);
    COpBox& operator=(const COpBox&) = delete;
    virtual ~COpBox();

    // ---- Definition file (box definition reader) ----
    // Fills this fresh box from the operator's definition; 1 or 0 (with the
    // message pending through the alert funnel).
    int LoadDefinition(const std::string& opName);
    // The statements of a preprocessed definition, up to the end of ar; 1 or
    // 0 (with the message pending through the alert funnel).
    int ReadDefinition(CArchive& ar);
    // When set, stands for the preprocessing run (fuzzing): gives the
    // preprocessed text of the definition file at the path; FALSE fails
    // the load as a failed run would.
    static std::function<bool(const std::string& defPath, std::string& text)> s_preprocessHook;
    // One "input" (vinput 0) or "vinput" (vinput 1) statement after its keyword.
    int ReadInputDef(CArchive& ar, int vinput);
    // One "output" statement after its keyword.
    int ReadOutputDef(CArchive& ar);
    // One help block: "{" and the text block up to "}".
    int ReadHelp(CArchive& ar, std::string& text);

    // ---- Names ----
    // "<name>_<wid>", e.g. noise_3.
    std::string GetTitleWid() const;
    std::string GetTitle() const;

    // ---- Buttons ----
    void DeleteButtons();
    // Deletes `button` when it is one of the inputs, then renumbers.
    void DeleteInput(COpButton* button);
    // Inserts a copy of `button` before it (above 1) or after it (above 0),
    // renumbers and returns the copy (null when `button` is not an input).
    COpButton* CopyInput(COpButton* button, int above);
    // First input, else first output, whose display name is `displayName`.
    COpButton* FindButton(const std::string& displayName) const;
    void RenumberInputs();
    // Index on the button's side; the side's length when it is not there.
    int GetButtonIndex(const COpButton* button) const;
    DeskRect GetButtonRect(const COpButton* button) const;
    DeskRect GetOutputRect() const;
    DeskRect GetIconRect() const;

    // ---- Code generation (per-box code generation) ----
    void SetCodeVariables();
    void EmitCode(CCodeGen& gen);
    int CountInputs(const std::string& name) const;

    // ---- Registry of live boxes ----
    static int IsLive(const COpBox* box);
    // Made on first use, never destroyed.
    static std::set<COpBox*>& s_liveBoxes();

    // ---- Members, in their order ----
    std::string m_name;
    int m_wid = 0;
    std::string m_iconImg;
    BoxPoint m_xyPos;
    BoxSize m_size;
    BoxColor m_color;
    std::string m_iconText;
    std::string m_boxHelp;
    int m_maxInstances = 0;
    std::multimap<std::string, std::string> m_castLock;
    CCodeGen m_codeGen;
    std::vector<COpButton*> m_inputs;
    std::vector<COpButton*> m_outputs;
    float m_deskX = 0;
    float m_deskY = 0;
    float m_titleHeight = 0;
    float m_width = 0;
    float m_height = 0;
    float m_inputWidth = 0;
    float m_outputWidth = 0;
    int m_selected = 0;
};
