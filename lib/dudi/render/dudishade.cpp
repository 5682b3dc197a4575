// The shading core. Every operation keeps the order of operations the
// library's pictures were made with, in double precision, so that a shader
// gives the same picture on every build: numbers stand for all components,
// a text stands for the number it starts with, a division by zero gives 0.
#include "dudishade.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dudiout.h"
#include "duditex.h"

namespace dudi {

namespace {

// Called through a pointer so that the compiler keeps every power a call
// of the C library, as the pictures were made.
double (*volatile g_pow)(double, double) = std::pow;
inline double Pow(double a, double b) { return g_pow(a, b); }

// The identity matrix in row-major order. Conv, Zero, the Matrix constructor and identity() all
// start from it, so a value that is not a matrix becomes this where a matrix is wanted.
const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A number as an integer index: truncation; from 2^63 on the unsigned
// integer's bits, from 2^64 on (infinity included) all bits set, that is
// -1; below -2^63 the smallest integer; NaN 0.
long long ToInt(double n)
{
    // NaN is handled first because every comparison with NaN is false, and casting it to an
    // integer is undefined.
    if (std::isnan(n))
        return 0;
    if (n >= 18446744073709551616.0)
        return -1;
    // Between 2^63 and 2^64 the value goes through the unsigned type. For example, 1e19 keeps its
    // unsigned bits and reads back as a negative long long.
    if (n >= 9223372036854775808.0)
        return static_cast<long long>(static_cast<unsigned long long>(n));
    if (n < -9223372036854775808.0)
        return static_cast<long long>(0x8000000000000000ULL);
    // An ordinary cast truncates toward zero, so -2.7 gives -2 and 2.7 gives 2.
    return static_cast<long long>(n);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The number a text starts with (decimal only, "Inf" and "NaN" included);
// 0 when it starts with none.
double StrNum(const std::string& s)
{
    size_t i = 0;
    // Leading blanks are skipped with the six characters IsSpace accepts. Other characters end the
    // number at once, so "x5" gives 0.
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    size_t start = i;
    // start stays on the sign, so strtod later sees "-" or "+" along with the digits.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Compares the text at `at` with a lowercase word, ignoring case. It is false if the text ends
    // before the word does.
    auto ci = [&](size_t at, const char* w) {
        for (size_t k = 0; w[k]; ++k)
            if (at + k >= s.size() || std::tolower(static_cast<unsigned char>(s[at + k])) != w[k])
                return false;
        return true;
    };
    // Only the prefix has to match, so "Infinity" reads as infinity and "nanx" as NaN. The sign is
    // kept for infinity and dropped for NaN.
    if (ci(i, "inf") || ci(i, "nan")) {
        // s[start] is in range here because ci has just matched at least three characters at or
        // after start.
        const bool neg = s[start] == '-';
        if (ci(i, "nan"))
            return NAN;
        return neg ? -INFINITY : INFINITY;
    }
    // digits counts digits on both sides of the point. So "5." and ".5" are numbers, but "." or
    // "-" alone gives 0.
    size_t digits = 0, j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++digits;
    }
    if (!digits)
        return 0;
    // The exponent is taken only when at least one digit follows the e and its optional sign. So
    // "3e+" and "3ex" both read as 3.
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
            j = k;
        }
    }
    // strtod sees only the span checked above, so it cannot read further than this grammar allows.
    // For example, "0x10" stops after "0" and gives 0, while "1e999" overflows in strtod to
    // infinity.
    return std::strtod(s.substr(start, j - start).c_str(), nullptr);
}

std::string NumStr(double d)
{
    // NaN and infinities are written as the same words StrNum reads back, so a number survives a
    // round trip through a text.
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Inf" : "-Inf";
    char b[40];
    // %.15g keeps 15 significant digits and drops trailing zeros: 0.1 prints as "0.1", 100 as
    // "100", 1e20 as "1e+20".
    std::snprintf(b, sizeof b, "%.15g", d);
    return b;
}

// The text of a value where texts are joined: points, colours and matrices
// give nothing.
std::string PlainStr(const Value& v)
{
    switch (v.k) {
    case VK::Num: return NumStr(v.a[0]);
    case VK::Str: return v.h->s;
    // Undefined values, points, colours and matrices all take this branch and add nothing to a
    // joined text.
    default: return "";
    }
}

// The text of a value as printf shows it: components joined with commas.
std::string ShownStr(const Value& v)
{
    std::string r;
    // Each component is shown, not only the first. A colour (1,0.5,0) prints as "1,0.5,0" and a
    // matrix as 16 numbers.
    if (v.k == VK::Vec) {
        for (int i = 0; i < v.n; ++i)
            r += (i ? "," : "") + NumStr(v.a[i]);
        return r;
    }
    if (v.k == VK::Mat) {
        for (int i = 0; i < 16; ++i)
            r += (i ? "," : "") + NumStr(v.h->m[i]);
        return r;
    }
    return PlainStr(v);
}

// Appends a piece to a text being joined, within the length of a text.
void AppendText(std::string& out, const std::string& piece)
{
    // The test compares against the room left rather than adding the sizes, so it cannot wrap.
    // While a text is built only through this function, out.size() stays within kMaxTextLength.
    if (piece.size() > kMaxTextLength - out.size())
        throw OutOfMemory("a text of more than " + std::to_string(kMaxTextLength) + " characters");
    out += piece;
}

void AppendPlain(std::string& out, const Value& v)
{
    // Vectors, matrices and undefined values append nothing, matching PlainStr.
    if (v.k == VK::Str)
        AppendText(out, v.h->s);
    else if (v.k == VK::Num)
        AppendText(out, NumStr(v.a[0]));
}

// Room for the text that joining the values makes, and `more` characters
// after it, so that a long text is copied once and takes no more than its
// length: the lengths of the texts (and of the blanks printf puts between
// the values) and, for each number or component shown, the longest text
// of a number (22 characters) and a separator. Short texts grow as they
// go, in place while they fit; texts too long to join are refused as the
// join passes the bound.
void Reserve(std::string& out, const Args& a, bool shown, size_t more)
{
    constexpr size_t kNumberChars = 24;
    // When values are shown, one blank is counted between each pair, so three values count two
    // blanks.
    size_t texts = shown && !a.empty() ? a.size() - 1 : 0, numbers = 0;
    for (const Value& v : a) {
        if (v.k == VK::Str)
            texts += v.h->s.size();
        else if (v.k == VK::Num)
            ++numbers;
        else if (shown)
            numbers += v.k == VK::Vec ? v.n : v.k == VK::Mat ? 16 : 0;
    }
    // The capacity of an empty string is the room held inside the string itself. A join that fits
    // there is not reserved for.
    static const size_t inPlace = std::string().capacity();
    // Nothing is reserved for a join already over the bound, because AppendText will throw before
    // it grows that far. For example, two 100-character texts and one number when shown give texts
    // = 202 and numbers = 1, which reserves 226 + more.
    if (texts > inPlace && texts <= kMaxTextLength)
        out.reserve(std::min(texts + numbers * kNumberChars, kMaxTextLength) + more);
}

