#include "desk/opdesk.h"

COpDesk::COpDesk(QWidget* parent) : QWidget(parent)
{
    setObjectName("OpDesk");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(96, 96, 96));
    setPalette(pal);
    setAcceptDrops(false);
}

COpDesk::~COpDesk()
{
    if (m_doc)
        m_doc->RemoveView(this);
}

void COpDesk::SetDocument(CDocument* doc)
{
    if (m_doc == doc)
        return;
    if (m_doc)
        m_doc->RemoveView(this);
    m_doc = doc;
    if (m_doc)
        m_doc->AddView(this);
    update();
}

void COpDesk::OnUpdate(CDocView*, long, void*)
{
    update();
}
