/*
 * Reads one screen pixel by grabbing a 1 x 1 area under a global point. Each public call asks its
 * hook first and uses the real grab only when none is set. The Set functions swap a hook in and
 * return the one they replaced; an empty function clears the hook.
 */
#include "platform/gui/screenpixel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace {
ScreenSupportFn& SupportHook()
{
    static ScreenSupportFn fn;
    return fn;
}
ScreenPixelFn& PixelHook()
{
    static ScreenPixelFn fn;
    return fn;
}

bool GrabPixel(const QPoint& global, std::uint32_t& color)
{
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPoint local = global - screen->geometry().topLeft();
    const QPixmap pm = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (pm.isNull())
        return false;
    const QImage img = pm.toImage();
    if (img.isNull() || img.width() < 1 || img.height() < 1)
        return false;
    const QRgb p = img.pixel(0, 0);
    // Red goes in the low byte and alpha is dropped: red 0x12, green 0x34 and blue 0x56 give
    // 0x563412.
    color = static_cast<std::uint32_t>(qRed(p)) | static_cast<std::uint32_t>(qGreen(p)) << 8 |
            static_cast<std::uint32_t>(qBlue(p)) << 16;
    return true;
}
} // namespace

bool ScreenReadsSupported()
{
    // The hook is checked before the cached answer, so a hook installed after the first call still
    // takes effect.
    if (SupportHook())
        return SupportHook()();
    // Asked once per run: the answer does not change.
    static const bool supported = [] {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            return false;
        std::uint32_t c = 0;
        return GrabPixel(QPoint(0, 0), c);
    }();
    return supported;
}

bool ReadScreenPixel(const QPoint& global, std::uint32_t& color)
{
    if (PixelHook())
        return PixelHook()(global, color);
    return GrabPixel(global, color);
}

ScreenSupportFn SetScreenSupportHook(ScreenSupportFn fn)
{
    ScreenSupportFn old = std::move(SupportHook());
    SupportHook() = std::move(fn);
    return old;
}

ScreenPixelFn SetScreenPixelHook(ScreenPixelFn fn)
{
    ScreenPixelFn old = std::move(PixelHook());
    PixelHook() = std::move(fn);
    return old;
}
