// The colour wheel on a scaled screen (every window of this program at
// twice its size, set before the application starts): the wheel fills its
// control in device pixels and a click picks the colour under the pointer.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "args/colorpicker.h"
#include "args/colorwheel.h"
#include "tests/gui/guitest.h"

namespace {

// Before the QApplication exists.
const bool kScaled = (::setenv("QT_SCALE_FACTOR", "2", 1), true);

bool Near(QRgb p, int r, int g, int b, int tol)
{
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol && std::abs(qBlue(p) - b) <= tol;
}

TEST(ScaledColorWheel, FillsItsControlAndPicksUnderThePointer)
{
    ASSERT_TRUE(kScaled);
    guitest::App();
    CColorPicker picker(nullptr);
    std::vector<std::vector<float>> told;
    picker.SetCallback([&](float r, float g, float b) { told.push_back({r, g, b}); });
    picker.Open("scaled");
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, 30000));
    CColorWheel* wheel = picker.m_wheel;
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->devicePixelRatioF(), 2.0);
    picker.SetColor(0, 1, 0, 0);
    ASSERT_TRUE(guitest::WaitFor([&] { return wheel->m_paints > 0; }, 30000));

    // The square in device pixels, from the control's own size.
    const int side = static_cast<int>(std::lround(std::min(wheel->width(), wheel->height()) * 2.0));
    EXPECT_EQ(wheel->m_side, side);
    const QImage img = wheel->grabFramebuffer();
    ASSERT_EQ(img.width(), side);
    const double c = side / 2.0, rt = 0.31 * side;
    auto at = [&](double x, double y) { return img.pixel(static_cast<int>(x), static_cast<int>(y)); };
    // Green hue: the middle of the triangle is a third each of green, black
    // and white; left of its white-black edge the ring's black inside.
    EXPECT_TRUE(Near(at(c, c), 85, 170, 85, 3)) << std::hex << at(c, c);
    EXPECT_TRUE(Near(at(c - rt / 2 - 12, c), 0, 0, 0, 2)) << std::hex << at(c - rt / 2 - 12, c);
    // The ring at 12 o'clock is red, at 4 o'clock green; the corners black.
    const double mid = 64 * side / 159.0;
    const QRgb top = at(c, c - mid);
    EXPECT_GT(qRed(top), 200) << std::hex << top;
    EXPECT_LT(qGreen(top), 60) << std::hex << top;
    const QRgb four = at(c + std::sin(2.0943951) * mid, c - std::cos(2.0943951) * mid);
    EXPECT_GT(qGreen(four), 200) << std::hex << four;
    EXPECT_LT(qRed(four), 60) << std::hex << four;
    EXPECT_TRUE(Near(at(4, 4), 0, 0, 0, 2));
    EXPECT_TRUE(Near(at(side - 5, side - 5), 0, 0, 0, 2));

    // A press at 12 o'clock on the ring (in the control's own points) picks red.
    const QPointF twelve(c / 2.0, (c - mid) / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, twelve, wheel->mapToGlobal(twelve), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(wheel, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, twelve, wheel->mapToGlobal(twelve), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wheel, &release);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (std::vector<float>{1, 0, 0}));
    EXPECT_FLOAT_EQ(picker.m_r, 1);
    EXPECT_FLOAT_EQ(picker.m_g, 0);
    EXPECT_FLOAT_EQ(picker.m_b, 0);
}

} // namespace
