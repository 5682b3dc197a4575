// The whole program started on a large document of the shipped library:
// the marble sample's boxes (all but the surface) copied until the document
// holds 2,000 boxes, each copy wired as the sample is. Reports the time from
// the start to the first idle moment with the document on the desk
// (load_seconds), the process's peak memory (peak_rss_mb, the kernel's
// high-water mark of the resident set: Qt, OpenGL, the windows, the desk and
// the document), the same peak of a start on an empty document made first
// (empty_document_peak_rss_mb), and what the large document adds to it
// (document_peak_mb). Beside the resident set, the heap: the most memory
// the program and its libraries held allocated at once (heap_peak_mb,
// empty_document_heap_peak_mb), which leaves out the code of the shared
// libraries (Qt's, and under Xvfb Mesa's software OpenGL with its compiler,
// about 64 MB resident whatever the document). Run it under a display
// (xvfb-run), alone, so that nothing else raised the mark first; without a
// display it runs offscreen, where there is no OpenGL and the desk is not
// drawn, which leaves the figures of the program without the GL driver.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/brapp.h"
#include "bench/benchapp.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "platform/env.h"
#include "platform/gui/framework.h"
#include "platform/gui/idle.h"
#include "tests/support/testutil.h"

namespace {

// A field of /proc/self/status in megabytes (1 MB = 1,000,000 bytes).
double StatusMegabytes(const char* field)
{
    double mb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':')
                mb = std::strtod(line + n + 1, nullptr) * 1024.0 / 1e6;
        std::fclose(f);
    }
    return mb;
}

// The heap in use (every arena's allocated chunks and the chunks mapped on
// their own), in megabytes.
double HeapInUseMegabytes()
{
    const struct mallinfo2 mi = ::mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd) / 1e6;
}

