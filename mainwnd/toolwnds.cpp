#include "mainwnd/toolwnds.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/gui/framework.h"

CBoxFinder* g_boxFinder = nullptr;
CMenuFinder* g_menuFinder = nullptr;
CRenderHistory* g_renderHistory = nullptr;
CExportOptionsEditor* g_exportOptionsEditor = nullptr;
CStatusBox* g_statusBox = nullptr;

static void ToolInit(QDialog* d, const char* name, const char* title, int w, int h)
{
    d->setObjectName(name);
    d->setWindowTitle(title);
    d->setModal(false);
    d->resize(w, h);
}

CBoxFinder::CBoxFinder(QWidget* parent) : QDialog(parent) { ToolInit(this, "BoxFinder", "Box Finder", 240, 300); }
void CBoxFinder::SetListEnabled(bool on) { setEnabled(on); }

CMenuFinder::CMenuFinder(QWidget* parent) : QDialog(parent) { ToolInit(this, "MenuFinder", "Menu Finder", 240, 300); }
void CMenuFinder::Refill() {}
void CMenuFinder::SetListEnabled(bool on) { setEnabled(on); }

CRenderHistory::CRenderHistory(QWidget* parent) : QDialog(parent) { ToolInit(this, "RenderHistory", "Render History", 240, 300); }

CExportOptionsEditor::CExportOptionsEditor(QWidget* parent) : QDialog(parent)
{
    ToolInit(this, "ExportOptionsEditor", "Export Options", 400, 220);
}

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

