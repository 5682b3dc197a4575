#include "dudiscene.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "dudishade.h"
#include "duditex.h"

namespace dudi {

namespace {

double (*volatile g_scenePow)(double, double) = std::pow;

struct V3 {
    double x, y, z;
};

double Len(const V3& v) { return std::sqrt(g_scenePow(v.x, 2) + g_scenePow(v.y, 2) + g_scenePow(v.z, 2)); }
V3 Norm(const V3& v)
{
    const double l = Len(v);
    return l == 0 ? v : V3{v.x / l, v.y / l, v.z / l};
}
V3 CrossV(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Hit {
    double p[3];
    double n[3];
    double s, t;
};

enum class Obj { Sphere, Plane, Cube };

// v within [lo, hi]; NaN gives lo.
double Clamp(double v, double lo, double hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// Whether the ray o + d k meets the object; with full, where (point,
// normal and surface parameters of the nearest hit). sphereC is the
// sphere's constant term for the ray's origin.
bool HitObject(Obj obj, const double* o, const double* d, double sphereC, Hit& h, bool full)
{
    if (obj == Obj::Plane) {
        if (std::fabs(d[2]) < 1e-9)
            return false;
        const double k = -o[2] / d[2];
        if (k <= 0)
            return false;
        for (int i = 0; i < 3; ++i)
            h.p[i] = o[i] + d[i] * k;
        if (std::fabs(h.p[0]) > 1.5 || std::fabs(h.p[1]) > 1.5)
            return false;
        h.n[0] = 0, h.n[1] = 0, h.n[2] = -1;
        h.s = (h.p[0] + 1.5) / 3;
        h.t = (1.5 - h.p[1]) / 3;
        return true;
    }
    if (obj == Obj::Cube) {
        double t0 = -1e30, t1 = 1e30;
        int axis = 0;
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(d[a]) < 1e-12) {
                if (std::fabs(o[a]) > 0.8)
                    return false;
                continue;
            }
            double ta = (-0.8 - o[a]) / d[a];
            double tb = (0.8 - o[a]) / d[a];
            if (ta > tb)
                std::swap(ta, tb);
            if (ta > t0) {
                t0 = ta;
                axis = a;
            }
            if (tb < t1)
                t1 = tb;
            if (t0 > t1)
                return false;
        }
        if (t0 <= 0)
            return false;
        for (int i = 0; i < 3; ++i)
            h.p[i] = o[i] + d[i] * t0;
        h.n[0] = h.n[1] = h.n[2] = 0;
        h.n[axis] = h.p[axis] > 0 ? 1 : -1;
        int uv[2], k = 0;
        for (int i = 0; i < 3; ++i)
            if (i != axis)
                uv[k++] = i;
        h.s = (h.p[uv[0]] + 0.8) / 1.6;
        h.t = (0.8 - h.p[uv[1]]) / 1.6;
        return true;
    }
    const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const double disc = b * b - sphereC;
    if (disc < 0)
        return false;
    const double k = -b - std::sqrt(disc);
    if (k <= 0)
        return false;
    if (!full)
        return true;
    for (int i = 0; i < 3; ++i)
        h.p[i] = o[i] + d[i] * k;
    h.n[0] = h.p[0], h.n[1] = h.p[1], h.n[2] = h.p[2];
    h.s = (std::atan2(h.p[0], -h.p[2]) / (2 * 3.14159265358979)) + 0.5;
    h.t = 0.5 - std::atan2(h.p[1], std::sqrt(g_scenePow(h.p[0], 2) + g_scenePow(h.p[2], 2))) / 3.14159265358979;
    return true;
}

// What shading one point gives: the colour before clamping and the opacity.
struct Shade {
    bool valid = false;
    double ci[3] = {0, 0, 0};
    double oi = 0;
};

struct Thread {
    pthread_t id;
    std::function<void()> fn;
};

void* ThreadMain(void* p)
{
    static_cast<Thread*>(p)->fn();
    return nullptr;
}

// Stack of each shading thread: what shading may use and the room below
// it. Only address space is reserved; memory is taken as calls go deep.
constexpr size_t kThreadStack = kShadeStackUse + 2 * kStackMargin;

// Starts a thread for t.fn, with a smaller stack where `shrink` allows it.
// Returns the size of the stack it got; 0 when none could be started.
size_t StartThread(Thread& t, bool shrink)
{
    const size_t least = shrink ? kLeastThreadStack : kThreadStack;
    for (size_t size = kThreadStack; size >= least; size /= 2) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return 0;
        const bool started =
            pthread_attr_setstacksize(&attr, size) == 0 && pthread_create(&t.id, &attr, ThreadMain, &t) == 0;
        pthread_attr_destroy(&attr);
        if (started)
            return size;
    }
    return 0;
}

// The limit of this process's address space (RLIMIT_AS), or 0 when it has
// none.
size_t AddressSpaceLimit()
{
    struct rlimit lim;
    if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return 0;
    return lim.rlim_cur > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(lim.rlim_cur);
}

// The address space this process has in use now, all of its mappings
// (what the limit counts), read without asking for memory; SIZE_MAX when it
// cannot be read.
size_t AddressSpaceInUse()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SIZE_MAX;
    // The line may come in pieces: read to its end.
    char text[128];
    size_t n = 0;
    while (n < sizeof text - 1) {
        const ssize_t got = ::read(fd, text + n, sizeof text - 1 - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            n = 0;
            break;
        }
        if (got == 0)
            break;
        n += static_cast<size_t>(got);
    }
    ::close(fd);
    if (n == 0)
        return SIZE_MAX;
    text[n] = '\0';
    char* end = nullptr;
    const unsigned long long pages = std::strtoull(text, &end, 10);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (end == text || page <= 0 || pages > SIZE_MAX / static_cast<size_t>(page))
        return SIZE_MAX;
    return static_cast<size_t>(pages) * static_cast<size_t>(page);
}

