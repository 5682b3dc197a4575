#include "mainwnd/toolwnds.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/gui/framework.h"
#include "platform/strutil.h"

CStatusBox* g_statusBox = nullptr;

CStatusBox::CStatusBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("StatusBox");
    setMinimumHeight(24);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    m_label = new QLabel(this);
    m_label->setObjectName("StatusText");
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(m_label);
}

void CStatusBox::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            shown += text[i];
    m_label->setText(Qs(shown));
}

