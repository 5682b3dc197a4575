// Directory checks of the file choosers and the wheel steps of the panes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/wheel.h"
#include "tests/support/testutil.h"

namespace {

// A folder counts with or without one trailing "/" or "\\", while a file followed by "/", a
// missing path and the empty path do not.
TEST(IsDirectory, TrailingSeparatorsAndOtherKindsOfPath)
{
    brtest::TempDir dir;
    const std::string d = dir.File("folder");
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    const std::string file = dir.Write("plain.txt", "x");
    struct Case { std::string path; bool dir; };
    const std::vector<Case> cases = {
        {"/", true},
        {d, true},
        {d + "/", true},
        {d + "\\", true},
        {dir.File("missing"), false},
        {dir.File("missing") + "/", false},
        {file, false},
        {file + "/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDirectory(c.path), c.dir) << c.path;
}

// One notch is 120 units. Each event yields at most one step in its own direction, and smaller
// movements are gathered until they reach a notch, so 360 still gives one step and eight movements
// of 15 give a step on the eighth.
TEST(WheelSteps, OneStepPerEventAndSmallMovementsAddUp)
{
    struct Case { const char* what; std::vector<int> deltas; std::vector<int> steps; };
    const std::vector<Case> cases = {
        {"a notch each way", {120, -120}, {1, -1}},
        {"several notches at once are one step", {360, -480}, {1, -1}},
        {"no vertical movement", {0, 0}, {0, 0}},
        {"eight small movements make one step", {15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"small movements downwards", {-60, -60, -60}, {0, -1, 0}},
        {"a turn the other way starts afresh", {90, -90, -40}, {0, 0, -1}},
        {"a notch drops what was gathered", {90, 120, 30}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // A new CWheelSteps for each case, because what it has gathered would otherwise carry into
        // the next case.
        CWheelSteps w;
        std::vector<int> got;
        for (int d : c.deltas)
            got.push_back(w.Step(d));
        EXPECT_EQ(got, c.steps) << c.what;
    }
}

} // namespace
