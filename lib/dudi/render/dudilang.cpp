// The dudi shading language: tokenizer, checker and reader. The checker
// follows the library's code filter rule for rule, so that the render tool
// refuses exactly the programs the filter refuses, with the same messages
// (but for a name or text they quote: the tool cuts it, see Shown).
#include "dudilang.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "dudicharge.h"
#include "dudiout.h"

namespace dudi {

namespace {

// Names of value types; the checker also refuses them as variable, parameter or function names,
// and a type name followed by '(' is read as a constructor call.
const std::set<std::string> kTypes = {"float", "point", "color", "color4", "string", "matrix"};
// Words that open a shader header; Program and Read tell a shader from a function by this set
// alone.
const std::set<std::string> kShaderKw = {"shader", "surface", "displacement", "light", "volume", "imager"};
const std::set<std::string> kKeywords = {"if", "else", "while", "for", "return", "break", "continue", "void"};
// Global names the checker accepts without a declaration. PI is included here but not in
// kGlobalNames: the reader turns it into a number constant, and it cannot be assigned.
const std::set<std::string> kGlobals = {"P", "N", "Ng", "I", "E", "L", "Cl", "Ol", "Cs", "Os",
                                        "Ci", "Oi", "s", "t", "u", "v", "du", "dv", "time", "PI"};
// The position of a name in this list is the slot stored in a CallBuiltin node, so the order
// matters to whatever indexes builtins by that slot.
const std::vector<std::string> kBuiltinNames = {
    "sin", "cos", "tan", "asin", "acos", "atan", "pow", "exp", "log", "sqrt", "abs", "sign", "floor", "ceil",
    "round", "mod", "min", "max", "clamp", "mix", "step", "smoothstep", "noise", "snoise", "cellnoise",
    "length", "normalize", "distance", "dot", "cross", "faceforward", "reflect", "transform", "ntransform",
    "vtransform", "texture", "environment", "comp", "setcomp", "xcomp", "ycomp", "zcomp", "luminance",
    "diffuse", "specular", "ambient", "printf", "format", "concat", "rotate", "translate", "scale",
    "identity"};
// Position k is the slot of a Global node and of an assignment to a global; kGlobalTypes[k] is its
// type.
const std::vector<std::string> kGlobalNames = {"P", "N", "Ng", "I", "E", "L", "Cl", "Ol", "Cs", "Os",
                                               "Ci", "Oi", "s", "t", "u", "v", "du", "dv", "time"};
// Parallel to kGlobalNames entry by entry: six points (P to L), six colors (Cl to Oi), then seven
// floats (s to time).
const VType kGlobalTypes[G_COUNT] = {VType::Point, VType::Point, VType::Point, VType::Point, VType::Point,
                                     VType::Point, VType::Color, VType::Color, VType::Color, VType::Color,
                                     VType::Color, VType::Color, VType::Float, VType::Float, VType::Float,
                                     VType::Float, VType::Float, VType::Float, VType::Float};

// Deeper programs than this are refused rather than read.
constexpr int kMaxDepth = 400;
// A bound on the depth of the built expression tree, separate from kMaxDepth: chains such as
// a+b+c+... grow the tree one level per operator while the reader's loop never recurses, so only
// this check catches them.
constexpr int kMaxTreeDepth = 5000;

// Linear search. Returns the builtin's slot, or -1 when the name is not a builtin, and that -1 is
// what lets a user function take the name.
int BuiltinIndex(const std::string& n)
{
    for (size_t i = 0; i < kBuiltinNames.size(); ++i)
        if (kBuiltinNames[i] == n)
            return static_cast<int>(i);
    return -1;
}

// IsWord continues an identifier and allows digits; IsAlpha starts one and does not, so "3x" is
// never an identifier.
bool IsWord(unsigned char c) { return std::isalnum(c) || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Anything not listed, including "float", maps to Float. Callers pass only tokens that the checker
// has already confirmed to be type names.
VType TypeOf(const std::string& n)
{
    if (n == "point") return VType::Point;
    if (n == "color") return VType::Color;
    if (n == "color4") return VType::Color4;
    if (n == "string") return VType::String;
    if (n == "matrix") return VType::Matrix;
    return VType::Float;
}

// Thrown by the checker, the reader and Deeper at the first fault; CheckProgram and ReadProgram
// turn it into an error text and a line.
struct Fault {
    int line;
    std::string msg;
};

}  // namespace

// Appends tokens to t and stops at the first fault, filling err and errLine. Each token keeps the
// line where it starts; the line counter advances on every newline, including those inside block
// comments.
bool Tokenize(const std::string& text, std::vector<Token>& t, std::string& err, int& errLine)
{
    int line = 1;
    const size_t len = text.size();
    size_t i = 0;
    // Records the current line, which for a comment or a string is the line where it opened,
    // because the counter is not advanced before failing.
    auto fail = [&](const std::string& m) {
        err = m;
        errLine = line;
        return false;
    };
    while (i < len) {
        const unsigned char c = text[i];
        if (c == '\n') { ++line; ++i; continue; }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') { ++i; continue; }
        // The scan stops on the newline without consuming it, so the next pass counts that line.
        if (c == '/' && i + 1 < len && text[i + 1] == '/') {
            size_t e = text.find('\n', i);
            i = e == std::string::npos ? len : e;
            continue;
        }
        if (c == '/' && i + 1 < len && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            if (e == std::string::npos)
                return fail("comment opened here is never closed");
            for (size_t k = i; k < e; ++k)
                if (text[k] == '\n')
                    ++line;
            i = e + 2;
            continue;
        }
        // A string must close on its own line. A backslash skips the next character, so \" does
        // not end the string.
        if (c == '"') {
            size_t j = i + 1;
            while (j < len) {
                char d = text[j];
                if (d == '"' || d == '\n')
                    break;
                j += d == '\\' ? 2 : 1;
            }
            // Reached at the end of the text or at a newline before the closing quote.
            if (j >= len || text[j] != '"')
                return fail("string is not closed on its line");
            // The token text keeps both quotes and the escapes as written; Primary in the reader
            // strips them.
            t.push_back({TokKind::Str, text.substr(i, j - i + 1), line});
            i = j + 1;
            continue;
        }
        // Any '$' is a fault. Only the variable's text is gathered, to quote it: "$name" or
        // "${...}" up to the closing brace or the end of the line.
        if (c == '$') {
            std::string v = "$";
            size_t j = i + 1;
            if (j < len && text[j] == '{') {
                v += '{';
                ++j;
                while (j < len && text[j] != '}' && text[j] != '\n')
                    v += text[j++];
                if (j < len && text[j] == '}')
                    v += '}';
            } else {
                while (j < len && IsWord(static_cast<unsigned char>(text[j])))
                    v += text[j++];
            }
            return fail("unexpanded variable " + Quoted(v));
        }
        // numbers: 1, 1., 1.5, .5 with an optional exponent
        if (IsDigit(c) || (c == '.' && i + 1 < len && IsDigit(static_cast<unsigned char>(text[i + 1])))) {
            // Accepts 1, 1., 1.5 and .5; a '.' that is not followed by a digit is the dot operator
            // and is tokenized below.
            size_t j = i;
            if (IsDigit(c)) {
                while (j < len && IsDigit(static_cast<unsigned char>(text[j]))) ++j;
                if (j < len && text[j] == '.') ++j;
                while (j < len && IsDigit(static_cast<unsigned char>(text[j]))) ++j;
            } else {
                ++j;
                while (j < len && IsDigit(static_cast<unsigned char>(text[j]))) ++j;
            }
            // The exponent is taken only when a digit follows the 'e' or the sign. Otherwise j
            // stays at the 'e', and the check below reports it: "1e+" gives the fault "malformed
            // number '1e'".
            if (j < len && (text[j] == 'e' || text[j] == 'E')) {
                size_t k = j + 1;
                if (k < len && (text[k] == '+' || text[k] == '-')) ++k;
                if (k < len && IsDigit(static_cast<unsigned char>(text[k]))) {
                    while (k < len && IsDigit(static_cast<unsigned char>(text[k]))) ++k;
                    j = k;
                }
            }
            std::string n = text.substr(i, j - i);
            // A letter or '_' right after a number is refused rather than split, so "3x" is the
            // fault "malformed number '3x'" and not 3 followed by x.
            if (j < len && IsAlpha(static_cast<unsigned char>(text[j])))
                return fail("malformed number " + Quoted(n + text[j]));
            t.push_back({TokKind::Num, n, line});
            i = j;
            continue;
        }
        if (IsAlpha(c)) {
            size_t j = i;
            while (j < len && IsWord(static_cast<unsigned char>(text[j]))) ++j;
            t.push_back({TokKind::Id, text.substr(i, j - i), line});
            i = j;
            continue;
        }
        // Two-character operators are tried first, so "<=" is one token rather than '<' then '='.
        if (i + 1 < len) {
            std::string two = text.substr(i, 2);
            if (two == "==" || two == "!=" || two == "<=" || two == ">=" || two == "&&" || two == "||" ||
                two == "+=" || two == "-=" || two == "*=" || two == "/=") {
                t.push_back({TokKind::Op, two, line});
                i += 2;
                continue;
            }
        }
        if (std::string("(){}[];,=+-*/%<>!?:.^").find(static_cast<char>(c)) != std::string::npos && c != 0) {
            t.push_back({TokKind::Op, std::string(1, static_cast<char>(c)), line});
            ++i;
            continue;
        }
        // A printable ASCII character is shown as itself and any other byte as \xNN; the longest
        // form, "\x" plus two hex digits, fits the 8-byte buffer.
        char shown[8];
        if (c >= 0x20 && c < 0x7f)
            std::snprintf(shown, sizeof shown, "%c", c);
        else
            std::snprintf(shown, sizeof shown, "\\x%02x", c);
        return fail(std::string("unexpected character '") + shown + "'");
    }
    return true;
}

namespace {

// Checks bracket pairing on its own, before the grammar is checked, so a mismatch is reported at
// the closing bracket with the line of the opener. The stack holds pointers into toks, which is
// not changed while it runs.
bool CheckBrackets(const std::vector<Token>& toks, std::string& err, int& line)
{
    std::vector<const Token*> stack;
    for (const Token& t : toks) {
        if (t.kind != TokKind::Op)
            continue;
        if (t.text == "(" || t.text == "[" || t.text == "{") {
            stack.push_back(&t);
            continue;
        }
        // Only ')', ']' and '}' are closers; other operators are skipped.
        const char* open = t.text == ")" ? "(" : t.text == "]" ? "[" : t.text == "}" ? "{" : nullptr;
        if (!open)
            continue;
        if (stack.empty()) {
            err = Quoted(t.text) + " has no opening bracket";
            line = t.line;
            return false;
        }
        const Token* o = stack.back();
        stack.pop_back();
        // For example "(]" gives "']' does not match '(' opened on line N".
        if (o->text != open) {
            err = Quoted(t.text) + " does not match " + Quoted(o->text) + " opened on line " + std::to_string(o->line);
            line = t.line;
            return false;
        }
    }
    // With openers left over, the innermost unclosed one is reported.
    if (!stack.empty()) {
        err = Quoted(stack.back()->text) + " is never closed";
        line = stack.back()->line;
        return false;
    }
    return true;
}

// One level of nesting while it lives, for the checker and the reader
// alike: the level past the limit is a fault at the token the owner is at.
template <class Owner>
class Deeper {
public:
    // Binds to the owner's own m_depth, so every Deeper in one pass shares a single count. When
    // the limit is passed, the constructor throws and the destructor does not run; the Fault ends
    // the pass.
    explicit Deeper(Owner& o) : m_depth(o.m_depth)
    {
        if (++m_depth > kMaxDepth)
            throw Fault{o.Line(), "the code is nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)"};
    }
    ~Deeper() { --m_depth; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;

private:
    // A reference to the owner's count, which is why both Checker and Reader befriend this class.
    int& m_depth;
};

// The recursive-descent checker; throws Fault on the first fault.
class Checker {
public:
    // The first scope is pushed here. FunctionDef and ShaderDef each push a scope for their
    // parameters on top of it.
    Checker(const std::vector<Token>& t, int lastline) : m_t(t), m_lastline(lastline) { m_scopes.emplace_back(); }

