// The desk's context menus (boxes and buttons), their owner-drawn help
// items, and the hooks that bring the main window's Edit and View commands
// to the desk.
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QWidgetAction>

#include "app/brapp.h"
#include "args/argeditor.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/appcommands.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"

namespace {

// The help text's lines: a line ends at a carriage return (a line feed
// right after it is skipped) or at a lone line feed.
std::vector<QString> HelpLines(const std::string& text)
{
    std::vector<QString> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(QString::fromStdString(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // The text after the last break is always added. For example, "a\r\nb\n" gives "a", "b" and
    // "", and empty text gives a single empty line.
    lines.push_back(QString::fromStdString(line));
    return lines;
}

QFont HelpFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// The height of each help line, the extra width and height added around the text, and the text's
// top offset.
constexpr int kHelpLineHeight = 17;
constexpr int kHelpMargin = 12;
constexpr int kHelpTop = 6;

// One owner-drawn help item: the desk measures and paints it.
class CHelpItem : public QWidget {
public:
    CHelpItem(const COpDesk* desk, std::string text, QWidget* parent)
        : QWidget(parent), m_desk(desk), m_text(std::move(text))
    {
        setObjectName("deskHelpItem");
        // The item's size is fixed by the desk's measure, so the menu lays it out as OnMeasureItem
        // says. The desk must outlive the item.
        setFixedSize(m_desk->OnMeasureItem(m_text));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_desk->OnDrawItem(p, rect(), m_text);
    }

private:
    const COpDesk* m_desk;
    std::string m_text;
};

QAction* AddItem(QMenu* menu, const std::string& text, int id, bool enabled = true)
{
    QAction* a = menu->addAction(QString::fromStdString(text));
    a->setData(id);
    a->setEnabled(enabled);
    return a;
}

void AddHelp(const COpDesk* desk, QMenu* menu, const std::string& text)
{
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(new CHelpItem(desk, text, menu));
    // Id 0 marks an item that runs no command: OnContextMenu ignores it.
    action->setData(0);
    menu->addAction(action);
}

} // namespace

int COpDesk::HelpTextLeft() const
{
    // The width of the check-mark column, where help text starts.
    return style()->pixelMetric(QStyle::PM_IndicatorWidth);
}

QSize COpDesk::OnMeasureItem(const std::string& text) const
{
    const QFontMetrics fm(HelpFont());
    int widest = 0;
    const std::vector<QString> lines = HelpLines(text);
    for (const QString& line : lines)
        widest = std::max(widest, fm.size(Qt::TextExpandTabs | Qt::TextSingleLine, line).width());
    // The text starts after the check-mark column.
    return QSize(HelpTextLeft() + widest + kHelpMargin, kHelpLineHeight * static_cast<int>(lines.size()) + kHelpMargin);
}

void COpDesk::OnDrawItem(QPainter& painter, const QRect& rect, const std::string& text) const
{
    const QColor pale(255, 255, 230);
    painter.fillRect(rect, pale);
    painter.setPen(Qt::white);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setFont(HelpFont());
    painter.setPen(Qt::black);
    painter.setBackground(pale);
    const int x = rect.left() + HelpTextLeft();
    int y = rect.top() + kHelpTop;
    // Each line sits 17 pixels below the one before, starting 6 below the top. It is clipped at
    // the item's right edge, with a width never below 0.
    for (const QString& line : HelpLines(text)) {
        painter.drawText(QRect(x, y, std::max(0, rect.right() - x + 1), kHelpLineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine, line);
        y += kHelpLineHeight;
    }
}

QMenu* COpDesk::BuildButtonMenu(COpBox* box, COpButton* button, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // 1.-2.
    AddItem(menu, box->GetTitleWid() + ": Button " + button->GetDisplayName(), 0);
    menu->addSeparator();
    // 3.
    QMenu* help = menu->addMenu("Help");
    // Each help text goes in its own submenu as a single owner-drawn item.
    AddHelp(this, help->addMenu(QString::fromStdString("On box " + box->GetTitleWid())), box->m_boxHelp);
    AddHelp(this, help->addMenu(QString::fromStdString("On button " + button->GetDisplayName())), button->m_help);
    // 4. Only the ids up to the last cast id are commands.
    QMenu* casts = menu->addMenu("Casts");
    const std::size_t castCount =
        std::min<std::size_t>(button->m_casts.size(), ID_DESK_LAST_CAST - ID_DESK_FIRST_CAST + 1);
    for (std::size_t i = 0; i < castCount; ++i) {
        const std::string name = button->m_casts[i] ? button->m_casts[i]->m_name : std::string();
        QAction* a = AddItem(casts, theApp.TranslateTypeName(name), ID_DESK_FIRST_CAST + static_cast<int>(i));
        a->setCheckable(true);
        a->setChecked(static_cast<int>(i) == button->m_currentCast);
    }
    // 5.
    if (button->m_kind != COpButton::kindOutput && !button->m_disableArgFlag) {
        QAction* a = AddItem(menu, "Argument", ID_DESK_BUTTON_ARGUMENT);
        a->setCheckable(true);
        a->setChecked(button->m_argFlag != 0);
    }
    // 6.-7.
    menu->addSeparator();
    const bool vinput = button->m_kind == COpButton::kindVinput;
    if (vinput) {
        AddItem(menu, "Copy Button Above", ID_DESK_COPY_BUTTON_ABOVE);
        AddItem(menu, "Copy Button Below", ID_DESK_COPY_BUTTON_BELOW);
    }
    // 8.
    QMenu* del = menu->addMenu("Delete");
    // Delete Button is always listed but enabled only for variable inputs, and Delete Connections
    // only when the button has connections.
    AddItem(del, "Delete Button", ID_DESK_DELETE_BUTTON, vinput);
    AddItem(del, "Delete Connections", ID_DESK_DELETE_CONNECTIONS, !button->m_connections.empty());
    // 9.-10.
    menu->addSeparator();
    AddItem(menu, "Edit File...", ID_DESK_EDIT_FILE);
    return menu;
}

QMenu* COpDesk::BuildBoxMenu(COpBox* box, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    AddItem(menu, box->GetTitleWid(), 0);
    menu->addSeparator();
    QMenu* help = menu->addMenu("Help");
    AddHelp(this, help->addMenu(QString::fromStdString("On box " + box->GetTitleWid())), box->m_boxHelp);
    // Each input and output gets its own help submenu after a separator. A box without inputs or
    // outputs gets no such group.
    if (!box->m_inputs.empty()) {
        help->addSeparator();
        for (COpButton* in : box->m_inputs)
            AddHelp(this, help->addMenu(QString::fromStdString("On input " + in->GetDisplayName())), in->m_help);
    }
    if (!box->m_outputs.empty()) {
        help->addSeparator();
        for (COpButton* out : box->m_outputs)
            AddHelp(this, help->addMenu(QString::fromStdString("On output " + out->GetDisplayName())), out->m_help);
    }
    menu->addSeparator();
    AddItem(menu, "Copy", ID_DESK_BOX_COPY);
    QMenu* del = menu->addMenu("Delete");
    AddItem(del, "This Box", ID_DESK_BOX_DELETE);
    menu->addSeparator();
    AddItem(menu, "Edit File...", ID_DESK_EDIT_FILE);
    return menu;
}

void COpDesk::OnContextMenu(QWidget* window, QPoint screenPoint)
{
    if (!GetBrDoc())
        return;
    // 1.
    CheckValidity();
    // A copy-button drag in progress is dropped, and the desk repainted, before the menu opens.
    if (m_copyButtonDrag) {
        m_copyButtonDrag = 0;
        Invalidate();
    }
    // 2.
    QWidget* from = window ? window : m_hdc;
    if (!from)
        return;
    const DeskPoint p = DeskPointAtScreen(from, screenPoint);
    COpBox* box = BoxAt(p.x, p.y);
    // A right release off every box opens nothing.
    if (!box)
        return;
    // 3.
    COpButton* button = ButtonAt(p.x, p.y, box);
    QMenu* menu = button ? BuildButtonMenu(box, button, this) : BuildBoxMenu(box, this);
    // 4.
    m_mouseBox = box;
    m_mouseButton = button;
    QAction* chosen = menu->exec(screenPoint);
    const int id = chosen ? chosen->data().toInt() : 0;
    // The menu is deleted before the command runs. A dismissed menu or an id-0 item runs nothing.
    delete menu;
    if (id != 0)
        OnDeskCommand(id);
    m_skipMouseMove = 1;
}

bool COpDesk::CursorInView()
{
    if (!m_hdc || !m_hdc->isVisible())
        return false;
    const QPoint global = QCursor::pos();
    if (!m_hdc->rect().contains(m_hdc->mapFromGlobal(global)))
        return false;
    // Stores the cursor's desk point as a side effect. Paste reads m_mousePos right after a true
    // result.
    m_mousePos = DeskPointAtScreen(m_hdc, global);
    return true;
}

void COpDesk::RefreshArgument(COpButton* button)
{
    if (g_argumentEditor)
        g_argumentEditor->RefreshArgument(button);
}

void COpDesk::ConnectFileMerge()
{
    // File Merge hands the boxes it read to the desk, where they float.
    SetMergeBoxesHook([this](std::list<COpBox*>& boxes) { MergeBoxes(boxes); });
}
