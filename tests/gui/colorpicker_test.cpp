// The Color Picker's linked boxes and wheel, its spin edits, and the screen
// pixel picker.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <vector>

#include "app/brapp.h"
#include "args/colorpicker.h"
#include "args/colorwheel.h"
#include "args/pixelpicker.h"
#include "args/spinedit.h"
#include "platform/color.h"
#include "platform/gui/screenpixel.h"
#include "tests/gui/guitest.h"

namespace {

using Rgb = std::vector<float>;

void Type(CSpinEdit* s, const char* text)
{
    s->m_edit->setFocus();
    s->m_edit->selectAll();
    QTest::keyClicks(s->m_edit, text);
}

TEST(ColorPicker, LinkedBoxesFollowEachOther)
{
    guitest::App();
    brtest::Capture capture;
    CColorPicker picker(nullptr);
    std::vector<Rgb> told;
    picker.SetCallback([&](float r, float g, float b) { told.push_back({r, g, b}); });
    picker.Open("sky");
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, 30000));
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker, 30000));
    EXPECT_EQ(picker.windowTitle(), "sky");

    // R 0.5 with G and B at 0: H 1 (a full turn), S 1, V 0.25.
    Type(picker.m_rSpin, "0.5");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (Rgb{0.5f, 0, 0}));
    EXPECT_FLOAT_EQ(picker.m_hSpin->m_value, 1);
    EXPECT_FLOAT_EQ(picker.m_sSpin->m_value, 1);
    EXPECT_FLOAT_EQ(picker.m_vSpin->m_value, 0.25f);
    EXPECT_NEAR(picker.m_wheel->m_hueAngle, 6.2831853, 1e-6);
    EXPECT_EQ(picker.m_rSpin->m_edit->text(), "0.5");

    // S 0: a grey; H and the wheel's hue stay.
    Type(picker.m_sSpin, "0");
    EXPECT_FLOAT_EQ(picker.m_r, 0.25f);
    EXPECT_FLOAT_EQ(picker.m_g, 0.25f);
    EXPECT_FLOAT_EQ(picker.m_b, 0.25f);
    EXPECT_FLOAT_EQ(picker.m_hSpin->m_value, 1);
    EXPECT_NEAR(picker.m_wheel->m_hueAngle, 6.2831853, 1e-6);

    // V 0: black; H and S keep their values.
    picker.SetColor(0.2f, 0.6f, 0.4f, 0);
    const float h = picker.m_hSpin->m_value, s = picker.m_sSpin->m_value;
    EXPECT_FLOAT_EQ(h, 0.417f);
    Type(picker.m_vSpin, "0");
    EXPECT_EQ(told.back(), (Rgb{0, 0, 0}));
    EXPECT_FLOAT_EQ(picker.m_hSpin->m_value, h);
    EXPECT_FLOAT_EQ(picker.m_sSpin->m_value, s);

    // Four decimals stay as typed; the others follow.
    picker.SetColor(0.2f, 0.6f, 0.4f, 0);
    Type(picker.m_gSpin, "0.1234");
    EXPECT_EQ(picker.m_gSpin->m_edit->text(), "0.1234");
    EXPECT_FLOAT_EQ(picker.m_g, 0.1234f);
    EXPECT_FLOAT_EQ(picker.m_sSpin->m_value, Round3((0.4f - 0.1234f) / (0.4f + 0.1234f)));

    // The arrows step 0.001 from a typed value.
    Type(picker.m_rSpin, "0.8");
    QTest::keyClick(picker.m_rSpin->m_edit, Qt::Key_Up);
    EXPECT_FLOAT_EQ(picker.m_rSpin->m_value, 0.801f);
    EXPECT_FLOAT_EQ(picker.m_r, 0.801f);
    QTest::mouseClick(picker.m_rSpin->m_down, Qt::LeftButton);
    QTest::mouseClick(picker.m_rSpin->m_down, Qt::LeftButton);
    EXPECT_FLOAT_EQ(picker.m_r, 0.799f);

    // Outside 0..1: one message, the box shows the old value.
    capture.boxes.clear();
    const std::size_t before = told.size();
    Type(picker.m_bSpin, "1.5");
    QCoreApplication::processEvents();
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].text, "Please enter a number between 0 and 1.");
    EXPECT_EQ(told.size(), before + 2);   // "1" and "1." were valid values
    EXPECT_EQ(picker.m_bSpin->m_edit->text(), "1");

    // Dragging on the wheel tells the owner three decimals, which the boxes show.
    QTest::mousePress(picker.m_wheel, Qt::LeftButton, {}, QPoint(picker.m_wheel->width() - 3, picker.m_wheel->height() / 3));
    QTest::mouseRelease(picker.m_wheel, Qt::LeftButton, {}, QPoint(picker.m_wheel->width() - 3, picker.m_wheel->height() / 3));
    for (float v : told.back())
        EXPECT_EQ(v, Round3(v));
    EXPECT_FLOAT_EQ(picker.m_gSpin->m_value, told.back()[1]);

    // OK hides it; Escape too.
    QTest::mouseClick(picker.m_okButton, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, 30000));
    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.windowTitle(), "sky");
    // Enter typed in a spin edit hides it too, after storing the value.
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, 30000));
    Type(picker.m_gSpin, "0.2");
    QTest::keyClick(picker.m_gSpin->m_edit, Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FLOAT_EQ(picker.m_g, 0.2f);
}