// The values as printf and format show them, joined by blanks, with room
// for `more` characters after them.
std::string Joined(const Args& a, size_t more = 0)
{
    std::string line;
    Reserve(line, a, true, more);
    for (size_t i = 0; i < a.size(); ++i) {
        // The separating blank also goes through AppendText, so even blanks count toward the
        // length bound.
        if (i)
            AppendText(line, " ");
        // Texts are appended directly, which avoids building a copy through ShownStr first.
        if (a[i].k == VK::Str)
            AppendText(line, a[i].h->s);
        else
            AppendText(line, ShownStr(a[i]));
    }
    return line;
}

// The texts and numbers of the values as string() and concat() join them.
std::string Concatenated(const Args& a)
{
    std::string s;
    Reserve(s, a, false, 0);
    for (const Value& v : a)
        AppendPlain(s, v);
    return s;
}

bool Truth(const Value& v)
{
    switch (v.k) {
    // NaN != 0 is true, so NaN counts as true.
    case VK::Num: return v.a[0] != 0;
    case VK::Vec:
        // A vector is true if any component is nonzero: (0,0,0) is false and (0,0,0.1) is true.
        for (int i = 0; i < v.n; ++i)
            if (v.a[i] != 0)
                return true;
        return false;
    // Only "" and "0" are false texts. "0.0", "00" and " 0" are true even though they read as the
    // number 0.
    case VK::Str: return !v.h->s.empty() && v.h->s != "0";
    case VK::Mat: return true;
    default: return false;
    }
}

bool IsRef(const Value& v) { return v.k == VK::Vec || v.k == VK::Mat; }

Value Vec4(double x, double y, double z, double w)
{
    // Starts from a three-component value and widens it, so the fourth slot is set explicitly.
    Value r = Value::Vec3(x, y, z);
    r.n = 4;
    r.a[3] = w;
    return r;
}

Value Conv(VType t, const Value& v)
{
    switch (t) {
    case VType::Float:
        // Vectors give their first component. Texts give the number they start with, and matrices
        // and undefined values give 0.
        return Value::Num(v.k == VK::Vec ? v.a[0] : PerlNum(v));
    case VType::Point:
    case VType::Color:
        // A two-component vector gets z = 0 and a four-component one loses w. A scalar is
        // broadcast, so 0.5 becomes (0.5,0.5,0.5).
        if (v.k == VK::Vec)
            return Value::Vec3(v.a[0], v.a[1], v.n > 2 ? v.a[2] : 0);
        else {
            const double n = PerlNum(v);
            return Value::Vec3(n, n, n);
        }
    case VType::Color4:
        // Missing alpha defaults to 1, so a colour (1,0,0) becomes (1,0,0,1) and the number 0.5
        // becomes (0.5,0.5,0.5,1).
        if (v.k == VK::Vec)
            return Vec4(v.a[0], v.a[1], v.n > 2 ? v.a[2] : 0, v.n > 3 ? v.a[3] : 1);
        else {
            const double n = PerlNum(v);
            return Vec4(n, n, n, 1);
        }
    case VType::String:
        if (v.k == VK::Str)
            return v;  // texts are shared, never changed
        // Points, colours and matrices become the empty text. Numbers become the text NumStr
        // gives, such as 2 becoming "2".
        return Value::Str(IsRef(v) ? std::string() : PlainStr(v));
    case VType::Matrix:
        // Anything that is not a matrix becomes the identity.
        return v.k == VK::Mat ? v : Value::Mat(kIdentity);
    }
    return v;
}

Value Zero(VType t)
{
    switch (t) {
    case VType::Float: return Value::Num(0);
    case VType::Point:
    case VType::Color: return Value::Vec3(0, 0, 0);
    // The zero of a color4 is fully transparent (alpha 0), unlike Conv's default alpha of 1.
    case VType::Color4: return Vec4(0, 0, 0, 0);
    case VType::String: return Value::Str("");
    case VType::Matrix: return Value::Mat(kIdentity);
    }
    return Value();
}

template <class F>
Value Zip(F f, const Value& a, const Value& b)
{
    // Only VK::Vec counts as a vector here. Texts, matrices and undefined values are read as
    // numbers through PerlNum.
    const bool ra = a.k == VK::Vec, rb = b.k == VK::Vec;
    if (!ra && !rb)
        return Value::Num(f(PerlNum(a), PerlNum(b)));
    Value r;
    r.k = VK::Vec;
    // When both sides are vectors, the result has as many components as the shorter one:
    // (1,2,3)+(1,2,3,4) gives three components.
    r.n = ra && rb ? (a.n < b.n ? a.n : b.n) : ra ? a.n : b.n;
    // The scalar side is read once and broadcast to every component, so (1,2,3)*2 gives (2,4,6).
    const double sa = ra ? 0 : PerlNum(a), sb = rb ? 0 : PerlNum(b);
    for (int i = 0; i < r.n; ++i)
        r.a[i] = f(ra ? a.a[i] : sa, rb ? b.a[i] : sb);
    return r;
}

template <class F>
Value Each(F f, const Value& a)
{
    if (a.k != VK::Vec)
        return Value::Num(f(PerlNum(a)));
    Value r;
    r.k = VK::Vec;
    r.n = a.n;
    for (int i = 0; i < r.n; ++i)
        r.a[i] = f(a.a[i]);
    return r;
}

Value Add(const Value& a, const Value& b)
{
    // Two scalars add as numbers, with texts read by their leading number: "2x" + 3 gives 5.
    if (!IsRef(a) && !IsRef(b))
        return Value::Num(PerlNum(a) + PerlNum(b));
    return Zip([](double x, double y) { return x + y; }, a, b);
}
Value Sub(const Value& a, const Value& b)
{
    if (!IsRef(a) && !IsRef(b))
        return Value::Num(PerlNum(a) - PerlNum(b));
    return Zip([](double x, double y) { return x - y; }, a, b);
}
Value Div(const Value& a, const Value& b)
{
    // A zero divisor gives 0 for that component instead of infinity or NaN, so 5/0 is 0 and
    // (4,2)/(2,0) is (2,0).
    return Zip([](double x, double y) { return y == 0 ? 0 : x / y; }, a, b);
}
Value ModV(const Value& a, const Value& b)
{
    // Floored modulo: the result takes the sign of the divisor. For example, -1 mod 3 = -1 -
    // 3*floor(-1/3) = -1 + 3 = 2.
    return Zip([](double x, double y) { return y == 0 ? 0 : x - y * std::floor(x / y); }, a, b);
}
Value Neg(const Value& a) { return Each([](double x) { return -x; }, a); }