// What a render of a w x h picture may still take once its shading threads
// run, besides their stacks: the texture images, the values of `shading`
// threads, the rest and the writing of the picture (within the rest at the
// default size, more for large pictures). The program, the options, the
// background and the picture itself are in use by then.
size_t StillNeeded(int shading, int w, int h)
{
    return kTextureBytes + static_cast<size_t>(shading) * kThreadValueBytes + kRestBytes + EncodingBytes(w, h);
}

class SceneRender {
public:
    SceneRender(const Program& prog, const SceneOptions& opt, Image& out)
        : m_prog(prog), m_opt(opt), m_out(out), m_tex(opt.textureBase)
    {
        m_w = opt.width;
        m_h = opt.height;
        m_obj = opt.object == "plane" ? Obj::Plane : opt.object == "cube" ? Obj::Cube : Obj::Sphere;
        for (int i = 0; i < 3; ++i)
            m_cam[i] = opt.cam[i];
        m_fwd = Norm(V3{-m_cam[0], -m_cam[1], -m_cam[2]});
        const V3 up = std::fabs(m_fwd.y) > 0.99 ? V3{0, 0, 1} : V3{0, 1, 0};
        m_right = Norm(CrossV(up, m_fwd));
        m_top = CrossV(m_fwd, m_right);
        m_scale = 0.55 / (m_h > m_w ? m_w : m_h);
        m_sphereC = g_scenePow(m_cam[0], 2) + g_scenePow(m_cam[1], 2) + g_scenePow(m_cam[2], 2) - 1;
        // Both are clamped as numbers before they become integers: any
        // number, infinity and NaN included, gives a grid of 1 to 64.
        m_grid = static_cast<int>(std::sqrt(Clamp(opt.samples, 1, kMaxSamples)) + 0.5);
        m_surface = prog.kind == "surface";
        m_step = static_cast<int>(std::sqrt(Clamp(opt.shadingRate, 1, kMaxShadingRate)) + 0.5);
        if (m_step > 1) {
            for (int x = 0; x < m_w; x += m_step)
                m_xs.push_back(x);
            if (m_xs.back() != m_w - 1)
                m_xs.push_back(m_w - 1);
            for (int y = 0; y < m_h; y += m_step)
                m_ys.push_back(y);
            if (m_ys.back() != m_h - 1)
                m_ys.push_back(m_h - 1);
            m_lattice.resize(m_xs.size() * m_ys.size());
            m_latticeOnce = std::make_unique<std::once_flag[]>(m_ys.size());
        }
        out.w = m_w;
        out.h = m_h;
        out.px.assign(static_cast<size_t>(m_w) * m_h * 4, 0);
        m_done = std::make_unique<bool[]>(static_cast<size_t>(m_h));  // all false
    }

