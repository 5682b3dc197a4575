#pragma once
// CSplashDlg: the start-up splash, shown while the main window is built; the
// application's idle handler closes it once it has shown for 2500 ms.
#include <QDialog>

#include <cstdint>
#include <string>

#include "mainwnd/picturebutton.h"

class QFrame;
class QLabel;

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);
    // Shows the text, centred on the parent's window rectangle (or on the
    // screen without one), painted at once. TRUE when the window was made.
    bool Show(const std::string& text, QWidget* parent);
    static std::uint64_t TickCount();

    std::string m_text;
    // Milliseconds of the steady clock at which it was shown.
    std::uint64_t m_startTick = 0;
    CPictureButton* m_picture = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_makerLabel = nullptr;
    QFrame* m_line = nullptr;
    QLabel* m_legal[6] = {};
};

extern CSplashDlg* g_splash;