    // A program is a sequence of shader headers and functions whose return type is a type name or
    // "void". Any other top-level token is a fault, and after the loop exactly one shader must
    // have been seen.
    void Program()
    {
        while (const Token* t = Peek()) {
            if (t->kind == TokKind::Id && kShaderKw.count(t->text)) { ShaderDef(); continue; }
            if (t->kind == TokKind::Id && (kTypes.count(t->text) || t->text == "void")) { FunctionDef(); continue; }
            Err("unexpected " + Shown(t) + " outside any function");
        }
        // m_shader holds the line of the first header; 0 means none, since lines start at 1.
        if (!m_shader)
            Err("no shader header (shader NAME( arguments ) { ... }) in the code");
    }

private:
    const Token* Peek(size_t k = 0) const { return m_i + k < m_t.size() ? &m_t[m_i + k] : nullptr; }
    // At the end of the tokens, the last line of the text, so a fault such as an unclosed block
    // points there.
    int Line() const { const Token* t = Peek(); return t ? t->line : m_lastline; }
    // Without a line, the fault is placed at the current token.
    [[noreturn]] void Err(const std::string& m, int line = -1) const { throw Fault{line < 0 ? Line() : line, m}; }
    static std::string Shown(const Token* t) { return t ? Quoted(t->text) : "the end of the code"; }
    // String tokens never match, so a quoted operator cannot be taken for syntax.
    bool Is(const char* v, size_t k = 0) const
    {
        const Token* t = Peek(k);
        return t && t->kind != TokKind::Str && t->text == v;
    }
    // Past the end it still advances m_i and returns null, so Peek stays null afterwards.
    const Token* Next() { return m_i < m_t.size() ? &m_t[m_i++] : (++m_i, nullptr); }
    const Token* Expect(const char* v, const std::string& what = "")
    {
        if (!Is(v))
            Err(std::string("expected '") + v + "'" + (what.empty() ? "" : " " + what) + ", found " + Shown(Peek()));
        return Next();
    }
    // Needs an identifier that is not a type, keyword or shader keyword. Global and builtin names
    // are allowed here and shadow the originals.
    const Token* Ident(const std::string& what)
    {
        const Token* t = Peek();
        if (!t || t->kind != TokKind::Id)
            Err("expected " + what + ", found " + Shown(t));
        if (kTypes.count(t->text) || kKeywords.count(t->text) || kShaderKw.count(t->text))
            Err(Quoted(t->text) + " is a reserved word and cannot be " + what);
        return Next();
    }
    // A duplicate is refused only within the innermost scope, so an inner block may reuse an outer
    // name. The message gives the first declaration's line.
    void Declare(const Token* t)
    {
        auto& scope = m_scopes.back();
        auto it = scope.find(t->text);
        if (it != scope.end())
            Err(Quoted(t->text) + " is declared twice (first on line " + std::to_string(it->second) + ")", t->line);
        scope[t->text] = t->line;
    }
    // Globals come first; then scopes are searched from the innermost outward.
    bool KnownVar(const std::string& n) const
    {
        if (kGlobals.count(n))
            return true;
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
            if (it->count(n))
                return true;
        return false;
    }
    friend class Deeper<Checker>;

