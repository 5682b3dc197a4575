/*
 * Shows the splash dialog, laid out in dialog units of an 8-point Helv font. The picture runs
 * along the top; below it come the text line, the maker line, a black rule one unit high, and six
 * legal lines. Show sets the text, moves the dialog to a new parent if given one, loads the
 * picture, centres the dialog, paints it at once, and records the start time.
 */
#include "mainwnd/splash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <chrono>

#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "res/brres.h"

CSplashDlg* g_splash = nullptr;

// The steady clock gives milliseconds that wall-clock changes do not disturb.
std::uint64_t CSplashDlg::TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("Splash");
    const CDialogUnits du("Helv", 8);
    setFont(du.Font());
    setFixedSize(du.Size(316, 182));

    m_picture = new CPictureButton(this);
    m_picture->setGeometry(du.Rect(6, 6, 305, 68));
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName("Text");
    m_textLabel->setGeometry(du.Rect(99, 88, 172, 17));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_makerLabel = new QLabel(brres::kMakerLine, this);
    m_makerLabel->setObjectName("Maker");
    m_makerLabel->setGeometry(du.Rect(99, 104, 188, 8));
    // One dialog unit high, black.
    m_line = new QFrame(this);
    m_line->setObjectName("Line");
    m_line->setGeometry(du.Rect(99, 115, 188, 1));
    m_line->setAutoFillBackground(true);
    QPalette pal = m_line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_line->setPalette(pal);
    for (int i = 0; i < 6; ++i) {
        m_legal[i] = new QLabel(brres::kLegalLines[i], this);
        m_legal[i]->setObjectName(QString("Legal%1").arg(i + 1));
        // The legal lines are 8 units apart, at 119, 127 and so on up to 159. The last one ends at
        // 167, inside the 182-unit height.
        m_legal[i]->setGeometry(du.Rect(99, 119 + 8 * i, 212, 8));
    }
}

bool CSplashDlg::Show(const std::string& text, QWidget* parent)
{
    m_text = text;
    if (parent && parentWidget() != parent)
        setParent(parent, windowFlags());
    m_textLabel->setText(Qs(text));
    m_picture->LoadPicture();
    // Centred on the parent's window rectangle (right and bottom exclusive),
    // with integer division; without a parent on the screen.
    QRect r;
    if (parent)
        r = parent->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        r = s->geometry();
    else
        r = QRect(0, 0, 1024, 768);
    // Adding 1 to right gives the exclusive edge. For example, a parent spanning 0 to 1023 has its
    // centre at 512, so a splash 400 wide goes at 312.
    const int left = (r.left() + r.right() + 1) / 2 - width() / 2;
    const int top = (r.top() + r.bottom() + 1) / 2 - height() / 2;
    move(left, top);
    show();
    // repaint paints immediately, without waiting for the event loop, so the splash is drawn even
    // if startup work then blocks.
    repaint();
    m_startTick = TickCount();
    return true;
}