// Samples the heap in use every millisecond while it lives and keeps the
// highest figure seen.
class HeapPeakSampler {
public:
    HeapPeakSampler() : m_thread([this] {
        while (!m_stop.load()) {
            Note();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    })
    {
    }
    ~HeapPeakSampler() { Stop(); }
    double Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        Note();
        return m_peak.load();
    }

private:
    void Note()
    {
        const double now = HeapInUseMegabytes();
        double seen = m_peak.load();
        while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

// The sample's text with its boxes (the surface left out) and their wiring
// copied until there are `boxes` boxes, placed on a grid.
std::string LargeDocument(const std::string& sample, int boxes)
{
    const std::string text = brtest::ToLf(brtest::ReadFile(sample));
    const std::size_t boxesAt = text.find("    # BOXES\n");
    const std::size_t connectsAt = text.find("    opconnects\n");
    const std::size_t connectsEnd = text.find("    }\n", connectsAt);
    if (boxesAt == std::string::npos || connectsAt == std::string::npos || connectsEnd == std::string::npos)
        return std::string();
    // One block per box: from its "# name_id" comment to the next one.
    std::vector<std::string> blocks;
    const std::string boxText = text.substr(boxesAt + 12, connectsAt - boxesAt - 12);
    std::size_t pos = boxText.find("    # ");
    while (pos != std::string::npos) {
        std::size_t next = boxText.find("\n    # ", pos + 1);
        std::string block = boxText.substr(pos, next == std::string::npos ? std::string::npos : next + 1 - pos);
        if (block.find("filename surface") == std::string::npos)
            blocks.push_back(block);
        pos = next == std::string::npos ? next : next + 1;
    }
    std::vector<std::string> wires;
    {
        const std::string connects = text.substr(connectsAt, connectsEnd - connectsAt);
        std::size_t at = 0;
        while ((at = connects.find('\n', at)) != std::string::npos) {
            const std::size_t end = connects.find('\n', at + 1);
            const std::string line = connects.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            if (line.find("->") != std::string::npos && line.find("surface") == std::string::npos)
                wires.push_back(line);
            at = end;
        }
    }
    if (blocks.empty())
        return std::string();

    const std::regex wid("wid (\\d+)");
    const std::regex xy("xypos \\S+ \\S+");
    const std::regex wireId(",(\\d+),");
    auto shift = [](const std::string& s, const std::regex& re, int by, const char* format) {
        std::string out;
        std::size_t last = 0;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) {
            out.append(s, last, static_cast<std::size_t>(it->position()) - last);
            char buf[64];
            std::snprintf(buf, sizeof buf, format, std::stoi((*it)[1].str()) + by);
            out += buf;
            last = static_cast<std::size_t>(it->position() + it->length());
        }
        out.append(s, last, std::string::npos);
        return out;
    };
    // Ids of a copy lie past every id of the sample.
    const int stride = 100;
    std::string out = text.substr(0, boxesAt + 12);
    std::string wiring;
    int made = 0;
    for (int copy = 0; made < boxes; ++copy) {
        for (const std::string& b : blocks) {
            if (made >= boxes)
                break;
            std::string block = shift(b, wid, copy * stride, "wid %d");
            char place[96];
            std::snprintf(place, sizeof place, "xypos %f %f", (made % 40) * 200.0, (made / 40) * 150.0);
            block = std::regex_replace(block, xy, place);
            out += block;
            ++made;
        }
        if (made % static_cast<int>(blocks.size()) == 0)
            for (const std::string& w : wires)
                wiring += shift(w, wireId, copy * stride, ",%d,") + "\n";
    }
    out += "\n    opconnects\n    {\n" + wiring + text.substr(connectsEnd);
    return out;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_StartWithLargeDocument(benchmark::State& state)
{
    const int boxes = static_cast<int>(state.range(0));
    brbench::BenchApp("bench_bigdocument", brbench::kOffscreenWithoutDisplay | brbench::kScratchConfig);
    brtest::TempDir scratch;
    const std::string install = brbench::UseBuildInstall(scratch);
    const std::string doc = LargeDocument(install + "/dudi/samples/marble.brd", boxes);
    if (doc.empty()) {
        state.SkipWithError("the sample has no boxes to copy");
        return;
    }
    const std::string path = scratch.Write("large.brd", doc);
    brtest::Capture capture(IDNO);
    // Starts the program (on the document when given) to its first idle
    // moment; the seconds it took, or a negative number when it failed.
    auto start = [&install](const std::vector<std::string>& args) {
        brtest::ResetApp(install, "dudi");
        SetCommandLineArgs(args);
        const long idles = CIdleDriver::Instance().CallCount();
        const double w0 = WallSeconds();
        if (!theApp.InitInstance())
            return -1.0;
        while (CIdleDriver::Instance().CallCount() == idles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return WallSeconds() - w0;
    };
    auto close = [] {
        if (CMainFrame* f = GetMainFrame()) {
            f->OnClose();
            delete f;
        }
        QCoreApplication::processEvents();
    };
    // The program's own peak with an empty document comes first: what the
    // large document adds is the rest (document_peak_mb).
    HeapPeakSampler emptyHeap;
    const bool empty = start({}) >= 0;
    const double emptyPeak = StatusMegabytes("VmHWM");
    const double emptyHeapPeak = emptyHeap.Stop();
    close();
    if (!empty) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        HeapPeakSampler heap;
        const double seconds = start({path});
        if (seconds < 0) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.counters["heap_peak_mb"] = heap.Stop();
        state.counters["empty_document_heap_peak_mb"] = emptyHeapPeak;
        const double peak = StatusMegabytes("VmHWM");
        state.counters["peak_rss_mb"] = peak;
        state.counters["empty_document_peak_rss_mb"] = emptyPeak;
        state.counters["document_peak_mb"] = peak - emptyPeak;
        state.counters["load_seconds"] = seconds;
        state.counters["boxes"] = static_cast<double>(theApp.GetActiveDoc() ? theApp.GetActiveDoc()->m_boxes.size() : 0);
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    ProcessEnv().Reload();
}
BENCHMARK(BM_StartWithLargeDocument)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
