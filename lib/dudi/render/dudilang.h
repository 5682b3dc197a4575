// The dudi shading language read into a tree: tokens, the checker (the same
// rules and messages as the library's code filter) and the program tree the
// shading core runs. See LANGUAGE.txt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dudi {

enum class TokKind : uint8_t { Id, Num, Str, Op };

struct Token {
    TokKind kind;
    std::string text;
    int line;
};

// Splits source text into tokens; on a fault fills err and errLine.
bool Tokenize(const std::string& text, std::vector<Token>& toks, std::string& err, int& errLine);

// The checker's verdict on a whole program: an empty error when it passes.
struct CheckResult {
    std::string error;
    int line = 0;
};
CheckResult CheckProgram(const std::string& text, std::vector<Token>* toksOut = nullptr);

// ---------------------------------------------------------------- the tree

enum class VType : uint8_t { Float, Point, Color, Color4, String, Matrix };

enum class Builtin : uint8_t {
    Sin, Cos, Tan, Asin, Acos, Atan, Pow, Exp, Log, Sqrt, Abs, Sign, Floor, Ceil, Round, Mod, Min, Max,
    Clamp, Mix, Step, Smoothstep, Noise, Snoise, Cellnoise, Length, Normalize, Distance, Dot, Cross,
    Faceforward, Reflect, Transform, Ntransform, Vtransform, Texture, Environment, Comp, Setcomp, Xcomp,
    Ycomp, Zcomp, Luminance, Diffuse, Specular, Ambient, Printf, Format, Concat, Rotate, Translate, Scale,
    Identity
};

// Global variables of a shader, in slot order.
enum Global : uint8_t { G_P, G_N, G_Ng, G_I, G_E, G_L, G_Cl, G_Ol, G_Cs, G_Os, G_Ci, G_Oi, G_s, G_t, G_u, G_v,
    G_du, G_dv, G_time, G_COUNT };

enum class Op : uint8_t {
    Num, Str, Local, Global, Add, Sub, Mul, Div, Mod, Dot, Cross, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Neg, Not,
    Index, Ternary, CallBuiltin, CallUser, Construct, Assign, AssignIndex
};

struct Expr {
    Op op;
    uint8_t aop = 0;        // Assign: 0 '=', 1 '+=', 2 '-=', 3 '*=', 4 '/='
    VType type = VType::Float;  // Construct, Assign: the type converted to
    bool global = false;    // Assign targets
    int slot = 0;           // Local/Global slot, builtin or function index
    int line = 0;
    int depth = 0;          // of the tree below it, itself included
    double num = 0;
    std::string str;
    std::vector<std::unique_ptr<Expr>> kids;
};

enum class St : uint8_t { Block, Decl, Expr, If, While, For, Return, Break, Continue };

struct Stmt {
    St kind;
    int line = 0;
    VType type = VType::Float;                   // Decl
    std::vector<int> slots;                      // Decl: one per name
    std::vector<std::unique_ptr<Expr>> exprs;    // Decl: initialiser per name (may be null); others: cond etc.
    std::vector<std::unique_ptr<Stmt>> body;     // Block; If: then, else; loops: init, body
};

struct Function {
    std::string name;
    std::vector<VType> params;   // parameter i lives in slot i
    int frameSize = 0;
    int line = 0;                // of its header
    std::unique_ptr<Stmt> body;
};

struct Program {
    std::string kind;        // surface, displacement, light, volume, imager (or shader)
    std::string name;
    std::vector<Function> funcs;
    Function shader;         // its arguments are declarations at the head of its body
};

// The longest program read, and what reading it may take: the source, its
// tokens and the tree. The tokens of a program within its length take less
// than a third of that, and so does what the checker holds besides them.
constexpr size_t kMaxProgramBytes = 1u << 20;
constexpr size_t kMaxProgramMemory = 160u << 20;

// Checks and reads a whole program. On a fault fills err and errLine and
// returns null. Programs nested deeper than the reader's limit are refused,
// and so are programs whose tree takes more than kMaxProgramMemory.
std::unique_ptr<Program> ReadProgram(const std::string& text, std::string& err, int& errLine);

}  // namespace dudi
