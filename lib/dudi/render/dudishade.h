// The shading core: values of the dudi language, its built-in functions and
// a machine that runs a read program for one surface point. One machine per
// thread; the program and the texture cache are shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dudicharge.h"
#include "dudilang.h"
#include "dudisgi.h"

namespace dudi {

enum class VK : uint8_t { Undef, Num, Str, Vec, Mat };

// Calls nest at most this deep.
constexpr int kMaxCallDepth = 10000;

// The stack a shading thread may use for nested calls and expressions (a
// call of a plain recursion takes about 1 KB of it), and the room kept
// below that for what runs past the last check: built-ins, the C library,
// the unwinding of a fault. The address sanitizer's frames are larger, and
// so are its stacks: kShadeStackUse is kShadeStackBytes in other builds.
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
constexpr size_t kShadeStackBytes = 16u << 20;
constexpr size_t kShadeStackUse = kStackScale * kShadeStackBytes;
constexpr size_t kStackMargin = kStackScale * (256u << 10);

// What the values of one shading thread may take (the frames of its calls,
// call arguments, texts and matrices), the same whatever the number of
// threads; the threads that shade at most, so that all values together
// stay within kAllValueBytes. A text is at most kMaxTextLength bytes.
constexpr size_t kThreadValueBytes = 16u << 20;
constexpr int kShadingThreads = 8;
constexpr size_t kAllValueBytes = kShadingThreads * kThreadValueBytes;
constexpr size_t kMaxTextLength = 1u << 20;
// The bytes the texture images of a render may take together, and the
// number of image files it may hold.
constexpr size_t kTextureBytes = 256u << 20;
constexpr size_t kMaxTextureFiles = 4096;

// The shared part of a text or matrix, charged to the account of the
// thread that made it.
struct Heap {
    std::string s;
    double m[16];
    Charge charge;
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

class TextureCache;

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
    Charge charge;  // for big
};

// The frames of the calls a thread runs, in chunks: a chunk is charged to
// the thread's account while it holds frames, so that the charge is what
// the frames of the calls running take, whatever ran before. One empty
// chunk is kept, uncharged, for the next call.
class ValueStack {
public:
    explicit ValueStack(Account& account) : m_account(account) {}
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() { Clear(); }

    // A frame of n undefined values above the others; throws OutOfMemory
    // when its chunk does not fit the account. An empty frame takes no
    // room (and may be null).
    Value* Push(size_t n)
    {
        if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < n) [[unlikely]] {
            if (!n)
                return nullptr;
            NewChunk(n);
        }
        Chunk& c = m_chunks.back();
        Value* frame = c.v.get() + c.used;
        std::uninitialized_default_construct_n(frame, n);
        c.used += n;
        return frame;
    }
    // Takes the top frame, of n values, off.
    void Pop(size_t n)
    {
        if (!n)
            return;
        Chunk& c = m_chunks.back();
        c.used -= n;
        std::destroy_n(c.v.get() + c.used, n);
        if (!c.used)
            DropChunk();
    }
    // Takes every frame off.
    void Clear();

    // The values a chunk holds unless a frame needs more.
    static constexpr size_t kChunkValues = 4096;

private:
    // Room for values, made and ended as frames come and go.
    struct Room {
        void operator()(Value* v) const { ::operator delete(v); }
    };
    using Values = std::unique_ptr<Value, Room>;
    struct Chunk {
        Values v;
        size_t size = 0;
        size_t used = 0;
        Charge charge;
    };
    void NewChunk(size_t n);
    void DropChunk();

    Account& m_account;
    std::vector<Chunk> m_chunks;
    Values m_spare;  // of kChunkValues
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
    __attribute__((noinline)) Value* Frame(const Function& f, const Expr& call);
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

    const Program& m_prog;
    TextureCache& m_tex;
    Account m_account{kThreadValueBytes, "the values of a shading thread take"};
    ValueStack m_values{m_account};
    Value* m_frame = nullptr;  // of the running call
    Value m_ret;
    int m_depth = 0;
    // The stack of this thread (the one the machine is made on) that
    // shading may use, and of the current run: its top and its floor.
    uintptr_t m_threadFloor = 0;
    uintptr_t m_stackTop = 0, m_stackFloor = 0;
    Account* m_outerAccount = nullptr;
};

// Helpers that the renderer shares with the built-ins.
double PerlNum(const Value& v);
Value ConvPoint(const Value& v);
Value Normalize(const Value& v);
Value Cross(const Value& a, const Value& b);
double Noise3(double x, double y, double z);

}  // namespace dudi