TEST(PixelPicker, ReadsThePixelUnderTheRelease)
{
    guitest::App();
    QWidget fill;
    fill.setAutoFillBackground(true);
    QPalette pal = fill.palette();
    pal.setColor(QPalette::Window, QColor(128, 64, 0));
    fill.setPalette(pal);
    // Bottom right of the test screen, where the other tests' windows
    // (which share the display when tests run in parallel) do not go.
    fill.setGeometry(1180, 924, 90, 90);
    fill.show();
    QWidget host;
    host.setGeometry(20, 20, 200, 100);
    CPixelPicker picker(&host);
    picker.Create(&host, QRect(10, 10, 60, 24));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fill, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 30000));
    ASSERT_TRUE(picker.isEnabled()) << "screen reads unsupported here";

    std::vector<Rgb> picked;
    picker.SetCallback([&](float r, float g, float b) { picked.push_back({r, g, b}); });
    const QPoint target = fill.mapToGlobal(QPoint(45, 45));
    fill.raise();
    // The fill is on the screen, on top, once its colour can be read there.
    ASSERT_TRUE(guitest::WaitFor([&] {
        std::uint32_t c = 0;
        return ReadScreenPixel(target, c) && c == 0x004080u;
    }, 30000));
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(picker.m_picking, 1);
    EXPECT_TRUE(picker.isDown());
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.mapFromGlobal(target));
    EXPECT_EQ(picker.m_picking, 0);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], (Rgb{0.502f, 0.251f, 0}));

    // Released over the button itself: nothing.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_EQ(picker.m_picking, 0);

    // Without a callback a release still ends picking.
    picker.SetCallback(nullptr);
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.mapFromGlobal(target));
    EXPECT_EQ(picker.m_picking, 0);
    // Escape ends picking without a pick.
    picker.SetCallback([&](float r, float g, float b) { picked.push_back({r, g, b}); });
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_EQ(picker.m_picking, 0);
    EXPECT_FALSE(picker.isDown());
    EXPECT_EQ(picked.size(), 1u);
}

TEST(PixelPicker, UnsupportedScreensDisableEveryPickerWithOneLogLine)
{
    guitest::App();
    brtest::Capture capture;
    brtest::ScopedHook<ScreenSupportFn> hook(SetScreenSupportHook, [] { return false; });
    const int reported = CPixelPicker::s_reportedNoScreenReads;
    CPixelPicker::s_reportedNoScreenReads = 0;
    QWidget host;
    CPixelPicker a(&host), b(&host);
    a.Create(&host, QRect(0, 0, 50, 20));
    b.Create(&host, QRect(0, 30, 50, 20));
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
    const std::string line = "disabled pixel pickers as screen reads unsupported";
    const std::size_t first = capture.log.find(line);
    ASSERT_NE(first, std::string::npos) << capture.log;
    EXPECT_EQ(capture.log.find(line, first + 1), std::string::npos);
    SetScreenSupportHook(hook.Old());
    CPixelPicker::s_reportedNoScreenReads = reported;
}

} // namespace
