// CFormLabel: a text of the form, sized to its text or given a fixed size.
#include <QFontMetrics>

#include "forms/formwidgets.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

CFormLabel::CFormLabel(QWidget* parent) : CFormWidget(parent)
{
    // The default size is 64 by 12 dialog units in pixels, and it is kept as the fixed size that
    // Layout uses when m_resize is 0.
    resize(DlgSizeToPixels(64, 12));
    m_width = width();
    m_height = height();
}

void CFormLabel::SetJustify(const std::string& how)
{
    if (how == "left")
        m_justify = 0;
    else if (how == "center")
        m_justify = 1;
    else if (how == "right")
        m_justify = 2;
}

void CFormLabel::Layout()
{
    // Layout may run more than once, so the previous QLabel is deleted before the new one is made;
    // on the first run it is null and deleting it does nothing.
    delete m_static;
    m_static = new QLabel(this);
    m_static->setObjectName(QStringLiteral("65535"));
    m_static->setTextFormat(Qt::PlainText);
    m_static->setText(Qs(m_text));
    // A value of 1 centres the text, 2 aligns it right, and any other value aligns it left.
    Qt::Alignment align = m_justify == 1 ? Qt::AlignHCenter : m_justify == 2 ? Qt::AlignRight : Qt::AlignLeft;
    m_static->setAlignment(align | Qt::AlignTop);
    m_static->show();
    QFontMetrics fm(m_static->font());
    QSize text = fm.size(0, Qs(m_text));
    if (m_resize) {
        // When the label is sized to its text, it sits 2 pixels down and the widget is 4 pixels
        // taller than the text. For example, text of 50 by 13 gives a widget of 50 by 17.
        m_static->setGeometry(0, 2, text.width(), text.height());
        resize(text.width(), text.height() + 4);
    } else {
        // With a fixed size, the label spans the whole width and is centred vertically by integer
        // division. For example, a height of 20 and text 13 high put it at y = 3.
        m_static->setGeometry(0, (m_height - text.height()) / 2, m_width, text.height());
        resize(m_width, m_height);
    }
}