Value MatMul(const Value& a, const Value& b)
{
    // Row-major product r = a·b. With row vectors, p·(a·b) applies a first and then b.
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.h->m[i * 4 + k] * b.h->m[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return Value::Mat(r);
}

// Points are row vectors: p' = p M.
Value Apply(const Value& m, const Value& pv)
{
    // The point has three components with an implied w of 1, which is why the fourth row M[12..15]
    // is added as it stands. A translation in that row moves the point.
    const Value p = ConvPoint(pv);
    const double* M = m.h->m;
    double r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p.a[0] * M[j] + p.a[1] * M[4 + j] + p.a[2] * M[8 + j] + M[12 + j];
    // A zero w is taken as 1, so a projection to w = 0 returns the raw components instead of
    // dividing by zero. For example, matrix(2) gives r = (2x,2y,2z,2), and dividing by w brings
    // back (x,y,z).
    const double w = r[3] != 0 ? r[3] : 1;
    return Value::Vec3(r[0] / w, r[1] / w, r[2] / w);
}

Value Mul(const Value& a, const Value& b)
{
    if (!IsRef(a) && !IsRef(b))
        return Value::Num(PerlNum(a) * PerlNum(b));
    // A matrix times a non-matrix transforms it as a point in either order, so M*p and p*M both
    // give p·M.
    if (a.k == VK::Mat || b.k == VK::Mat) {
        if (a.k == VK::Mat && b.k == VK::Mat)
            return MatMul(a, b);
        return a.k == VK::Mat ? Apply(a, b) : Apply(b, a);
    }
    return Zip([](double x, double y) { return x * y; }, a, b);
}

double Dot(const Value& av, const Value& bv)
{
    // Both sides become three-component points first, so a scalar is broadcast: Dot(2,(1,1,1)) is
    // 6.
    const Value a = ConvPoint(av), b = ConvPoint(bv);
    double s = 0;
    for (int i = 0; i < 3; ++i)
        s += a.a[i] * b.a[i];
    return s;
}

Value Comp(const Value& v, const Value& i)
{
    // A non-vector returns its own number whatever the index, so Comp(5, 7) is 5.
    if (v.k != VK::Vec)
        return Value::Num(PerlNum(v));
    long long k = ToInt(PerlNum(i));
    // A negative index counts from the end: -1 on a three-component vector selects component 2.
    // Any index still out of range gives 0.
    if (k < 0)
        k += v.n;
    return Value::Num(k >= 0 && k < v.n ? v.a[k] : 0);
}

Value SetComp(const Value& v, const Value& i, const Value& x, int line)
{
    Value c;
    // A scalar is first widened to a three-component vector, so setting a component of 5 starts
    // from (5,5,5).
    if (v.k == VK::Vec) {
        c = v;
    } else {
        const double n = PerlNum(v);
        c = Value::Vec3(n, n, n);
    }
    long long k = ToInt(PerlNum(i));
    // A negative index counts from the end. One that reaches past the start, such as -4 on three
    // components, is a shader error.
    if (k < 0) {
        if (k + c.n < 0)
            throw ShadeError(line, "component " + std::to_string(k) + " does not exist");
        k += c.n;
    }
    // Indexes of 4 and above leave the value unchanged.
    if (k < 4) {
        // Setting past the end grows the vector and fills the gap with zeros. For example, setting
        // index 3 of (1,2) gives (1,2,0,x).
        if (k >= c.n) {
            for (int j = c.n; j < k; ++j)
                c.a[j] = 0;
            c.n = static_cast<uint8_t>(k + 1);
        }
        c.a[k] = PerlNum(x);
    }
    return c;
}

// Value noise: smooth interpolation of pseudo-random values at the corners
// of the unit lattice; 0 to 1. The hash works in wrapping 64-bit integers.
int64_t Hash3(double xd, double yd, double zd)
{
    // Negative coordinates become large unsigned numbers, and all the products wrap modulo 2^64.
    // This is why the hash can be computed in unsigned arithmetic.
    const uint64_t x = static_cast<uint64_t>(ToInt(xd)), y = static_cast<uint64_t>(ToInt(yd)),
                   z = static_cast<uint64_t>(ToInt(zd));
    int64_t h = static_cast<int64_t>(x * 374761393ULL + y * 668265263ULL + z * 2147483647ULL) & 0xffffffffLL;
    h = static_cast<int64_t>(static_cast<uint64_t>(h ^ (h >> 13)) * 1274126177ULL) & 0xffffffffLL;
    // Keeps 16 bits, so the hash lies in 0..65535. Noise3 and cellnoise divide by 65535 to land in
    // 0..1.
    return (h ^ (h >> 16)) & 0xffff;
}

void Coords(const Value& v, double& x, double& y, double& z)
{
    if (v.k == VK::Vec) {
        x = v.a[0], y = v.a[1], z = v.n > 2 ? v.a[2] : 0;
    } else {
        // A scalar is taken as x with y and z fixed at 0.5, so noise(x) is a one-dimensional slice
        // through the lattice.
        x = PerlNum(v), y = 0.5, z = 0.5;
    }
}

double Length(const Value& v)
{
    const Value p = ConvPoint(v);
    // Squares go through Pow like every other power, so lengths match the library's pictures.
    return std::sqrt(Pow(p.a[0], 2) + Pow(p.a[1], 2) + Pow(p.a[2], 2));
}

const Value& Arg(const Args& a, size_t i)
{
    // A single static undefined value stands for every missing argument. The returned reference
    // therefore stays valid after the call.
    static const Value undef;
    return i < a.size() ? a[i] : undef;
}
bool Defined(const Args& a, size_t i) { return i < a.size() && a[i].k != VK::Undef; }
// A missing or undefined argument reads as 0.
Value Or0(const Args& a, size_t i) { return Defined(a, i) ? a[i] : Value::Num(0); }

Value MinMax(const Args& a, bool min)
{
    // min() and max() with no arguments give an undefined value.
    if (a.empty())
        return Value();
    Value r = a[0];
    // Folds component-wise through Zip, so scalars broadcast: min((1,5,3), 2) gives (1,2,2).
    for (size_t i = 1; i < a.size(); ++i)
        r = min ? Zip([](double x, double y) { return x < y ? x : y; }, r, a[i])
                : Zip([](double x, double y) { return x > y ? x : y; }, r, a[i]);
    return r;
}

// Diffuse and Specular shade against this single fixed light and its white colour.
const Value kLightPos = Value::Vec3(-3, 4, -6);
const Value kLightColor = Value::Vec3(1, 1, 1);

// The lowest address of the calling thread's stack that shading may use:
// its guard and kStackMargin are left for the work below the last check
// (built-ins, the C library, the unwinding of a fault). 0 when unknown.
uintptr_t StackFloor()
{
    pthread_attr_t attr;
    // pthread_getattr_np describes the calling thread's own stack. If it fails, no floor is known
    // and 0 is returned.
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0, guard = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0;
    pthread_attr_destroy(&attr);
    // The guard area and kStackMargin are added above the lowest stack address. 0 is returned when
    // either query failed, and Run then keeps only its own kShadeStackUse limit.
    return known ? reinterpret_cast<uintptr_t>(low) + guard + kStackMargin : 0;
}

// Each thread has its own current account, which Value::Str and Value::Mat charge when they
// allocate.
thread_local Account* t_account = nullptr;

// What a text or matrix takes besides its characters: one allocation of
// its heap with the counts of its owners (a pointer and two counts).
constexpr size_t kHeapBytes = sizeof(Heap) + 2 * sizeof(void*) + kAllocationBytes;

}  // namespace

