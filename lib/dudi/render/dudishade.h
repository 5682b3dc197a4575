// The shading core: values of the dudi language, its built-in functions and
// a machine that runs a read program for one surface point. One machine per
// thread; the program and the texture cache are shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dudilang.h"
#include "dudisgi.h"

namespace dudi {

enum class VK : uint8_t { Undef, Num, Str, Vec, Mat };

// Calls nest at most this deep.
constexpr int kMaxCallDepth = 10000;

// The stack a shading thread may use for nested calls and expressions (a
// call of a plain recursion takes about 1 KB of it), and the room kept
// below that for what runs past the last check: built-ins, the C library,
// the unwinding of a fault. The address sanitizer's frames are larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif
#else
constexpr size_t kStackScale = 1;
#endif
constexpr size_t kShadeStackUse = kStackScale * (16u << 20);
constexpr size_t kStackMargin = kStackScale * (256u << 10);

// What the values of one shading thread may take, and of all together:
// the value stack and the texts. A text is at most kMaxTextLength bytes.
constexpr size_t kThreadValueBytes = 32u << 20;
constexpr size_t kAllValueBytes = 128u << 20;
constexpr size_t kMaxTextLength = 1u << 20;
// The bytes the texture images of a render may take together.
constexpr size_t kTextureBytes = 256u << 20;

// More memory than a render may take: reported with the line that asked.
struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The account of the values of one shading thread (set while its machine
// lives) and of all threads: charged before memory is taken, credited when
// it is given back.
class ValueAccount {
public:
    // Throws OutOfMemory when the bytes do not fit.
    void Charge(size_t bytes);
    void Credit(size_t bytes);
    static ValueAccount* Current();
    static void SetCurrent(ValueAccount* a);

private:
    size_t m_bytes = 0;
};

struct Heap {
    std::string s;
    double m[16];
    ValueAccount* account = nullptr;  // charged for s
    size_t charged = 0;
    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();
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

// Texture images read once per file (the file a name leads to, whatever
// the spelling: its device and inode), together at most kTextureBytes; a
// file that cannot be read is reported once and reads black.
class TextureCache {
public:
    explicit TextureCache(std::string base) : m_base(std::move(base)) {}
    // Null for a file that cannot be read; throws OutOfMemory when the
    // image does not fit beside the ones held.
    const Image* Get(const std::string& file);

private:
    std::string m_base;
    std::mutex m_mutex;
    std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<Image>> m_images;
    size_t m_bytes = 0;
    // Names that lead to no file, each reported once; the faults reported
    // are bounded, and so are the names kept.
    std::set<std::string> m_missing;
    size_t m_missingBytes = 0;
    size_t m_faults = 0;
    static constexpr size_t kMaxTextureFaults = 1000;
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

// Room for the arguments of a call: on the stack for the usual few, else
// charged to the thread's account.
struct ArgList {
    Value small[6];
    std::vector<Value> big;
    ValueAccount* account = nullptr;
    size_t charged = 0;
    ArgList() = default;
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    ~ArgList()
    {
        big.clear();
        if (account)
            account->Credit(charged);
    }
};

// Where printf writes; shared by every machine.
void ShaderOutput(const std::string& line);

class Machine {
public:
    Machine(const Program& prog, TextureCache& tex);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Value g[G_COUNT];

    // Runs the shader with the globals as set.
    void Run();

    // Lighting used by the renderer for shaders other than surfaces.
    Value Diffuse(const Value& n);

private:
    enum class Flow { Normal, Break, Continue, Return };

    Value Eval(const Expr& e);
    __attribute__((noinline)) Value Operator(const Expr& e);
    __attribute__((noinline)) Value Construct(const Expr& e);
    __attribute__((noinline)) Value Assign(const Expr& e);
    Args EvalArgs(const Expr& call, ArgList& list);
    Flow Exec(const Stmt& s);
    Value Call(const Function& f, const Expr& call);
    __attribute__((noinline)) size_t Frame(const Function& f, const Expr& call);
    Value CallBuiltin(const Expr& e);
    __attribute__((noinline)) Value RunBuiltin(const Expr& e, const Args& a);
    // Calls or the stack past their bound: the fault.
    [[noreturn]] __attribute__((noinline, cold)) void TooDeep(int line);
    // Before the core descends into an expression or a statement: the
    // stack of the thread must have room (a cheap test, on every step).
    void Descend(int line)
    {
        if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < m_stackFloor) [[unlikely]]
            TooDeep(line);
    }
    void StackRoom(size_t values);
    const Image* Texture(const std::string& file);

    const Program& m_prog;
    TextureCache& m_tex;
    std::vector<Value> m_stack;
    size_t m_base = 0;
    Value m_ret;
    int m_depth = 0;
    // The stack of this thread (the one the machine is made on) that
    // shading may use, and of the current run: its top and its floor.
    uintptr_t m_threadFloor = 0;
    uintptr_t m_stackTop = 0, m_stackFloor = 0;
    std::map<std::string, const Image*> m_texSeen;
    size_t m_texSeenBytes = 0;
    ValueAccount m_account;
    size_t m_stackCharged = 0;
    ValueAccount* m_outerAccount = nullptr;
};

// Helpers that the renderer shares with the built-ins.
double PerlNum(const Value& v);
Value ConvPoint(const Value& v);
Value Normalize(const Value& v);
Value Cross(const Value& a, const Value& b);
double Noise3(double x, double y, double z);

}  // namespace dudi
