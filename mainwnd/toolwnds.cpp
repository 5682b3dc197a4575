#include "mainwnd/toolwnds.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/gui/framework.h"
#include "platform/strutil.h"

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

CBoxFinder::CBoxFinder(QWidget* parent) : QDialog(parent)
{
    ToolInit(this, "BoxFinder", "Box Finder", 240, 300);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    lay->addWidget(m_list);
}

void CBoxFinder::SetListEnabled(bool on) { m_list->setEnabled(on); }

void CBoxFinder::AddName(const std::string& title)
{
    auto at = std::upper_bound(m_names.begin(), m_names.end(), title, LessNoCase());
    m_list->insertItem(static_cast<int>(at - m_names.begin()), Qs(title));
    m_names.insert(at, title);
}

void CBoxFinder::RemoveName(const std::string& title)
{
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (EqualNoCase(m_names[i], title)) {
            m_names.erase(m_names.begin() + static_cast<long>(i));
            delete m_list->takeItem(static_cast<int>(i));
            return;
        }
}

void CBoxFinder::Reset()
{
    m_names.clear();
    m_list->clear();
    m_currentName.clear();
}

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