    // Skips the return type. The name must not be a builtin or an earlier function, and it is
    // recorded before the body is checked, so the body may call it recursively.
    void FunctionDef()
    {
        Next();
        const Token* name = Ident("a function name");
        if (m_funcs.count(name->text) || BuiltinIndex(name->text) >= 0)
            Err("function " + Quoted(name->text) + " is defined twice");
        m_funcs.insert(name->text);
        Expect("(", "after function name " + Quoted(name->text));
        m_scopes.emplace_back();
        // Parameters come in groups "type name, name", separated by ',' or ';'. A ',' followed by
        // a type name starts a new group, so "(float a, b, color c)" declares a and b as floats
        // and c as a color.
        while (!Is(")")) {
            const Token* ty = Peek();
            if (!(ty && ty->kind == TokKind::Id && kTypes.count(ty->text)))
                Err("expected a parameter type, found " + Shown(ty));
            Next();
            Declare(Ident("a parameter name"));
            while (Is(",")) {
                Next();
                if (Peek() && kTypes.count(Peek()->text))
                    break;
                Declare(Ident("a parameter name"));
            }
            if (Is(";"))
                Next();
        }
        Expect(")");
        // Block(true) reuses the parameter scope, so a top-level declaration in the body cannot
        // repeat a parameter's name.
        Block(true);
        m_scopes.pop_back();
    }

    // Shader arguments are "type name = default", separated only by ';'. Each default is checked
    // before its name is declared, so it may use earlier arguments but not itself.
    void ShaderDef()
    {
        const Token* kw = Next();
        // Only one shader header is allowed per program.
        if (m_shader)
            Err("second shader header; the first is on line " + std::to_string(m_shader));
        m_shader = kw->line;
        Ident("the shader name");
        Expect("(", "after the shader name");
        m_scopes.emplace_back();
        while (!Is(")")) {
            const Token* ty = Peek();
            if (!(ty && ty->kind == TokKind::Id && kTypes.count(ty->text)))
                Err("malformed argument block: expected an argument type, found " + Shown(ty));
            Next();
            const Token* n = Ident("an argument name");
            if (!Is("="))
                Err("malformed argument block: argument " + Quoted(n->text) + " needs a default value ('= value')");
            Next();
            Expr();
            Declare(n);
            // A ',' here is refused with the "expected ';' or ')'" message, unlike function
            // parameters.
            if (Is(";")) { Next(); continue; }
            if (!Is(")"))
                Err("malformed argument block: expected ';' or ')' after argument " + Quoted(n->text) + ", found " +
                    Shown(Peek()));
        }
        Expect(")");
        Block(true);
        m_scopes.pop_back();
    }

    // With same set, the block shares the caller's scope instead of opening its own.
    void Block(bool same = false)
    {
        Deeper d(*this);
        Expect("{");
        if (!same)
            m_scopes.emplace_back();
        while (!Is("}")) {
            if (!Peek())
                Err("'{' is never closed");
            Statement();
        }
        Next();
        if (!same)
            m_scopes.pop_back();
    }

    // Skips the type. Each initializer is checked before its name is declared, so "float x = x;"
    // refers to an outer x or is a fault.
    void Declaration()
    {
        Next();
        while (true) {
            const Token* n = Ident("a variable name");
            if (Is("=")) { Next(); Expr(); }
            Declare(n);
            if (!Is(","))
                break;
            Next();
        }
    }