    bool Run(const std::function<void(int)>& progress, SceneFault& fault)
    {
        int n = m_opt.threads < 1 ? 1 : m_opt.threads;
        // Each thread's values have a bound of their own; the values of
        // all stay within theirs by the number of threads.
        if (n > kShadingThreads)
            n = kShadingThreads;
        if (n > m_h)
            n = m_h;
        std::vector<Thread> threads(static_cast<size_t>(n));
        int started = 0;
        size_t firstStack = 0;
        // Under a limit of address space, a thread beyond the first starts
        // only where the limit leaves room, besides its stack, for all that
        // the render may still take with it: what renders on one thread
        // then renders on any number, with the same outcome. Without a
        // limit nothing is measured.
        const size_t limit = AddressSpaceLimit();
        const size_t guard = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        auto roomFor = [&](int shading) {
            if (limit == 0)
                return true;
            const size_t inUse = AddressSpaceInUse();
            const size_t need = kThreadStack + guard + StillNeeded(shading, m_w, m_h);
            return inUse < limit && limit - inUse >= need;
        };
        m_alive = n;
        for (auto& t : threads) {
            // Only the first thread may shade on a smaller stack, and then it
            // shades alone: where the system is short, fewer threads shade,
            // each as deep as the first, so the number of threads never
            // changes the outcome.
            if (started > 0 && (firstStack < kThreadStack || !roomFor(started + 1)))
                break;  // the threads started take all rows
            t.fn = [this] { Work(); };
            const size_t stack = StartThread(t, started == 0);
            if (stack == 0)
                break;
            if (started == 0)
                firstStack = stack;
            ++started;
        }
        if (started == 0) {
            // Not one thread: the rows are shaded here.
            m_alive = 1;
            Work();
        } else if (started < n && m_alive.fetch_sub(n - started) == n - started) {
            NoMachine();  // the threads started have all given up
        }
        // This thread looks at the rows before it sleeps, so rows finished
        // before it got here, or while it wrote progress, are seen at once;
        // a row that passes a tenth wakes it. It ends with the last row.
        if (m_opt.watch && m_opt.watch->held)
            m_opt.watch->held();
        {
            int last = 0, reported = 0;
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                while (!m_failed && Tenth(m_contiguous) <= last) {
                    if (m_opt.watch && m_opt.watch->sleeping)
                        m_opt.watch->sleeping();
                    m_cv.wait(lock);
                }
                const int contiguous = m_contiguous;
                lock.unlock();
                // one progress line per tenth, in order, as rows complete
                for (int y = reported; y < contiguous; ++y) {
                    const int step = Tenth(y + 1);
                    if (step > last) {
                        progress(10 * step);
                        last = step;
                    }
                }
                reported = contiguous;
                lock.lock();
                if (contiguous == m_h || m_failed)
                    break;
            }
        }
        for (int i = 0; i < started; ++i)
            pthread_join(threads[static_cast<size_t>(i)].id, nullptr);
        if (m_failed) {
            fault = m_fault;
            return false;
        }
        return true;
    }