Account* Account::Current() { return t_account; }
void Account::SetCurrent(Account* a) { t_account = a; }

Value Value::Str(std::string s)
{
    // The length limit is checked before any charge or allocation is made.
    if (s.size() > kMaxTextLength)
        throw OutOfMemory("a text of more than " + std::to_string(kMaxTextLength) + " characters");
    // The charge is taken before the heap is built and then moved into it. So the memory stays
    // counted for as long as any Value shares that heap.
    Charge charge(Account::Current(), kHeapBytes + TextBytes(s));
    Value r;
    r.k = VK::Str;
    auto h = std::make_shared<Heap>();
    h->s = std::move(s);
    h->charge = std::move(charge);
    r.h = std::move(h);
    return r;
}

Value Value::Mat(const double* m)
{
    // A matrix has no characters, so only the fixed cost of its heap is charged.
    Charge charge(Account::Current(), kHeapBytes);
    Value r;
    r.k = VK::Mat;
    auto h = std::make_shared<Heap>();
    std::memcpy(h->m, m, sizeof h->m);
    h->charge = std::move(charge);
    r.h = std::move(h);
    return r;
}

double PerlNum(const Value& v)
{
    switch (v.k) {
    case VK::Num:
    // A vector reads as its first component. Matrices and undefined values read as 0.
    case VK::Vec: return v.a[0];
    case VK::Str: return StrNum(v.h->s);
    default: return 0;
    }
}

Value ConvPoint(const Value& v) { return Conv(VType::Point, v); }

Value Normalize(const Value& v)
{
    const double l = Length(v);
    // A zero-length vector is returned as it is, which avoids a division by zero; the zero vector
    // stays (0,0,0).
    return l == 0 ? ConvPoint(v) : Div(ConvPoint(v), Value::Num(l));
}

Value Cross(const Value& av, const Value& bv)
{
    const Value a = ConvPoint(av), b = ConvPoint(bv);
    return Value::Vec3(a.a[1] * b.a[2] - a.a[2] * b.a[1], a.a[2] * b.a[0] - a.a[0] * b.a[2],
                       a.a[0] * b.a[1] - a.a[1] * b.a[0]);
}

double Noise3(double x, double y, double z)
{
    // The integer corner of the lattice cell and the position inside it, each in [0,1).
    const double ix = std::floor(x), iy = std::floor(y), iz = std::floor(z);
    double fx = x - ix, fy = y - iy, fz = z - iz;
    // The fade 3f²-2f³ has zero slope at 0 and 1, which makes the noise smooth across cell
    // borders.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    fz = fz * fz * (3 - 2 * fz);
    double c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = static_cast<double>(Hash3(ix + (k & 1), iy + ((k >> 1) & 1), iz + (k >> 2))) / 65535;
    // Trilinear blend: first along x, then y, then z. At an integer point every fraction is 0 and
    // the result is c[0].
    const double x0 = c[0] + (c[1] - c[0]) * fx;
    const double x1 = c[2] + (c[3] - c[2]) * fx;
    const double x2 = c[4] + (c[5] - c[4]) * fx;
    const double x3 = c[6] + (c[7] - c[6]) * fx;
    const double y0 = x0 + (x1 - x0) * fy;
    const double y1 = x2 + (x3 - x2) * fy;
    return y0 + (y1 - y0) * fz;
}


// ---------------------------------------------------------------- machine

void ValueStack::NewChunk(size_t n)
{
    Chunk c;
    // A chunk holds at least kChunkValues values, and a larger request gets a chunk of exactly its
    // size. The memory is charged to the machine's account before it is allocated.
    c.size = std::max(n, kChunkValues);
    c.charge = Charge(&m_account, c.size * sizeof(Value) + kAllocationBytes);
    // Only a standard-size chunk can take the spare, because the spare was itself a standard-size
    // chunk.
    if (c.size == kChunkValues && m_spare)
        c.v = std::move(m_spare);
    else
        c.v.reset(static_cast<Value*>(::operator new(c.size * sizeof(Value))));
    m_chunks.push_back(std::move(c));
}

void ValueStack::DropChunk()
{
    Chunk& c = m_chunks.back();
    // One standard chunk is kept as a spare. A stack that keeps crossing the same chunk boundary
    // then reuses it instead of allocating each time. The chunk's charge goes with the popped
    // entry.
    if (c.size == kChunkValues && !m_spare)
        m_spare = std::move(c.v);
    m_chunks.pop_back();
}

void ValueStack::Clear()
{
    while (!m_chunks.empty()) {
        Chunk& c = m_chunks.back();
        // Destroys the constructed values before the chunk's memory is dropped or kept as the
        // spare.
        std::destroy_n(c.v.get(), c.used);
        DropChunk();
    }
}

Machine::Machine(const Program& prog, TextureCache& tex) : m_prog(prog), m_tex(tex), m_threadFloor(StackFloor())
{
    // Saves the thread's account and installs the machine's own, so every text and matrix made
    // while the machine exists is charged to it. The destructor puts the saved one back.
    m_outerAccount = Account::Current();
    Account::SetCurrent(&m_account);
}

Machine::~Machine()
{
    // The values go while their account is still there.
    m_values.Clear();
    // The return value and globals are released too, so their charges go back to this account
    // before it stops being current.
    m_ret = Value();
    for (Value& v : g)
        v = Value();
    Account::SetCurrent(m_outerAccount);
}