    // Every statement is one nesting level, and a nested block counts again through Block.
    void Statement()
    {
        Deeper d(*this);
        const Token* t = Peek();
        if (Is("{")) { Block(); return; }
        if (Is(";")) { Next(); return; }
        // A type name followed by '(' is a constructor used as an expression, as in
        // "color(1,0,0);", not a declaration.
        if (t->kind == TokKind::Id && kTypes.count(t->text) && !Is("(", 1)) {
            Declaration();
            Expect(";", "after the declaration");
            return;
        }
        if (t->kind == TokKind::Id && (t->text == "if" || t->text == "while")) {
            const std::string w = t->text;
            Next();
            Expect("(", "after '" + w + "'");
            Expr();
            Expect(")");
            Statement();
            // An "else" binds to the innermost "if" still being checked.
            if (w == "if" && Is("else")) { Next(); Statement(); }
            return;
        }
        if (t->kind == TokKind::Id && t->text == "for") {
            Next();
            Expect("(", "after 'for'");
            // The for header gets its own scope, so a variable declared in its initializer is gone
            // after the loop.
            m_scopes.emplace_back();
            if (!Is(";")) {
                const Token* u = Peek();
                if (u && u->kind == TokKind::Id && kTypes.count(u->text)) Declaration(); else Expr();
            }
            Expect(";", "in 'for'");
            if (!Is(";")) Expr();
            Expect(";", "in 'for'");
            if (!Is(")")) Expr();
            Expect(")");
            Statement();
            m_scopes.pop_back();
            return;
        }
        if (t->kind == TokKind::Id && t->text == "return") {
            Next();
            if (!Is(";")) Expr();
            Expect(";", "after 'return'");
            return;
        }
        if (t->kind == TokKind::Id && (t->text == "break" || t->text == "continue")) {
            const std::string w = t->text;
            Next();
            Expect(";", "after '" + w + "'");
            return;
        }
        // Reached only for an "else" with no "if" to bind to, since an "if" consumes its own
        // "else".
        if (t->kind == TokKind::Id && t->text == "else")
            Err("'else' without 'if'");
        Expr();
        Expect(";", "at the end of the statement");
    }

    // Returns 0 for anything that is not a binary operator. A higher rank binds tighter: '.' ranks
    // with '*' and '/', and '^' is tightest of all.
    static int Prec(const Token* t)
    {
        if (!t || t->kind != TokKind::Op) return 0;
        static const std::map<std::string, int> p = {{"||", 1}, {"&&", 2}, {"==", 3}, {"!=", 3}, {"<", 4},
            {">", 4}, {"<=", 4}, {">=", 4}, {"+", 5}, {"-", 5}, {"*", 6}, {"/", 6}, {"%", 6}, {".", 6}, {"^", 7}};
        auto it = p.find(t->text);
        return it == p.end() ? 0 : it->second;
    }

    // An assignment is valid when the left side was a single identifier or ended in ']'. The right
    // side is a full Expr, so "a = b = c" assigns right to left.
    void Expr()
    {
        Deeper d(*this);
        const size_t start = m_i;
        Ternary();
        const Token* t = Peek();
        if (t && t->kind == TokKind::Op &&
            (t->text == "=" || t->text == "+=" || t->text == "-=" || t->text == "*=" || t->text == "/=")) {
            const Token& lhs = m_t[start];
            // The fault is placed at the assignment operator's line but quotes the first token of
            // the left side.
            if (!((m_i - start == 1 && lhs.kind == TokKind::Id) || m_t[m_i - 1].text == "]"))
                Err("cannot assign to " + Shown(&lhs), t->line);
            Next();
            Expr();
        }
    }

    // The condition is a binary expression, the middle a full Expr (assignments allowed), and the
    // else part another Ternary, so "c ? a : d ? b : e" nests to the right.
    void Ternary()
    {
        Binary(1);
        if (Is("?")) {
            Next();
            Expr();
            Expect(":", "in '? :'");
            // each link of a chain "c ? a : c ? a : ..." is a level
            Deeper d(*this);
            Ternary();
        }
    }

    // Precedence climbing: the right operand is read with min set to p+1, so operators of the same
    // rank group to the left. In "a - b - c", the inner call stops at the second '-' and the loop
    // takes it, giving (a-b)-c.
    void Binary(int min)
    {
        Unary();
        while (true) {
            const Token* t = Peek();
            const int p = Prec(t);
            if (!p || p < min)
                break;
            Next();
            Binary(p + 1);
        }
    }

    // Guarded so that long prefix chains such as "- - - - x" count toward the nesting limit. Any
    // number of [index] suffixes may follow the primary.
    void Unary()
    {
        Deeper d(*this);
        if (Is("-") || Is("!") || Is("+")) { Next(); Unary(); return; }
        Primary();
        while (Is("[")) { Next(); Expr(); Expect("]"); }
    }

    // A name followed by '(' is a call: keywords and shader keywords are refused, and anything
    // else must be a type (constructor), a builtin, or a function defined earlier in the text.
    void Primary()
    {
        const Token* t = Peek();
        if (!t)
            Err("expected a value, found the end of the code");
        if (t->kind == TokKind::Num || t->kind == TokKind::Str) { Next(); return; }
        if (Is("(")) { Next(); Expr(); Expect(")"); return; }
        if (t->kind == TokKind::Id) {
            Next();
            if (Is("(")) {
                if (kKeywords.count(t->text) || kShaderKw.count(t->text))
                    Err(Quoted(t->text) + " is not a function", t->line);
                if (BuiltinIndex(t->text) < 0 && !kTypes.count(t->text) && !m_funcs.count(t->text))
                    Err("function " + Quoted(t->text) + " is used before it is declared", t->line);
                Next();
                if (!Is(")")) {
                    Expr();
                    while (Is(",")) { Next(); Expr(); }
                }
                Expect(")", "after the arguments of " + Quoted(t->text));
                return;
            }
            // A bare type or keyword cannot be used as a value.
            if (kTypes.count(t->text) || kKeywords.count(t->text) || kShaderKw.count(t->text))
                Err(Quoted(t->text) + " cannot stand here", t->line);
            if (!KnownVar(t->text))
                Err(Quoted(t->text) + " is used before it is declared", t->line);
            return;
        }
        Err("expected a value, found " + Shown(t));
    }

