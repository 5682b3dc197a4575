#pragma once
// COpButton: one connection point of a box (input, variable input or
// output) with its casts, its user settings and its connections, and the
// rules that decide whether two buttons may be joined.
#include <set>
#include <string>
#include <vector>

#include "opmodel/cast.h"

class COpBox;

class COpButton {
public:
    enum { kindUnknown = 0, kindInput = 1, kindVinput = 2, kindOutput = 3 };

    explicit COpButton(COpBox* box);
    // Copies every member but the connections (owner and instance number
    // included); each cast is copied into a new cast of its class. The copy
    // starts unconnected.
    COpButton(const COpButton& other);
    COpButton& operator=(const COpButton&) = delete;
    // Unregisters, deletes the casts, then disconnects from every live partner.
    virtual ~COpButton();

    // ---- Names and texts ----
    // The name, or for a vinput the name followed by the instance number.
    std::string GetDisplayName() const;
    // Variable carrying the button's value in generated code: the tied-back
    // input's value expression, else the expanded fixed value, else
    // "<title>_<wid>_<display name>".
    std::string GetVarName() const;
    // m_fixedValue expanded with the owner box's code template.
    std::string GetFixedValue() const;
    std::string GetDeclaration() const;
    std::string GetDeclareHead() const;
    std::string GetDeclareTail() const;
    // Empty unless m_argFlag; else m_argName, or the variable name.
    std::string GetArgName() const;
    std::string GetKindName() const;
    static std::string KindName(int kind);
    std::string GetCurrentCastName() const;
    // The current cast's type word as users and code templates see it.
    std::string GetCastText() const;
    // What stands for an input's value in generated code.
    std::string GetValueExpr() const;
    // Literal of the current cast.
    std::string GetLiteral() const;

    // ---- Casts ----
    // Index of the first cast named `name` exactly; "generic" also finds the
    // first cast whose name begins with "generic". -1 when none.
    int FindCastIndex(const std::string& name) const;
    COpCast* GetCast(const std::string& name) const;
    // The current cast, or null when m_currentCast indexes none.
    COpCast* GetCurrentCast() const;
    // Makes cast `index` current and carries the choice to the box's
    // castlock partners of this button (one step, not further).
    void SelectCast(int index);
    int IsCurrentCastFloat() const;
    int IsCurrentCastXyz() const;
    int IsRgb() const;
    int IsRgba() const;
    int IsString() const;

    // ---- Position ----
    int GetIndex() const;

    // ---- Connections ----
    // 1 when exactly one of the two is an output and neither has the
    // disable-connect flag.
    int CanConnect(const COpButton* other) const;
    // 1 when joining this button and `other` would close a loop.
    int WouldLoop(const COpButton* other) const;
    // 1 when `target` can be reached from `start` along the data flow
    // (start itself included). Each box is visited once, so a graph that
    // already holds a cycle ends too.
    static int IsDownstream(const COpBox* target, const COpBox* start);
    // Joins the two; the input side first drops its old connection.
    void Connect(COpButton* other);
    void DisconnectAll();
    static int IsLive(const COpButton* button);
    // The registry of live buttons (made on first use, never destroyed).
    static std::set<COpButton*>& s_liveButtons();

    // ---- Members, in their order ----
    COpBox* m_box = nullptr;
    std::string m_name;
    int m_kind = kindUnknown;
    int m_currentCast = 0;
    std::string m_fixedValue;
    std::string m_tieback;
    std::string m_vargSeparator;
    int m_vinstances = 0;
    int m_instance = 1;
    std::string m_fixedText;
    std::string m_help;
    int m_disableArgFlag = 0;
    int m_disableConnectFlag = 0;
    int m_argFlag = 0;
    std::string m_argName;
    std::string m_comments;
    int m_pin = 0;
    int m_lock = 0;
    int m_stow = 0;
    std::vector<COpCast*> m_casts;
    std::set<COpButton*> m_connections;
};
