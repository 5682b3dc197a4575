/*
 * Builds the status box as a fixed-height strip whose layout margins place one read-only
 * plain-text edit where the dialog template puts its text. SetText then replaces that text only
 * when it changes and counts each replacement. The strip and the edit, viewport included, are
 * transparent to the mouse and take no focus. The background is the status.backgroundcolor
 * setting, used for every palette group.
 */
#include "mainwnd/toolwnds.h"

#include <QVBoxLayout>

#include "app/brapp.h"
#include "platform/color.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

CStatusBox* g_statusBox = nullptr;

CStatusBox::CStatusBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("StatusBox");
}

bool CStatusBox::Create(QWidget* parent)
{
    // Another parent moves the strip there; a null parent, or the same one, leaves it where it is.
    if (parent && parentWidget() != parent)
        setParent(parent);
    // Template 150: 407 x 37 dialog units holding the text at (0, 2),
    // 399 x 32.
    const QSize bar = DlgSizeToPixels(407, 37);
    const QRect text = DlgRectToPixels(0, 2, 399, 32);
    setFixedHeight(bar.height());
    auto* lay = new QVBoxLayout(this);
    // The bottom margin is the bar height minus the text rectangle's bottom, so the edit gets
    // exactly the text's height. The right margin of 0 lets it stretch to the strip's full width.
    lay->setContentsMargins(text.x(), text.y(), 0, bar.height() - text.y() - text.height());
    lay->setSpacing(0);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("StatusText");
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_edit->setTextInteractionFlags(Qt::NoTextInteraction);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setUndoRedoEnabled(false);
    // Transparent to the mouse (and so to the wheel): the box only shows.
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The viewport gets mouse and wheel events of its own, so it needs the attribute as well as
    // the edit.
    m_edit->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_edit->setFrameShape(QFrame::Box);
    m_edit->setFrameShadow(QFrame::Plain);

    m_font = QFont();
    m_font.setPixelSize(11);
    m_font.setBold(true);
    m_edit->setFont(m_font);

    // The 0.76 grey is the starting value handed to the setting read.
    float rgb[3] = {0.76f, 0.76f, 0.76f};
    theApp.GetSettingFloat3("status.backgroundcolor", rgb);
    const std::uint32_t c = ColorRefFromRgb(rgb[0], rgb[1], rgb[2]);
    QPalette pal = m_edit->palette();
    // The colour value holds red in its low byte, green in the next and blue in the third.
    const QColor back(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
    // Setting all three groups keeps the colours the same when the window is inactive or disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, back);
        pal.setColor(g, QPalette::Window, back);
        pal.setColor(g, QPalette::Text, Qt::black);
    }
    m_edit->setPalette(pal);
    // The viewport must fill its own background for the Base colour to show.
    m_edit->viewport()->setAutoFillBackground(true);
    lay->addWidget(m_edit);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    return true;
}

void CStatusBox::SetText(const std::string& text)
{
    // Comparing first keeps an identical text from being re-set, and from being counted in
    // m_rewrites.
    if (!m_edit || text == m_text)
        return;
    m_text = text;
    // CrLfToLf turns each CR LF into the single line feed the edit treats as a line break.
    m_edit->setPlainText(Qs(CrLfToLf(text)));
    ++m_rewrites;
}