    const std::vector<Token>& m_t;
    size_t m_i = 0;
    int m_lastline;
    int m_shader = 0;
    int m_depth = 0;
    std::vector<std::unordered_map<std::string, int>> m_scopes;
    std::set<std::string> m_funcs;
};

// The number of the last line of the text. A final newline does not start a new line: "a\nb\n"
// gives 2, and an empty text gives 1.
int LastLine(const std::string& text)
{
    int n = 0;
    for (char c : text)
        if (c == '\n')
            ++n;
    return 1 + n - (!text.empty() && text.back() == '\n' ? 1 : 0);
}

// ---------------------------------------------------------------- reader

// Reads checked tokens into the tree, resolving names to slots as the
// shading core needs them.
class Reader {
public:
    // The tree is charged to memory as it grows.
    Reader(const std::vector<Token>& t, Account& memory) : m_t(t), m_memory(memory) {}

    // The line of the token the reader is at.
    int Line() const
    {
        const Token* t = Peek();
        return t ? t->line : (m_t.empty() ? 1 : m_t.back().line);
    }

    // Assumes tokens that have passed the checker: anything other than a shader keyword is read as
    // a function without further checks, and a second shader is not refused here.
    std::unique_ptr<Program> Read()
    {
        auto prog = std::make_unique<Program>();
        m_prog = prog.get();
        bool have = false;
        while (Peek()) {
            if (kShaderKw.count(Peek()->text)) {
                ShaderDef();
                have = true;
                continue;
            }
            FunctionDef();
        }
        if (!have)
            Fail("no shader");
        return prog;
    }

private:
    // Maps each visible name to its frame slot and type.
    struct Scope {
        std::unordered_map<std::string, std::pair<int, VType>> vars;
    };

    const Token* Peek(size_t k = 0) const { return m_i + k < m_t.size() ? &m_t[m_i + k] : nullptr; }
    bool Is(const char* v, size_t k = 0) const
    {
        const Token* t = Peek(k);
        return t && t->kind != TokKind::Str && t->text == v;
    }
    [[noreturn]] void Fail(const std::string& m) const { throw Fault{Line(), m}; }
    // Consumes one token, failing at the end of the code rather than returning null as the
    // checker's Next does.
    const Token& Nx()
    {
        if (m_i >= m_t.size())
            Fail("unexpected end of the code");
        return m_t[m_i++];
    }
    void Need(const char* v)
    {
        if (!Is(v))
            Fail(std::string("expected ") + v);
        ++m_i;
    }
    bool IsType(size_t k = 0) const
    {
        const Token* t = Peek(k);
        return t && t->kind == TokKind::Id && kTypes.count(t->text);
    }
    // Charges the name before taking a slot, so a refused charge takes none. Slots count up from 0
    // in each function or shader, and m_frame keeps the highest count reached as the frame size.
    int Declare(const std::string& n, VType ty)
    {
        m_memory.Debit(kNameBytes + TextBytes(n));
        int slot = m_next++;
        if (m_next > m_frame)
            m_frame = m_next;
        m_scopes.back().vars[n] = {slot, ty};
        return slot;
    }
    // Innermost scope first, so an inner declaration shadows an outer one.
    const std::pair<int, VType>* Find(const std::string& n) const
    {
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
            auto f = it->vars.find(n);
            if (f != it->vars.end())
                return &f->second;
        }
        return nullptr;
    }
    void Push() { m_scopes.emplace_back(); }
    void Pop() { m_scopes.pop_back(); }

    // What the tree takes is charged as it grows: each node with its place
    // in its parent's list (which may be twice as long as it holds) and the
    // allocation of its own list of parts (a statement's two lists); each
    // declared name with its entry in a scope (still charged when the scope
    // ends) and its place in its declaration; each function with its place
    // in the program's list and in the index of functions.
    static constexpr size_t kExprBytes = sizeof(Expr) + 2 * kAllocationBytes + 2 * sizeof(void*);
    static constexpr size_t kStmtBytes = sizeof(Stmt) + 3 * kAllocationBytes + 2 * sizeof(void*);
    static constexpr size_t kNameBytes = sizeof(std::pair<const std::string, std::pair<int, VType>>) +
                                         kAllocationBytes + 4 * sizeof(void*) + 2 * sizeof(int);
    // The name itself is charged separately, twice, in FunctionDef: once for the Function and once
    // for its key in m_funcIndex.
    static constexpr size_t kFunctionBytes = 2 * sizeof(Function) + kNameBytes;
    // The charge comes before the allocation, so OutOfMemory leaves nothing allocated for the new
    // statement.
    std::unique_ptr<Stmt> NewStmt()
    {
        m_memory.Debit(kStmtBytes);
        return std::make_unique<Stmt>();
    }

    // The same nesting limit as the checker's, counted where it counts,
    // before the reader descends.
    friend class Deeper<Reader>;

    // Only the fixed node size is charged here; any text the node holds is charged when Mark is
    // called.
    std::unique_ptr<Expr> Node(Op op, int line)
    {
        m_memory.Debit(kExprBytes);
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->line = line;
        return e;
    }
    // Tree depth guard: every node records its depth; too deep trees are refused.
    std::unique_ptr<Expr> Mark(std::unique_ptr<Expr> e)
    {
        // Charges the node's text, which is set only after Node. The depth is one more than the
        // deepest child: a chain of 5000 '+' operators reaches depth 5001 and is refused.
        m_memory.Debit(TextBytes(e->str));
        int d = 0;
        for (auto& k : e->kids)
            if (k && k->depth > d)
                d = k->depth;
        if (d + 1 > kMaxTreeDepth)
            Fail("an expression is too long (more than " + std::to_string(kMaxTreeDepth) + " levels)");
        e->depth = d + 1;
        return e;
    }