void Machine::TooDeep(int line)
{
    const char* const endless = "): a function that calls itself without end?";
    // Two causes are told apart: too many nested calls, or the stack running short before the
    // depth limit.
    if (m_depth > kMaxCallDepth)
        throw ShadeError(line, "function calls nest too deeply (more than " + std::to_string(kMaxCallDepth) + endless);
    // The stack shading may use, reported in MB from 1 MiB up and in KB below that. For example,
    // 8388608 bytes shows as "8 MB".
    const size_t stack = m_stackTop - m_stackFloor;
    throw ShadeError(line, "function calls nest too deeply (" + std::to_string(m_depth) + " calls take more than the " +
                               (stack >= (1u << 20) ? std::to_string(stack >> 20) + " MB"
                                                    : std::to_string(stack >> 10) + " KB") +
                               " of stack of a shading thread" + endless);
}

Args Machine::EvalArgs(const Expr& call, ArgList& list)
{
    // Up to the size of list.small, the arguments live in the caller's ArgList. Beyond that they
    // go in a charged vector. The returned Args points into list, so list must outlive it.
    const size_t n = call.kids.size();
    Value* buf = list.small;
    if (n > sizeof list.small / sizeof list.small[0]) {
        list.charge = Charge(&m_account, n * sizeof(Value) + kAllocationBytes);
        list.big.resize(n);
        buf = list.big.data();
    }
    // Arguments are evaluated left to right, in the frame current at the call.
    for (size_t i = 0; i < n; ++i)
        buf[i] = Eval(*call.kids[i]);
    return Args{buf, n};
}

void Machine::Run()
{
    // The stack below this point that shading may use: at most
    // kShadeStackUse, and no more than this thread's stack has.
    m_stackTop = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The subtraction is guarded so that a top below kShadeStackUse gives a floor of 0 instead of
    // wrapping.
    m_stackFloor = m_stackTop > kShadeStackUse ? m_stackTop - kShadeStackUse : 0;
    // The floor never goes below what the thread's stack has. min keeps it at or under the top.
    if (m_stackFloor < m_threadFloor)
        m_stackFloor = std::min(m_threadFloor, m_stackTop);
    // A run that failed earlier may have left depth and values behind. They are reset here, before
    // the shader's frame is pushed.
    m_depth = 0;
    // What a run that failed left.
    m_values.Clear();
    const size_t size = static_cast<size_t>(m_prog.shader.frameSize);
    try {
        m_frame = m_values.Push(size);
    } catch (const OutOfMemory& e) {
        // Memory refused for the shader's own frame is reported at the shader's line.
        throw ShadeError(m_prog.shader.line, std::string("out of memory (") + e.what() + ")");
    } catch (const std::bad_alloc&) {
        throw ShadeError(m_prog.shader.line, "out of memory");
    }
    Exec(*m_prog.shader.body);
    // Pops the shader's frame. On an exception it is left in place for the next Run to clear.
    m_values.Pop(size);
}

Value Machine::Call(const Function& f, const Expr& call)
{
    // The depth is counted before the frame is built. TooDeep always throws, and the next Run
    // resets m_depth.
    if (++m_depth > kMaxCallDepth) [[unlikely]]
        TooDeep(call.line);
    Value* const saved = m_frame;
    const size_t size = static_cast<size_t>(f.frameSize);
    // m_frame still points at the caller's frame while Frame runs, so the arguments see the
    // caller's variables.
    m_frame = Frame(f, call);
    // A body that ends without a return statement gives 0.
    Value r = Value::Num(0);
    if (Exec(*f.body) == Flow::Return)
        r = std::move(m_ret);
    // Pops exactly the frameSize that Frame pushed, then restores the caller's frame.
    m_values.Pop(size);
    m_frame = saved;
    --m_depth;
    return r;
}

// The frame of a call on the value stack, its parameters set from the
// arguments as the caller's frame gives them. A function of its own, so
// that the room for the arguments is not held on the stack while the body
// runs.
Value* Machine::Frame(const Function& f, const Expr& call)
{
    ArgList list;
    const Args args = EvalArgs(call, list);
    // The frame is pushed only after every argument has been evaluated, so nested calls in the
    // arguments push and pop their own frames first.
    Value* const frame = m_values.Push(static_cast<size_t>(f.frameSize));
    for (size_t i = 0; i < f.params.size(); ++i)
        frame[i] = Conv(f.params[i], Arg(args, i));
    return frame;
}

