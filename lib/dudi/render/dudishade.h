// The shading core: values of the dudi language, its built-in functions and
// a machine that runs a read program for one surface point. One machine per
// thread; the program and the texture cache are shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "dudilang.h"
#include "dudisgi.h"

namespace dudi {

enum class VK : uint8_t { Undef, Num, Str, Vec, Mat };

struct Heap {
    std::string s;
    double m[16];
};

// A value as the language has it: a number, a text, a point or colour of
// three or four components, or a matrix. Missing arguments are undefined.
struct Value {
    VK k = VK::Undef;
    uint8_t n = 0;  // components of a Vec
    double a[4] = {0, 0, 0, 0};
    std::shared_ptr<const Heap> h;  // Str, Mat

    static Value Num(double v)
    {
        Value r;
        r.k = VK::Num;
        r.a[0] = v;
        return r;
    }
    static Value Vec3(double x, double y, double z)
    {
        Value r;
        r.k = VK::Vec;
        r.n = 3;
        r.a[0] = x, r.a[1] = y, r.a[2] = z;
        return r;
    }
    static Value Str(std::string s);
    static Value Mat(const double* m);
};

// A fault while shading (too deep recursion, an impossible component).
struct ShadeError : std::runtime_error {
    int line;
    ShadeError(int l, const std::string& m) : std::runtime_error(m), line(l) {}
};

// Texture images read once per file name; a file that cannot be read is
// reported once and reads black.
class TextureCache {
public:
    explicit TextureCache(std::string base) : m_base(std::move(base)) {}
    const Image* Get(const std::string& file);

private:
    std::string m_base;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Image>> m_images;
};

// The evaluated arguments of a call.
struct Args {
    const Value* v;
    size_t n;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const Value& operator[](size_t i) const { return v[i]; }
    const Value& back() const { return v[n - 1]; }
    const Value* begin() const { return v; }
    const Value* end() const { return v + n; }
};

// Room for the arguments of a call: on the stack for the usual few.
struct ArgList {
    Value small[6];
    std::vector<Value> big;
};

// Where printf writes; shared by every machine.
void ShaderOutput(const std::string& line);

class Machine {
public:
    Machine(const Program& prog, TextureCache& tex) : m_prog(prog), m_tex(tex) { m_stack.reserve(4096); }

    Value g[G_COUNT];

    // Runs the shader with the globals as set.
    void Run();

    // Lighting used by the renderer for shaders other than surfaces.
    Value Diffuse(const Value& n);

private:
    enum class Flow { Normal, Break, Continue, Return };

    Value Eval(const Expr& e);
    Args EvalArgs(const Expr& call, ArgList& list);
    Flow Exec(const Stmt& s);
    Value Call(const Function& f, const Expr& call);
    Value CallBuiltin(const Expr& e);
    void CheckStack(int line);

    const Program& m_prog;
    TextureCache& m_tex;
    std::vector<Value> m_stack;
    size_t m_base = 0;
    Value m_ret;
    int m_depth = 0;
    const char* m_stackTop = nullptr;
    std::map<std::string, const Image*> m_texSeen;
};

// Helpers that the renderer shares with the built-ins.
double PerlNum(const Value& v);
Value ConvPoint(const Value& v);
Value Normalize(const Value& v);
Value Cross(const Value& a, const Value& b);
double Noise3(double x, double y, double z);

// Maximum stack a shading thread may use for nested calls and expressions.
constexpr size_t kShadeStackUse = 48u << 20;

}  // namespace dudi