    // Each function starts with no scopes from earlier functions and with slot numbering back at
    // 0.
    void FunctionDef()
    {
        ++m_i;  // type or void
        Function f;
        f.line = Peek() ? Peek()->line : 0;
        f.name = Nx().text;
        // The name is held twice, in the Function and as the key in m_funcIndex, hence twice its
        // text.
        m_memory.Debit(kFunctionBytes + 2 * TextBytes(f.name));
        Need("(");
        m_scopes.clear();
        Push();
        m_next = m_frame = 0;
        // parameters
        while (!Is(")")) {
            // Parameters follow the checker's grouping: after a ',', a name with no type of its
            // own takes the group's type. "(float a, b, color c)" gives params Float, Float, Color
            // in slots 0, 1 and 2.
            VType ty = TypeOf(Nx().text);
            f.params.push_back(ty);
            Declare(Nx().text, ty);
            while (Is(",")) {
                ++m_i;
                if (IsType())
                    break;
                f.params.push_back(ty);
                Declare(Nx().text, ty);
            }
            if (Is(";"))
                ++m_i;
        }
        Need(")");
        // visible to its own body (recursion)
        const size_t index = m_prog->funcs.size();
        // Registered before the body is read, so a recursive call resolves to this index.
        m_funcIndex[f.name] = static_cast<int>(index);
        m_prog->funcs.push_back(std::move(f));
        auto body = BlockStmt(true);
        // The entry is reached by index after the body is read, not through a reference taken
        // before.
        m_prog->funcs[index].body = std::move(body);
        // The maximum number of slots live at once, since blocks that close give their slots back
        // for reuse.
        m_prog->funcs[index].frameSize = m_frame;
        Pop();
    }

    // The arguments become Decl statements at the head of the shader's block, in order, so their
    // defaults run before the body. The body's statements join that same block and scope.
    void ShaderDef()
    {
        m_prog->shader.line = Peek()->line;
        m_prog->kind = Nx().text;
        m_prog->name = Nx().text;
        Need("(");
        m_scopes.clear();
        Push();
        m_next = m_frame = 0;
        auto body = NewStmt();
        body->kind = St::Block;
        while (!Is(")")) {
            const Token& tt = Nx();
            VType ty = TypeOf(tt.text);
            std::string n = Nx().text;
            Need("=");
            auto e = ExprNode();
            auto d = NewStmt();
            d->kind = St::Decl;
            d->line = tt.line;
            d->type = ty;
            // The default was read before the name is declared, matching the checker, so it cannot
            // refer to its own argument.
            d->slots.push_back(Declare(n, ty));
            d->exprs.push_back(std::move(e));
            body->body.push_back(std::move(d));
            if (Is(";"))
                ++m_i;
        }
        Need(")");
        Need("{");
        while (!Is("}"))
            body->body.push_back(Statement());
        ++m_i;
        m_prog->shader.name = m_prog->name;
        m_prog->shader.body = std::move(body);
        m_prog->shader.frameSize = m_frame;
        Pop();
    }

    // An inner block takes new slots above its enclosing ones and gives them back when it closes.
    // For example, in a function with parameter a (slot 0), "{ float b; } { float c; }" puts both
    // b and c in slot 1, and the frame size is 2.
    std::unique_ptr<Stmt> BlockStmt(bool same)
    {
        Deeper deeper(*this);
        auto b = NewStmt();
        b->kind = St::Block;
        b->line = Peek() ? Peek()->line : 0;
        Need("{");
        if (!same)
            Push();
        const int saved = m_next;
        while (!Is("}")) {
            if (!Peek())
                Fail("'{' is never closed");
            b->body.push_back(Statement());
        }
        ++m_i;
        if (!same) {
            Pop();
            m_next = saved;
        }
        return b;
    }

    // A Decl keeps slots and exprs in parallel, one entry per name; the expr is null when the name
    // has no initializer.
    std::unique_ptr<Stmt> Declaration()
    {
        auto d = NewStmt();
        d->kind = St::Decl;
        d->line = Peek()->line;
        d->type = TypeOf(Nx().text);
        while (true) {
            std::string n = Nx().text;
            std::unique_ptr<Expr> e;
            if (Is("=")) {
                ++m_i;
                e = ExprNode();
            }
            d->slots.push_back(Declare(n, d->type));
            d->exprs.push_back(std::move(e));
            if (!Is(","))
                break;
            ++m_i;
        }
        return d;
    }

    // The statement node is allocated before its kind is known. An empty ';' becomes an empty
    // Block.
    std::unique_ptr<Stmt> Statement()
    {
        Deeper deeper(*this);
        const Token* t = Peek();
        if (!t)
            Fail("unexpected end of the code");
        if (Is("{"))
            return BlockStmt(false);
        auto s = NewStmt();
        s->line = t->line;
        if (Is(";")) {
            ++m_i;
            s->kind = St::Block;
            return s;
        }
        // As in the checker, a type followed by '(' is a constructor expression, not a
        // declaration.
        if (IsType() && !Is("(", 1)) {
            auto d = Declaration();
            Need(";");
            return d;
        }
        const std::string w = t->kind == TokKind::Id ? t->text : "";
        if (w == "if" || w == "while") {
            ++m_i;
            Need("(");
            // For if and while, exprs[0] is the condition and body[0] the branch; an if's else
            // branch goes in body[1].
            s->kind = w == "if" ? St::If : St::While;
            s->exprs.push_back(ExprNode());
            Need(")");
            s->body.push_back(SubStatement());
            if (w == "if" && Is("else")) {
                ++m_i;
                s->body.push_back(SubStatement());
            }
            return s;
        }
        // The header's scope and slots last until the loop ends, so an initializer's variable
        // keeps its slot through the condition, the step and the body.
        if (w == "for") {
            ++m_i;
            Need("(");
            Push();
            const int saved = m_next;
            s->kind = St::For;
            std::unique_ptr<Stmt> init;
            if (!Is(";")) {
                if (IsType()) {
                    init = Declaration();
                } else {
                    init = NewStmt();
                    init->kind = St::Expr;
                    init->exprs.push_back(ExprNode());
                }
            }
            Need(";");
            std::unique_ptr<Expr> cond = Is(";") ? nullptr : ExprNode();
            Need(";");
            std::unique_ptr<Expr> step = Is(")") ? nullptr : ExprNode();
            Need(")");
            // The layout is fixed: body[0] is the initializer and exprs[0] and exprs[1] are the
            // condition and step, each of which may be null; body[1] is the loop body.
            s->body.push_back(std::move(init));
            s->body.push_back(SubStatement());
            s->exprs.push_back(std::move(cond));
            s->exprs.push_back(std::move(step));
            Pop();
            m_next = saved;
            return s;
        }
        if (w == "return") {
            ++m_i;
            s->kind = St::Return;
            if (!Is(";"))
                s->exprs.push_back(ExprNode());
            Need(";");
            return s;
        }
        if (w == "break" || w == "continue") {
            ++m_i;
            s->kind = w == "break" ? St::Break : St::Continue;
            Need(";");
            return s;
        }
        s->kind = St::Expr;
        s->exprs.push_back(ExprNode());
        Need(";");
        return s;
    }