Machine::Flow Machine::Exec(const Stmt& s)
{
    Descend(s.line);
    // Running out of memory is reported with the statement that asked.
    try {
    switch (s.kind) {
    case St::Block:
        // A block stops at the first Break, Continue or Return and passes it up to the loop or
        // call that handles it.
        for (const auto& b : s.body) {
            Flow f = Exec(*b);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    case St::Decl:
        for (size_t i = 0; i < s.slots.size(); ++i) {
            // A declaration with no initializer takes the zero of its type. Both paths are
            // converted, so `color c = 2` stores (2,2,2).
            Value v = s.exprs[i] ? Eval(*s.exprs[i]) : Zero(s.type);
            m_frame[s.slots[i]] = Conv(s.type, v);
        }
        return Flow::Normal;
    case St::Expr:
        Eval(*s.exprs[0]);
        return Flow::Normal;
    case St::If:
        if (Truth(Eval(*s.exprs[0])))
            return Exec(*s.body[0]);
        if (s.body.size() > 1)
            return Exec(*s.body[1]);
        return Flow::Normal;
    case St::While:
        // Continue is neither Break nor Return, so the loop simply goes on to its next test.
        while (Truth(Eval(*s.exprs[0]))) {
            Flow f = Exec(*s.body[0]);
            if (f == Flow::Break)
                break;
            if (f == Flow::Return)
                return f;
        }
        return Flow::Normal;
    case St::For:
        // Each of the three parts of a for may be absent. With no condition the loop runs until
        // Break or Return.
        if (s.body[0])
            Exec(*s.body[0]);
        while (!s.exprs[0] || Truth(Eval(*s.exprs[0]))) {
            Flow f = Exec(*s.body[1]);
            if (f == Flow::Break)
                break;
            if (f == Flow::Return)
                return f;
            // The step also runs after Continue, because only Break and Return leave the loop body
            // early.
            if (s.exprs[1])
                Eval(*s.exprs[1]);
        }
        return Flow::Normal;
    case St::Return:
        // A bare return gives 0, the same as falling off the end of the body.
        m_ret = s.exprs.empty() ? Value::Num(0) : Eval(*s.exprs[0]);
        return Flow::Return;
    case St::Break:
        return Flow::Break;
    case St::Continue:
        return Flow::Continue;
    }
    } catch (const OutOfMemory& e) {
        // Only the innermost statement that was running catches this, so the error names the line
        // that asked for memory. A ShadeError passes through unchanged.
        throw ShadeError(s.line, std::string("out of memory (") + e.what() + ")");
    } catch (const std::bad_alloc&) {
        throw ShadeError(s.line, "out of memory");
    }
    return Flow::Normal;
}

// Expressions. Eval only sends each kind of node to its own helper, so
// that its frame, which every level of an expression and of a call keeps
// on the stack, stays small.
Value Machine::Eval(const Expr& e)
{
    Descend(e.line);
    switch (e.op) {
    case Op::Num: return Value::Num(e.num);
    // Returns a copy. For texts and matrices the copy shares the heap, which the file treats as
    // never changed.
    case Op::Local: return m_frame[e.slot];
    case Op::Global: return g[e.slot];
    case Op::CallBuiltin: return CallBuiltin(e);
    case Op::CallUser: return Call(m_prog.funcs[static_cast<size_t>(e.slot)], e);
    case Op::Construct: return Construct(e);
    case Op::Assign:
    case Op::AssignIndex: return Assign(e);
    default: return Operator(e);
    }
}

// Texts and operators.
Value Machine::Operator(const Expr& e)
{
    switch (e.op) {
    case Op::Str: return Value::Str(e.str);
    // The left side is stored before the right side is evaluated, so operands run left to right.
    case Op::Add: { Value l = Eval(*e.kids[0]); return Add(l, Eval(*e.kids[1])); }
    case Op::Sub: { Value l = Eval(*e.kids[0]); return Sub(l, Eval(*e.kids[1])); }
    case Op::Mul: { Value l = Eval(*e.kids[0]); return Mul(l, Eval(*e.kids[1])); }
    case Op::Div: { Value l = Eval(*e.kids[0]); return Div(l, Eval(*e.kids[1])); }
    case Op::Mod: { Value l = Eval(*e.kids[0]); return ModV(l, Eval(*e.kids[1])); }
    case Op::Dot: { Value l = Eval(*e.kids[0]); return Value::Num(Dot(l, Eval(*e.kids[1]))); }
    case Op::Cross: { Value l = Eval(*e.kids[0]); return Cross(l, Eval(*e.kids[1])); }
    // And and Or stop early: the right side is evaluated only when it can change the result. Both
    // give 1 or 0.
    case Op::And: return Value::Num(Truth(Eval(*e.kids[0])) && Truth(Eval(*e.kids[1])) ? 1 : 0);
    case Op::Or: return Value::Num(Truth(Eval(*e.kids[0])) || Truth(Eval(*e.kids[1])) ? 1 : 0);
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
        // Comparisons are numeric only. "abc" == 0 is true, vectors compare by their first
        // component, and NaN makes every comparison false except Ne.
        const double l = PerlNum(Eval(*e.kids[0]));
        const double r = PerlNum(Eval(*e.kids[1]));
        bool b = false;
        switch (e.op) {
        case Op::Eq: b = l == r; break;
        case Op::Ne: b = l != r; break;
        case Op::Lt: b = l < r; break;
        case Op::Gt: b = l > r; break;
        case Op::Le: b = l <= r; break;
        default: b = l >= r; break;
        }
        return Value::Num(b ? 1 : 0);
    }
    case Op::Neg: return Neg(Eval(*e.kids[0]));
    case Op::Not: return Value::Num(Truth(Eval(*e.kids[0])) ? 0 : 1);
    case Op::Index: { Value v = Eval(*e.kids[0]); return Comp(v, Eval(*e.kids[1])); }
    // Only the chosen branch is evaluated.
    case Op::Ternary: return Truth(Eval(*e.kids[0])) ? Eval(*e.kids[1]) : Eval(*e.kids[2]);
    default: return Value();
    }
}

// Constructors: TYPE(args).
Value Machine::Construct(const Expr& e)
{
    ArgList list;
    const Args a = EvalArgs(e, list);
    switch (e.type) {
    // float() with no arguments is 0.
    case VType::Float: return Value::Num(PerlNum(Or0(a, 0)));
    case VType::String: return Value::Str(Concatenated(a));
    case VType::Point:
    case VType::Color:
        // Three or more arguments fill the components, and extra ones are ignored. Fewer are read
        // from the first value, so point(2) is (2,2,2) and point() is (0,0,0).
        if (a.size() >= 3)
            return Value::Vec3(PerlNum(a[0]), PerlNum(a[1]), PerlNum(a[2]));
        return Conv(VType::Color, Or0(a, 0));
    case VType::Color4:
        if (a.size() >= 4)
            return Vec4(PerlNum(a[0]), PerlNum(a[1]), PerlNum(a[2]), PerlNum(a[3]));
        return Conv(VType::Color4, Or0(a, 0));
    case VType::Matrix: {
        double m[16];
        // Sixteen arguments fill the matrix in row-major order. One argument k scales the whole
        // identity, w included. Any other count gives the identity.
        if (a.size() == 16) {
            for (int i = 0; i < 16; ++i)
                m[i] = PerlNum(a[static_cast<size_t>(i)]);
        } else if (a.size() == 1) {
            const double k = PerlNum(a[0]);
            for (int i = 0; i < 16; ++i)
                m[i] = kIdentity[i] * k;
        } else {
            std::memcpy(m, kIdentity, sizeof m);
        }
        return Value::Mat(m);
    }
    }
    return Value();
}

// Assignments: name = expr (and +=, -=, *=, /=), name[expr] = expr.
Value Machine::Assign(const Expr& e)
{
    switch (e.op) {
    case Op::Assign: {
        // The right side is evaluated before the variable is read, so a call inside it that
        // changes a global is seen by +=.
        Value r = Eval(*e.kids[0]);
        Value& var = e.global ? g[e.slot] : m_frame[e.slot];
        // aop 0 is plain assignment; 1 to 4 are +=, -=, *= and /=, built from the same Add, Sub,
        // Mul and Div as the operators.
        switch (e.aop) {
        case 1: r = Add(var, r); break;
        case 2: r = Sub(var, r); break;
        case 3: r = Mul(var, r); break;
        case 4: r = Div(var, r); break;
        default: break;
        }
        Value& dst = e.global ? g[e.slot] : m_frame[e.slot];
        // The result takes the variable's declared type: for a color c, c = 2 stores (2,2,2).
        dst = Conv(e.type, r);
        return dst;
    }
    case Op::AssignIndex: {
        const Value ix = Eval(*e.kids[0]);
        Value r;
        if (e.aop) {
            const Value ix2 = Eval(*e.kids[0]);
            // For a compound assignment, the current component is read through Comp, so an index
            // out of range starts from 0.
            const Value cur = Comp(e.global ? g[e.slot] : m_frame[e.slot], ix2);
            Value rhs = Eval(*e.kids[1]);
            switch (e.aop) {
            case 1: r = Add(cur, rhs); break;
            case 2: r = Sub(cur, rhs); break;
            case 3: r = Mul(cur, rhs); break;
            default: r = Div(cur, rhs); break;
            }
        } else {
            r = Eval(*e.kids[1]);
        }
        Value& dst = e.global ? g[e.slot] : m_frame[e.slot];
        // SetComp may grow the vector or turn a scalar variable into a three-component vector.
        dst = SetComp(dst, ix, r, e.line);
        return dst;
    }
    default: return Value();
    }
}

