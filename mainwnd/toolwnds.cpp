#include "mainwnd/toolwnds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/gui/framework.h"

CStatusBox* g_statusBox = nullptr;

CStatusBox::CStatusBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("StatusBox");
    setMinimumHeight(24);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    m_label = new QLabel(this);
    m_label->setObjectName("StatusText");
    lay->addWidget(m_label);
}

void CStatusBox::SetText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_label->setText(Qs(text));
}