    // The body of if, while and for is a block of its own.
    std::unique_ptr<Stmt> SubStatement()
    {
        // A braced body opens its scope through BlockStmt. Any other body gets one here, so "if
        // (c) float y = 1;" does not leave y visible after the if.
        if (Is("{"))
            return Statement();
        Push();
        const int saved = m_next;
        auto s = Statement();
        Pop();
        m_next = saved;
        return s;
    }

    // The left side is read as an ordinary expression first. Only after an assignment operator is
    // seen is its first token resolved as the target, and the expression already built from it is
    // kept only for the index form.
    std::unique_ptr<Expr> ExprNode()
    {
        Deeper deeper(*this);
        const size_t start = m_i;
        auto lhs = Ternary();
        const size_t lhsEnd = m_i;
        const Token* t = Peek();
        if (!(t && t->kind == TokKind::Op &&
              (t->text == "=" || t->text == "+=" || t->text == "-=" || t->text == "*=" || t->text == "/=")))
            return lhs;
        const int line = t->line;
        const std::string op = Nx().text;
        // The right side is read before the target is resolved, so "a = b = c" nests as a = (b =
        // c).
        auto rhs = ExprNode();
        const Token& target = m_t[start];
        // Assignment operators are coded 0 to 4, for =, +=, -=, *= and /= in that order.
        uint8_t aop = op == "=" ? 0 : op == "+=" ? 1 : op == "-=" ? 2 : op == "*=" ? 3 : 4;
        auto a = Node(Op::Assign, line);
        a->aop = aop;
        if (target.kind != TokKind::Id)
            Fail("cannot assign to " + Quoted(target.text));
        // A local shadows a global of the same name; PI is neither, so assigning to it fails.
        if (const auto* v = Find(target.text)) {
            a->slot = v->first;
            a->type = v->second;
        } else {
            int g = -1;
            for (int k = 0; k < G_COUNT; ++k)
                if (kGlobalNames[k] == target.text)
                    g = k;
            if (g < 0)
                Fail("cannot assign to " + Quoted(target.text));
            a->global = true;
            a->slot = g;
            a->type = kGlobalTypes[g];
        }
        // Only one level of index is allowed, on the same variable: "x[i] = v" keeps i as kids[0]
        // and v as kids[1], while "x[i][j] = v" fails because the base of the outer Index is
        // itself an Index.
        if (lhsEnd > start + 1 && m_t[start + 1].text == "[") {
            // NAME[index] op= value: lhs is Index(Var, index)
            if (lhs->op != Op::Index || lhs->kids[0]->op != (a->global ? Op::Global : Op::Local) ||
                lhs->kids[0]->slot != a->slot)
                Fail("cannot assign to this component");
            a->op = Op::AssignIndex;
            a->kids.push_back(std::move(lhs->kids[1]));
            a->kids.push_back(std::move(rhs));
            return Mark(std::move(a));
        }
        a->kids.push_back(std::move(rhs));
        return Mark(std::move(a));
    }

    std::unique_ptr<Expr> Ternary()
    {
        auto c = Binary(1);
        if (!Is("?"))
            return c;
        const int line = Peek()->line;
        ++m_i;
        auto a = ExprNode();
        Need(":");
        // As in the checker, each link of a chain is one level, since the recursion does not pass
        // through ExprNode.
        Deeper deeper(*this);
        auto b = Ternary();
        auto e = Node(Op::Ternary, line);
        e->kids.push_back(std::move(c));
        e->kids.push_back(std::move(a));
        e->kids.push_back(std::move(b));
        return Mark(std::move(e));
    }

    // Uses the same ranks as the checker's Prec, so the tree groups operators exactly as the
    // checked text was grouped; op is set only when a rank is returned.
    static int Prec(const Token* t, Op& op)
    {
        if (!t || t->kind != TokKind::Op) return 0;
        static const std::map<std::string, std::pair<int, Op>> p = {
            {"||", {1, Op::Or}}, {"&&", {2, Op::And}}, {"==", {3, Op::Eq}}, {"!=", {3, Op::Ne}},
            {"<", {4, Op::Lt}}, {">", {4, Op::Gt}}, {"<=", {4, Op::Le}}, {">=", {4, Op::Ge}},
            {"+", {5, Op::Add}}, {"-", {5, Op::Sub}}, {"*", {6, Op::Mul}}, {"/", {6, Op::Div}},
            {"%", {6, Op::Mod}}, {".", {6, Op::Dot}}, {"^", {7, Op::Cross}}};
        auto it = p.find(t->text);
        if (it == p.end()) return 0;
        op = it->second.second;
        return it->second.first;
    }

    std::unique_ptr<Expr> Binary(int min)
    {
        auto l = Unary();
        while (true) {
            Op op;
            const Token* t = Peek();
            const int p = Prec(t, op);
            if (!p || p < min)
                break;
            const int line = t->line;
            ++m_i;
            auto r = Binary(p + 1);
            auto e = Node(op, line);
            e->kids.push_back(std::move(l));
            e->kids.push_back(std::move(r));
            // The node built so far becomes the left child of the next one, so the tree's depth
            // grows with each operator while the recursion does not.
            l = Mark(std::move(e));
        }
        return l;
    }

    std::unique_ptr<Expr> Unary()
    {
        Deeper deeper(*this);
        if (Is("-") || Is("!")) {
            const int line = Peek()->line;
            const bool neg = Is("-");
            ++m_i;
            auto e = Node(neg ? Op::Neg : Op::Not, line);
            e->kids.push_back(Unary());
            return Mark(std::move(e));
        }
        // A unary '+' is dropped and builds no node.
        if (Is("+")) {
            ++m_i;
            return Unary();
        }
        auto e = Primary();
        while (Is("[")) {
            const int line = Peek()->line;
            ++m_i;
            auto i = ExprNode();
            Need("]");
            auto x = Node(Op::Index, line);
            x->kids.push_back(std::move(e));
            x->kids.push_back(std::move(i));
            e = Mark(std::move(x));
        }
        return e;
    }