Value Machine::Diffuse(const Value& n)
{
    // The light direction is taken from the global P, the point being shaded.
    const Value tolight = Normalize(Sub(kLightPos, g[G_P]));
    double d = Dot(Normalize(n), tolight);
    // Surfaces facing away from the light get no diffuse light, only the constant term added
    // below.
    if (d < 0)
        d = 0;
    return Add(Mul(kLightColor, Value::Num(d)), Value::Vec3(0.08, 0.08, 0.08));
}

Value Machine::CallBuiltin(const Expr& e)
{
    ArgList list;
    // list lives in this frame until RunBuiltin returns, so the Args view stays valid throughout
    // the built-in.
    return RunBuiltin(e, EvalArgs(e, list));
}

// The built-in of the call with its arguments.
Value Machine::RunBuiltin(const Expr& e, const Args& a)
{
    // With no arguments a0 is the undefined value, which reads as 0.
    const Value& a0 = Arg(a, 0);
    switch (static_cast<Builtin>(e.slot)) {
    case Builtin::Sin: return Each([](double x) { return std::sin(x); }, a0);
    case Builtin::Cos: return Each([](double x) { return std::cos(x); }, a0);
    case Builtin::Tan:
        return Each([](double x) {
            const double c = std::cos(x);
            // Where the cosine is exactly 0 the tangent is taken as 0.
            return c == 0 ? 0 : std::sin(x) / c;
        }, a0);
    case Builtin::Asin:
        return Each([](double v) {
            // Out-of-range inputs are clamped first, so asin(2) is asin(1) = π/2 instead of NaN.
            const double x = v > 1 ? 1 : v < -1 ? -1 : v;
            return std::atan2(x, std::sqrt(1 - x * x));
        }, a0);
    case Builtin::Acos:
        return Each([](double v) {
            const double x = v > 1 ? 1 : v < -1 ? -1 : v;
            return std::atan2(std::sqrt(1 - x * x), x);
        }, a0);
    case Builtin::Atan:
        // With two arguments this is atan2(y, x) component-wise; with one, atan(x).
        if (a.size() > 1)
            return Zip([](double y, double x) { return std::atan2(y, x); }, a[0], a[1]);
        return Each([](double x) { return std::atan2(x, 1.0); }, a0);
    case Builtin::Pow:
        return Zip([](double x, double y) {
            // A negative base with a fractional exponent gives 0. So does 0 with a zero or
            // negative exponent: pow(0,0) and pow(0,-1) are both 0.
            if (x < 0 && y != std::trunc(y))
                return 0.0;
            if (x == 0 && y <= 0)
                return 0.0;
            return Pow(x, y);
        }, a0, Arg(a, 1));
    case Builtin::Exp: return Each([](double x) { return std::exp(x); }, a0);
    case Builtin::Log: {
        // Non-positive inputs map to -1e30. A second argument is the base: log(8,2) = ln8/ln2 = 3,
        // and base 1 gives 0 through Div.
        Value l = Each([](double x) { return x > 0 ? std::log(x) : -1e30; }, a0);
        if (a.size() > 1)
            return Div(l, Each([](double x) { return x > 0 ? std::log(x) : -1e30; }, a[1]));
        return l;
    }
    case Builtin::Sqrt: return Each([](double x) { return x > 0 ? std::sqrt(x) : 0; }, a0);
    case Builtin::Abs: return Each([](double x) { return std::fabs(x); }, a0);
    case Builtin::Sign: return Each([](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }, a0);
    case Builtin::Floor: return Each([](double x) { return std::floor(x); }, a0);
    case Builtin::Ceil: return Each([](double x) { return std::ceil(x); }, a0);
    // Halves round up: round(2.5) is 3 and round(-2.5) is -2.
    case Builtin::Round: return Each([](double x) { return std::floor(x + 0.5); }, a0);
    case Builtin::Mod: return ModV(a0, Arg(a, 1));
    case Builtin::Min: return MinMax(a, true);
    case Builtin::Max: return MinMax(a, false);
    case Builtin::Clamp: {
        // clamp takes max(x, lo) and then the min with hi: clamp(5,0,1) gives 1. When lo > hi, hi
        // wins.
        const Value mx[2] = {a0, Arg(a, 1)};
        const Value mn[2] = {MinMax(Args{mx, 2}, false), Arg(a, 2)};
        return MinMax(Args{mn, 2}, true);
    }
    case Builtin::Mix: {
        const Value& t = Arg(a, 2);
        // a*(1-t) + b*t component-wise; t = 0 gives a and t = 1 gives b.
        return Add(Mul(a0, Sub(Value::Num(1), t)), Mul(Arg(a, 1), t));
    }
    case Builtin::Step: return Zip([](double edge, double x) { return x < edge ? 0.0 : 1.0; }, a0, Arg(a, 1));
    case Builtin::Smoothstep: {
        const double lo = PerlNum(a0), hi = PerlNum(Arg(a, 1)), x = PerlNum(Arg(a, 2));
        // A reversed or empty range falls back to a hard step at lo.
        if (hi <= lo)
            return Value::Num(x < lo ? 0 : 1);
        double t = (x - lo) / (hi - lo);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        return Value::Num(t * t * (3 - 2 * t));
    }
    case Builtin::Noise:
    case Builtin::Snoise: {
        double x, y, z;
        Coords(a0, x, y, z);
        const double n = Noise3(x, y, z);
        // snoise maps noise's 0..1 range onto -1..1.
        return Value::Num(static_cast<Builtin>(e.slot) == Builtin::Noise ? n : 2 * n - 1);
    }
    case Builtin::Cellnoise: {
        double x, y, z;
        Coords(a0, x, y, z);
        // The lattice corner alone is hashed, so the value is constant within each unit cell.
        return Value::Num(static_cast<double>(Hash3(std::floor(x), std::floor(y), std::floor(z))) / 65535);
    }
    case Builtin::Length: return Value::Num(Length(a0));
    case Builtin::Normalize: return Normalize(a0);
    case Builtin::Distance: return Value::Num(Length(Sub(a0, Arg(a, 1))));
    case Builtin::Dot: return Value::Num(Dot(a0, Arg(a, 1)));
    case Builtin::Cross: return Cross(a0, Arg(a, 1));
    // Flips the first vector when its dot product with the second is positive.
    case Builtin::Faceforward: return Dot(a0, Arg(a, 1)) > 0 ? Neg(a0) : a0;
    case Builtin::Reflect: {
        const Value& n = Arg(a, 1);
        // a - 2(a·n)n. n is used as given, so a normal that is not of unit length scales the
        // reflected part.
        return Sub(a0, Mul(Value::Num(2 * Dot(a0, n)), n));
    }
    case Builtin::Transform:
    case Builtin::Ntransform:
    case Builtin::Vtransform: {
        // The matrix may be either the first or second argument. The point is always the last
        // argument, and without a matrix the point is returned unchanged.
        const Value* m = a0.k == VK::Mat ? &a0 : Arg(a, 1).k == VK::Mat ? &a[1] : nullptr;
        const Value& p = a.empty() ? a0 : a.back();
        Value r = m ? Apply(*m, p) : ConvPoint(p);
        return static_cast<Builtin>(e.slot) == Builtin::Ntransform ? Normalize(r) : r;
    }
    case Builtin::Rotate: {
        const double an = PerlNum(a0);
        const bool hx = a.size() > 1, hy = a.size() > 2, hz = a.size() > 3;
        // The axis defaults to z. Missing components of a given axis are 0, and the angle is in
        // radians.
        double x = hx ? PerlNum(a[1]) : 0, y = hy ? PerlNum(a[2]) : 0, z = hz ? PerlNum(a[3]) : 1;
        double l = std::sqrt(Pow(x, 2) + Pow(y, 2) + Pow(z, 2));
        if (l == 0)
            l = 1;
        x = x / l, y = y / l, z = z / l;
        const double c = std::cos(an), s = std::sin(an), t = 1 - std::cos(an);
        // Row-major, for row vectors p' = p·M, so the rotation is applied with the same Apply as
        // every other matrix.
        const double m[16] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,
                              t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,
                              t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0, 0, 0, 0, 1};
        return Value::Mat(m);
    }
    case Builtin::Translate: {
        const double x = PerlNum(Or0(a, 0)), y = PerlNum(Or0(a, 1)), z = PerlNum(Or0(a, 2));
        // The translation sits in the bottom row, which Apply adds to every point.
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        return Value::Mat(m);
    }
    case Builtin::Scale: {
        // Missing or undefined factors are 1, so scale(2) doubles x only.
        const double x = Defined(a, 0) ? PerlNum(a[0]) : 1, y = Defined(a, 1) ? PerlNum(a[1]) : 1,
                     z = Defined(a, 2) ? PerlNum(a[2]) : 1;
        const double m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
        return Value::Mat(m);
    }
    case Builtin::Identity: return Value::Mat(kIdentity);
    case Builtin::Comp: return Comp(a0, Arg(a, 1));
    case Builtin::Setcomp: return SetComp(a0, Arg(a, 1), Arg(a, 2), e.line);
    case Builtin::Xcomp: return Comp(a0, Value::Num(0));
    case Builtin::Ycomp: return Comp(a0, Value::Num(1));
    case Builtin::Zcomp: return Comp(a0, Value::Num(2));
    case Builtin::Luminance: {
        const Value c = Conv(VType::Color, a0);
        // Weighted sum of the three channels after conversion, so a scalar s gives s.
        return Value::Num(0.299 * c.a[0] + 0.587 * c.a[1] + 0.114 * c.a[2]);
    }
    case Builtin::Ambient: return Value::Vec3(0.08, 0.08, 0.08);
    case Builtin::Diffuse: return Diffuse(a0);
    case Builtin::Specular: {
        double r = PerlNum(Arg(a, 2));
        // The roughness is kept at least 0.001, which caps the exponent 1/r at 1000. r = 0.1
        // raises d to the 10th power.
        if (r < 0.001)
            r = 0.001;
        const Value tolight = Normalize(Sub(kLightPos, g[G_P]));
        // The halfway vector between the light direction and the normalized second argument.
        const Value h = Normalize(Add(tolight, Normalize(Arg(a, 1))));
        const double d = Dot(Normalize(a0), h);
        if (d <= 0)
            return Value::Vec3(0, 0, 0);
        return Mul(kLightColor, Value::Num(Pow(d, 1 / r)));
    }
    case Builtin::Printf: {
        // Joined reserves one character more, so appending the newline does not copy a long line
        // again.
        std::string line = Joined(a, 1);
        line += '\n';
        ShaderOutput(line);
        return Value::Num(0);
    }
    case Builtin::Format: return Value::Str(Joined(a));
    case Builtin::Concat: return Value::Str(Concatenated(a));
    case Builtin::Texture:
    case Builtin::Environment: {
        double s, t;
        if (static_cast<Builtin>(e.slot) == Builtin::Environment) {
            // The direction's x and y, from -1 to 1, map to s and t from 0 to 1.
            const Value dir = Or0(a, 1);
            s = 0.5 + 0.5 * PerlNum(Comp(dir, Value::Num(0)));
            t = 0.5 + 0.5 * PerlNum(Comp(dir, Value::Num(1)));
        } else {
            // A missing s or t is taken from the globals s and t.
            s = Defined(a, 1) ? PerlNum(a[1]) : PerlNum(g[G_s]);
            t = Defined(a, 2) ? PerlNum(a[2]) : PerlNum(g[G_t]);
        }
        // The name as a text: a text is looked up where it is.
        const std::string number = a0.k == VK::Num ? NumStr(a0.a[0]) : std::string();
        // A number names the texture by its text, so texture(3) looks up "3". Any other kind of
        // value looks up the empty name.
        const Image* img = m_tex.Get(a0.k == VK::Str ? std::string_view(a0.h->s) : std::string_view(number));
        if (!img)
            return Vec4(0, 0, 0, 1);
        // Coordinates wrap to their fraction. t is flipped because rows run from the top. For w =
        // 256 and s = 1.25, the fraction 0.25 gives x = 64.
        const double fx = std::floor((s - std::floor(s)) * img->w);
        const double fy = std::floor((1 - (t - std::floor(t))) * img->h);
        long long x = ToInt(fx), y = ToInt(fy);
        // Rounding can give exactly w. For example, s = -1e-20 gives a fraction of 1.0, so x would
        // be w; it is held to the last column.
        if (fx >= img->w) x = img->w - 1;
        if (fy >= img->h) y = img->h - 1;
        // For a zero-width or zero-height image the clamp above gives -1, and adding 0 leaves it
        // negative. Such an image therefore reads as opaque black below.
        if (x < 0) x += img->w;
        if (y < 0) y += img->h;
        if (x < 0 || y < 0)
            return Vec4(0, 0, 0, 1);
        const uint8_t* p = img->At(static_cast<int>(x), static_cast<int>(y));
        return Vec4(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
    }
    }
    // Reached only by a slot outside the listed built-ins; the result is an undefined value.
    return Value();
}

}  // namespace dudi