private:
    // A shading thread: a machine of its own shades rows until none is
    // left. A thread that gets no memory for its machine leaves the rows to
    // the others; when not one thread has a machine, the render fails.
    void Work()
    {
        std::unique_ptr<Machine> m;
        try {
            m = std::make_unique<Machine>(m_prog, m_tex);
        } catch (const std::bad_alloc&) {
        } catch (const OutOfMemory&) {
        }
        if (!m) {
            if (--m_alive == 0)
                NoMachine();
            return;
        }
        ShadeRows(*m);
    }

    void NoMachine() { Fail(m_h, m_prog.shader.line, "out of memory (no shading thread could start)"); }

    void ShadeRows(Machine& m)
    {
        while (!m_failed) {
            const int y = m_next.fetch_add(1);
            if (y >= m_h)
                break;
            try {
                for (int x = 0; x < m_w && !m_failed; ++x)
                    Pixel(m, x, y);
            } catch (const ShadeError& e) {
                Fail(y, e.line, e.what());
            } catch (const OutOfMemory& e) {
                Fail(y, m_prog.shader.line, "out of memory (", e.what());
            } catch (const std::bad_alloc&) {
                Fail(y, m_prog.shader.line, "out of memory");
            } catch (const std::exception& e) {
                Fail(y, 0, e.what());
            }
            if (RowDone(y))
                m_cv.notify_one();
        }
    }

    // The tenths of the picture that `rows` rows from the top make.
    int Tenth(int rows) const { return static_cast<int>(10.0 * rows / m_h); }

    // Marks row y finished; true when the rows finished from the top now
    // pass a tenth more, which the render's own thread is to be woken for.
    bool RowDone(int y)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done[y] = true;
        const int before = m_contiguous;
        while (m_contiguous < m_h && m_done[m_contiguous])
            ++m_contiguous;
        if (m_opt.watch && m_opt.watch->rowDone)
            m_opt.watch->rowDone(y);
        return Tenth(m_contiguous) > Tenth(before);
    }

    // The fault of the first row that failed is the render's. With a
    // detail, the message is "msg" detail ")". Without the memory for the
    // message, it is "out of memory", which needs none.
    void Fail(int row, int line, const char* msg, const char* detail = nullptr) noexcept
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed || row < m_failRow) {
            m_failRow = row;
            m_fault.line = line;
            try {
                m_fault.message = msg;
                if (detail)
                    m_fault.message = m_fault.message + detail + ")";
            } catch (const std::bad_alloc&) {
                m_fault.message = "out of memory";
            }
        }
        m_failed = true;
        m_cv.notify_one();
    }

    // The sub-samples of a pixel that hit the object, and the first hit.
    int Samples(int x, int y, Hit& first) const
    {
        int hits = 0;
        for (int sy = 0; sy < m_grid; ++sy)
            for (int sx = 0; sx < m_grid; ++sx) {
                const double px = (x + (sx + 0.5) / m_grid - m_w / 2.0) * m_scale;
                const double py = (m_h / 2.0 - y - (sy + 0.5) / m_grid) * m_scale;
                const V3 d = Norm(V3{m_fwd.x + m_right.x * px + m_top.x * py, m_fwd.y + m_right.y * px + m_top.y * py,
                                     m_fwd.z + m_right.z * px + m_top.z * py});
                const double dd[3] = {d.x, d.y, d.z};
                Hit other;
                if (HitObject(m_obj, m_cam, dd, m_sphereC, hits == 0 ? first : other, hits == 0))
                    ++hits;
            }
        return hits;
    }

    Shade ShadeHit(Machine& m, const Hit& h) const
    {
        const Value P = Value::Vec3(h.p[0], h.p[1], h.p[2]);
        const Value N = Value::Vec3(h.n[0], h.n[1], h.n[2]);
        const Value one = Value::Vec3(1, 1, 1);
        m.g[G_P] = P;
        m.g[G_N] = N;
        m.g[G_Ng] = N;
        m.g[G_I] = Value::Vec3(h.p[0] - m_cam[0], h.p[1] - m_cam[1], h.p[2] - m_cam[2]);
        m.g[G_E] = Value::Vec3(m_cam[0], m_cam[1], m_cam[2]);
        m.g[G_s] = m.g[G_u] = Value::Num(h.s);
        m.g[G_t] = m.g[G_v] = Value::Num(h.t);
        m.g[G_du] = m.g[G_dv] = m.g[G_time] = Value::Num(0);
        m.g[G_Cs] = m.g[G_Os] = m.g[G_Ci] = m.g[G_Oi] = one;
        m.g[G_L] = Normalize(Value::Vec3(-3 - h.p[0], 4 - h.p[1], -6 - h.p[2]));
        m.g[G_Cl] = one;
        m.g[G_Ol] = one;
        m.Run();
        Shade s;
        s.valid = true;
        const Value ci = m_surface ? ConvPoint(m.g[G_Ci]) : m.Diffuse(N);
        const Value oc = ConvPoint(m.g[G_Oi]);
        for (int k = 0; k < 3; ++k)
            s.ci[k] = ci.a[k];
        s.oi = m_surface ? (oc.a[0] + oc.a[1] + oc.a[2]) / 3 : 1;
        return s;
    }

    void LatticeRow(Machine& m, size_t j)
    {
        const int y = m_ys[j];
        for (size_t i = 0; i < m_xs.size(); ++i) {
            Hit h;
            Shade& s = m_lattice[j * m_xs.size() + i];
            if (Samples(m_xs[i], y, h) > 0)
                s = ShadeHit(m, h);
        }
    }

    const Shade& LatticeAt(Machine& m, size_t i, size_t j)
    {
        std::call_once(m_latticeOnce[j], [&] { LatticeRow(m, j); });
        return m_lattice[j * m_xs.size() + i];
    }

    // The shading of a pixel from the shaded points around it, when all of
    // them lie on the object.
    bool Interpolated(Machine& m, int x, int y, Shade& out)
    {
        const size_t nx = m_xs.size(), ny = m_ys.size();
        size_t i = static_cast<size_t>(x / m_step), j = static_cast<size_t>(y / m_step);
        if (i > nx - 1) i = nx - 1;
        if (j > ny - 1) j = ny - 1;
        if (m_xs[i] > x) --i;
        if (m_ys[j] > y) --j;
        const size_t i1 = i + 1 < nx ? i + 1 : i, j1 = j + 1 < ny ? j + 1 : j;
        const Shade& a = LatticeAt(m, i, j);
        const Shade& b = LatticeAt(m, i1, j);
        const Shade& c = LatticeAt(m, i, j1);
        const Shade& d = LatticeAt(m, i1, j1);
        if (!a.valid || !b.valid || !c.valid || !d.valid)
            return false;
        const double fx = m_xs[i1] > m_xs[i] ? static_cast<double>(x - m_xs[i]) / (m_xs[i1] - m_xs[i]) : 0;
        const double fy = m_ys[j1] > m_ys[j] ? static_cast<double>(y - m_ys[j]) / (m_ys[j1] - m_ys[j]) : 0;
        auto lerp = [&](double va, double vb, double vc, double vd) {
            const double top = va + (vb - va) * fx, bot = vc + (vd - vc) * fx;
            return top + (bot - top) * fy;
        };
        for (int k = 0; k < 3; ++k)
            out.ci[k] = lerp(a.ci[k], b.ci[k], c.ci[k], d.ci[k]);
        out.oi = lerp(a.oi, b.oi, c.oi, d.oi);
        out.valid = true;
        return true;
    }

    void Pixel(Machine& m, int x, int y)
    {
        uint8_t* px = &m_out.px[(static_cast<size_t>(y) * m_w + x) * 4];
        uint8_t bg[4] = {0, 0, 0, 0};
        if (const Image* b = m_opt.background) {
            const int by = static_cast<int>(static_cast<double>(y) * b->h / m_h);
            const int bx = static_cast<int>(static_cast<double>(x) * b->w / m_w);
            const uint8_t* p = b->At(bx < b->w ? bx : b->w - 1, by < b->h ? by : b->h - 1);
            for (int k = 0; k < 4; ++k)
                bg[k] = p[k];
        }
        Hit h;
        const int hits = Samples(x, y, h);
        if (!hits) {
            for (int k = 0; k < 4; ++k)
                px[k] = bg[k];
            return;
        }
        Shade s;
        if (m_step == 1 || !Interpolated(m, x, y, s))
            s = ShadeHit(m, h);
        const double oi = s.oi < 0 ? 0 : s.oi > 1 ? 1 : s.oi;
        const double cov = static_cast<double>(hits) / (m_grid * m_grid) * oi;
        auto byte = [](double v) -> uint8_t {
            if (!(v >= 0))
                return 0;
            const double t = std::trunc(v);
            return t > 255 ? 255 : static_cast<uint8_t>(t);
        };
        for (int k = 0; k < 3; ++k) {
            double c = s.ci[k];
            c = c < 0 ? 0 : c > 1 ? 1 : c;
            px[k] = byte((c * 255) * cov + bg[k] * (1 - cov) + 0.5);
        }
        px[3] = byte(255 * cov + bg[3] * (1 - cov) + 0.5);
    }

    const Program& m_prog;
    const SceneOptions& m_opt;
    Image& m_out;
    TextureCache m_tex;
    int m_w, m_h;
    Obj m_obj;
    double m_cam[3];
    V3 m_fwd, m_right, m_top;
    double m_scale;
    double m_sphereC;
    int m_grid;
    bool m_surface;
    int m_step;
    std::vector<int> m_xs, m_ys;
    std::vector<Shade> m_lattice;
    std::unique_ptr<std::once_flag[]> m_latticeOnce;

    std::atomic<int> m_next{0};
    // The rows finished, and how many of them from the top (under m_mutex).
    std::unique_ptr<bool[]> m_done;
    int m_contiguous = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_failed{false};
    // Shading threads that may still take rows: all that were meant to
    // start, less the ones that could not or gave up.
    std::atomic<int> m_alive{0};
    int m_failRow = 0;
    SceneFault m_fault;
};

}  // namespace

bool RenderScene(const Program& prog, const SceneOptions& opt, Image& out,
                 const std::function<void(int)>& progress, SceneFault& fault)
{
    SceneRender r(prog, opt, out);
    return r.Run(progress, fault);
}

struct StackThread::Started {
    Thread thread;
};

StackThread::StackThread(std::function<void()> fn)
{
    auto t = std::make_unique<Started>();
    t->thread.fn = std::move(fn);
    if (StartThread(t->thread, true) != 0)
        m_started = std::move(t);
}

StackThread::~StackThread() { Join(); }

void StackThread::Join()
{
    if (m_started)
        pthread_join(m_started->thread.id, nullptr);
    m_started.reset();
}

}  // namespace dudi