    std::unique_ptr<Expr> Primary()
    {
        // The token is consumed before its kind is known, so Is("(") below looks at the token
        // after a name.
        const Token& t = Nx();
        if (t.kind == TokKind::Num) {
            auto e = Node(Op::Num, t.line);
            e->num = NumberLiteral(t.text);
            return Mark(std::move(e));
        }
        if (t.kind == TokKind::Str) {
            auto e = Node(Op::Str, t.line);
            std::string v;
            for (size_t k = 1; k + 1 < t.text.size(); ++k) {
                if (t.text[k] == '\\' && k + 2 < t.text.size())
                    ++k;
                v += t.text[k];
            }
            e->str = v;
            return Mark(std::move(e));
        }
        // Parentheses build no node of their own.
        if (t.kind == TokKind::Op && t.text == "(") {
            auto e = ExprNode();
            Need(")");
            return e;
        }
        if (Is("(")) {
            ++m_i;
            std::vector<std::unique_ptr<Expr>> args;
            if (!Is(")")) {
                args.push_back(ExprNode());
                while (Is(",")) {
                    ++m_i;
                    args.push_back(ExprNode());
                }
            }
            Need(")");
            std::unique_ptr<Expr> e;
            // The call's name decides its kind: type names become constructors, then builtins take
            // their list index as slot, then user functions take their index in the program.
            if (kTypes.count(t.text)) {
                e = Node(Op::Construct, t.line);
                e->type = TypeOf(t.text);
            } else if (int b = BuiltinIndex(t.text); b >= 0) {
                e = Node(Op::CallBuiltin, t.line);
                e->slot = b;
            } else {
                auto f = m_funcIndex.find(t.text);
                if (f == m_funcIndex.end())
                    Fail("function " + Quoted(t.text) + " is used before it is declared");
                e = Node(Op::CallUser, t.line);
                e->slot = f->second;
            }
            // The name is kept in str for every call and is charged by Mark.
            e->str = t.text;
            e->kids = std::move(args);
            return Mark(std::move(e));
        }
        if (const auto* v = Find(t.text)) {
            auto e = Node(Op::Local, t.line);
            e->slot = v->first;
            return Mark(std::move(e));
        }
        // PI becomes a number constant unless a local of that name shadows it.
        if (t.text == "PI") {
            auto e = Node(Op::Num, t.line);
            e->num = 3.14159265358979;
            return Mark(std::move(e));
        }
        for (int k = 0; k < G_COUNT; ++k)
            if (kGlobalNames[k] == t.text) {
                auto e = Node(Op::Global, t.line);
                e->slot = k;
                return Mark(std::move(e));
            }
        Fail(Quoted(t.text) + " is used before it is declared");
    }

    // Number literals as perl reads them: digits with a leading 0 are octal.
    double NumberLiteral(const std::string& s)
    {
        // Octal applies only to two or more characters that are all digits with a leading 0: "017"
        // is 15 and "08" is refused. A lone "0" and "0.5" go to strtod.
        bool digits = s.size() > 1 && s[0] == '0';
        for (char c : s)
            if (!IsDigit(static_cast<unsigned char>(c)))
                digits = false;
        if (digits) {
            double v = 0;
            for (char c : s) {
                if (c > '7')
                    Fail("illegal octal digit '" + std::string(1, c) + "' in " + Shown(s));
                v = v * 8 + (c - '0');
            }
            return v;
        }
        return std::strtod(s.c_str(), nullptr);
    }

    const std::vector<Token>& m_t;
    size_t m_i = 0;
    Program* m_prog = nullptr;
    std::vector<Scope> m_scopes;
    int m_next = 0, m_frame = 0;
    std::unordered_map<std::string, int> m_funcIndex;
    int m_depth = 0;
    Account& m_memory;
};

}  // namespace

// Tokenizer, bracket check and grammar check run in order, and the first fault fills error and
// line. An empty error means success, and only then are the tokens handed out.
CheckResult CheckProgram(const std::string& text, std::vector<Token>* toksOut)
{
    CheckResult r;
    std::vector<Token> toks;
    if (!Tokenize(text, toks, r.error, r.line))
        return r;
    if (!CheckBrackets(toks, r.error, r.line))
        return r;
    try {
        Checker c(toks, LastLine(text));
        c.Program();
    } catch (const Fault& f) {
        r.error = f.msg;
        r.line = f.line;
        return r;
    }
    if (toksOut)
        *toksOut = std::move(toks);
    return r;
}

std::unique_ptr<Program> ReadProgram(const std::string& text, std::string& err, int& errLine)
{
    // A longer program could take more memory to read than a render may.
    if (text.size() > kMaxProgramBytes) {
        err = "the code is too long (more than " + std::to_string(kMaxProgramBytes >> 20) + " MB)";
        // The reported line is the one the size limit falls on.
        errLine = LastLine(text.substr(0, kMaxProgramBytes));
        return nullptr;
    }
    std::vector<Token> toks;
    CheckResult c = CheckProgram(text, &toks);
    if (!c.error.empty()) {
        err = c.error;
        errLine = c.line;
        return nullptr;
    }
    // The source and its tokens are charged first, then the tree.
    Account memory(kMaxProgramMemory, "its program takes");
    // The account is local to this read, so its bound covers one program. Its "what" text makes an
    // overrun read, for example, "its program takes more than N MB".
    Reader r(toks, memory);
    try {
        // Covers the source text, the whole token array at its capacity and its allocation, plus
        // each token's own text when that lives outside the string object.
        size_t tokens = text.size() + toks.capacity() * sizeof(Token) + kAllocationBytes;
        for (const Token& t : toks)
            tokens += TextBytes(t.text);
        memory.Debit(tokens);
        return r.Read();
    } catch (const Fault& f) {
        err = "cannot translate: " + f.msg;
        errLine = f.line;
        return nullptr;
    } catch (const OutOfMemory& e) {
        // The account's message is wrapped, so the full text reads "the code is too large to read
        // (its program takes more than N MB)", reported at the token the reader had reached.
        err = std::string("the code is too large to read (") + e.what() + ")";
        errLine = r.Line();
        return nullptr;
    }
}

}  // namespace dudi
