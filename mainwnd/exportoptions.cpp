/*
 * Builds the Export Options window and keeps it in step with the active document's export options
 * record. The kRowInfo table gives each of the six rows its label, control-name suffixes, Info box
 * text and two member pointers into CExportOptions, one for an on/off flag and one for a path.
 * With it, the constructor, DoDataExchange and OnFile handle every row in the same loop or call.
 * Check-box clicks, typing in the script field, File... and Reset Defaults write into the record
 * and mark the document modified. DoDataExchange(false) and RebasePaths only refill the form. The
 * constructor installs the application's rebase hook and the destructor clears it again.
 */
#include "mainwnd/exportoptions.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/finderlogic.h"
#include "platform/gui/choosers.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/msgbox.h"

// The window that the Export Options command in frmfile.cpp shows and hides; ToggleThreeWays and
// IsShown both accept it being null.
CExportOptionsEditor* g_exportOptionsEditor = nullptr;

namespace {

// Describes one row: the label, the numbers appended to the object names of its check box, path
// field, File and Info buttons, member pointers to its flag and path in CExportOptions, and the
// Info box's caption and text.
struct RowInfo {
    const char* label;
    int checkId, pathId, fileId, infoId;
    int CExportOptions::*flag;
    std::string CExportOptions::*path;
    const char* infoCaption;
    const char* infoText;
};

// Indexed by the Row enum, so entries must stay in enum order: the same index picks the controls
// in each member array and, for rows 0 to 4, the entry of m_pathFromDocument in MarkChosenByUser.
// The script row's path member is m_postSaveScript.
const RowInfo kRowInfo[CExportOptionsEditor::kRows] = {
    {"Brindle File", 1140, 1134, 1146, 1158, &CExportOptions::m_documentOn, &CExportOptions::m_documentPath,
     "Brindle File Field",
     "The path specified here affects:\n\n  1) where 'File->Export All' saves the .brd file"},
    {"Shader Source", 1141, 1136, 1148, 1161, &CExportOptions::m_shaderSourceOn, &CExportOptions::m_shaderSourcePath,
     "Shader Source Field",
     "The path specified here affects:\n\n  1) where 'File->Export All' saves the shader source file\n  2) the "
     "'File->Export->Shader Source' browser default\n"},
    {"Compiled Shader", 1143, 1137, 1149, 1162, &CExportOptions::m_compiledShaderOn,
     &CExportOptions::m_compiledShaderPath, "Compiled Shader Field",
     "The path specified here affects:\n\n  1) where 'File->Export All' saves the compiled shader file\n  2) the "
     "'File->Export->Compiled Shader' browser default\n"},
    {"Shader Interface", 1144, 1138, 1150, 1163, &CExportOptions::m_shaderInterfaceOn,
     &CExportOptions::m_shaderInterfacePath, "Shader Interface Field",
     "The path specified here affects:\n\n  1) where 'File->Export All' saves the shader interface file\n  2) the "
     "'File->Export->Shader Interface' browser default\n"},
    {"Render Interface", 1145, 1139, 1151, 1164, &CExportOptions::m_renderInterfaceOn,
     &CExportOptions::m_renderInterfacePath, "Render Interface Field",
     "The path specified here affects:\n\n  1) where 'File->Export All' saves the render interface file\n  2) the "
     "'File->Export->Render Interface' browser default\n"},
    {"Post Save Script", 1142, 1135, 1152, 1165, &CExportOptions::m_postSaveScriptOn, &CExportOptions::m_postSaveScript,
     "Post Save Script Field",
     "The path specified here is for an optional user-supplied\nprogram to execute when 'Export All' finishes "
     "generating\nall its files.  This can be used to update external programs\nto recognize your new changes."},
};

// Number appended to the Reset Defaults button's object name, in the same scheme as the row
// controls.
constexpr int kDefaultId = 1154;

} // namespace

CExportOptionsEditor::CExportOptionsEditor(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("ExportOptionsEditor");
    setWindowTitle("Export Options");
    setModal(false);
    // All geometry is given in dialog units of an 8-point MS Sans Serif font, and CDialogUnits
    // turns it into pixels; the window is fixed at 363 by 130 units.
    const CDialogUnits du("MS Sans Serif", 8);
    setFont(du.Font());
    setFixedSize(du.Size(363, 130));

    // Rows of 17 units from y 24; columns: label, check box, path, buttons.
    for (int r = 0; r < kRows; ++r) {
        const RowInfo& info = kRowInfo[r];
        // Example: row 2 (Compiled Shader) starts at y = 24 + 17 * 2 = 58 units. Its label sits at
        // 60 and its check box at 59, so both line up with the 12-unit-high path field and the
        // buttons at 58.
        const int y = 24 + 17 * r;
        m_label[r] = new QLabel(info.label, this);
        m_label[r]->setGeometry(du.Rect(7, y + 2, 62, 10));
        m_check[r] = new QCheckBox(this);
        m_check[r]->setObjectName(QString("Check%1").arg(info.checkId));
        m_check[r]->setGeometry(du.Rect(71, y + 1, 10, 10));
        m_path[r] = new QLineEdit(this);
        m_path[r]->setObjectName(QString("Path%1").arg(info.pathId));
        m_path[r]->setGeometry(du.Rect(84, y, 189, 12));
        // Only the script field accepts typing; the five destination paths change only through
        // File..., Reset Defaults or re-basing.
        m_path[r]->setReadOnly(r != kPostSaveScript);
        m_fileButton[r] = new QPushButton("File...", this);
        m_fileButton[r]->setObjectName(QString("File%1").arg(info.fileId));
        m_fileButton[r]->setGeometry(du.Rect(277, y, 38, 12));
        // Turning off autoDefault keeps these buttons from becoming the dialog's default button,
        // which Enter would press.
        m_fileButton[r]->setAutoDefault(false);
        m_infoButton[r] = new QPushButton("Info...", this);
        m_infoButton[r]->setObjectName(QString("Info%1").arg(info.infoId));
        m_infoButton[r]->setGeometry(du.Rect(319, y, 38, 12));
        m_infoButton[r]->setAutoDefault(false);

        // Only a user's click or typing stores.
        connect(m_check[r], &QCheckBox::clicked, this, [this] { OnChange(); });
        // r is captured by value, so each button's handler keeps its own row after the loop moves
        // on.
        connect(m_fileButton[r], &QPushButton::clicked, this, [this, r] { OnFile(r); });
        connect(m_infoButton[r], &QPushButton::clicked, this, [this, r] { OnInfo(r); });
    }
    // Only the script field is editable, so it is the only one connected for typing.
    connect(m_path[kPostSaveScript], &QLineEdit::textEdited, this, [this] { OnChange(); });
    m_defaultButton = new QPushButton("Reset Defaults", this);
    m_defaultButton->setObjectName(QString("Default%1").arg(kDefaultId));
    m_defaultButton->setGeometry(du.Rect(297, 5, 60, 14));
    m_defaultButton->setAutoDefault(false);
    connect(m_defaultButton, &QPushButton::clicked, this, [this] { OnDefault(); });

    // Every title update re-bases the paths on the document's name.
    theApp.m_rebaseExportPathsHook = [this] { RebasePaths(); };
}

CExportOptionsEditor::~CExportOptionsEditor()
{
    // Clears the hook so the application stops calling RebasePaths on this object once it is
    // destroyed.
    theApp.m_rebaseExportPathsHook = nullptr;
}

const char* CExportOptionsEditor::InfoCaption(int row)
{
    // A row outside 0 to kRows-1 gives an empty string instead of reading past the table.
    return row >= 0 && row < kRows ? kRowInfo[row].infoCaption : "";
}

const char* CExportOptionsEditor::InfoText(int row)
{
    return row >= 0 && row < kRows ? kRowInfo[row].infoText : "";
}

void CExportOptionsEditor::MarkChosenByUser(CExportOptions& opts, int row)
{
    // The script has its own flag; rows 0 to 4 index m_pathFromDocument directly. Any other value,
    // such as -1 or kRows, changes nothing.
    if (row == kPostSaveScript)
        opts.m_postSaveScriptFromDocument = false;
    else if (row >= 0 && row < kPostSaveScript)
        opts.m_pathFromDocument[row] = false;
}

void CExportOptionsEditor::DoDataExchange(bool save)
{
    // Without an active document neither direction runs, and the form keeps whatever it shows.
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    CExportOptions& opts = doc->m_exportOptions;
    for (int r = 0; r < kRows; ++r) {
        const RowInfo& info = kRowInfo[r];
        if (save) {
            // The flag is stored as exactly 1 or 0 through the row's member pointer.
            opts.*info.flag = m_check[r]->isChecked() ? 1 : 0;
            const std::string text = Ss(m_path[r]->text());
            // A path is marked as the user's only when its text differs from the record. Example:
            // clicking one check box saves all six rows, but only rows whose text changed lose
            // their from-document mark.
            if (text != opts.*info.path)
                MarkChosenByUser(opts, r);
            opts.*info.path = text;
        } else {
            // Signals are blocked while filling the form. setText is skipped when the text already
            // matches, so a field being typed in keeps its cursor.
            const QSignalBlocker b1(m_check[r]);
            const QSignalBlocker b2(m_path[r]);
            m_check[r]->setChecked(opts.*info.flag != 0);
            const QString text = Qs(opts.*info.path);
            if (m_path[r]->text() != text)
                m_path[r]->setText(text);
        }
    }
}

void CExportOptionsEditor::OnChange()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    // The whole form is stored, not just the control that changed, and only then is the document
    // marked modified.
    DoDataExchange(true);
    doc->SetModifiedFlag();
}

void CExportOptionsEditor::OnFile(int row)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc || row < 0 || row >= kRows)
        return;
    // This is a reference into the record, so assignments below write it directly;
    // DoDataExchange(false) then brings the form up to date.
    std::string& path = doc->m_exportOptions.*kRowInfo[row].path;
    if (row != kPostSaveScript) {
        // The chooser works on a copy, so cancelling leaves the path untouched. Unlike the script
        // branch, picking the same destination path again still marks it as the user's and sets
        // the document modified.
        std::string chosen = path;
        if (!ChooseLocation(chosen, this))
            return;
        path = chosen;
        MarkChosenByUser(doc->m_exportOptions, row);
        doc->SetModifiedFlag();
        DoDataExchange(false);
        return;
    }
    // The post-save script: any existing file.
    FileDialogRequest req;
    req.title = "Select File";
    req.filters = {{"*.*", "*"}};
    req.fileName = path;
    req.mustExist = true;
    req.owner = this;
    FileDialogResult res = BrFileDialog(req);
    // A cancelled dialog or an unchanged script path returns without marking anything.
    if (!res.ok || res.path == path)
        return;
    path = res.path;
    MarkChosenByUser(doc->m_exportOptions, row);
    doc->SetModifiedFlag();
    DoDataExchange(false);
}

void CExportOptionsEditor::OnInfo(int row)
{
    if (row < 0 || row >= kRows)
        return;
    // Shown without an icon and with only an OK button.
    BrMessageBox(kRowInfo[row].infoText, kRowInfo[row].infoCaption, MB_ICONNONE, MB_OK, true);
}

void CExportOptionsEditor::OnDefault()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    // The application's export options replace the whole record, flags and from-document marks
    // included. RebasePaths then fits the five paths to this document's name; it does not mark the
    // document modified, but this line already has.
    doc->m_exportOptions = *theApp.GetExportOptions();
    doc->SetModifiedFlag();
    RebasePaths();
}

void CExportOptionsEditor::RebasePaths()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    // The braces fill ExportExtensions in field order: document, shader source, compiled shader,
    // shader interface, render interface.
    ExportExtensions ext{theApp.GetDocExt(), theApp.GetShaderSourceExt(), theApp.GetCompiledShaderExt(),
                         theApp.GetShaderIfaceExt(), theApp.GetRenderInterfaceExt()};
    RebaseExportPaths(doc->m_exportOptions, doc->GetTitle(), ext);
    DoDataExchange(false);
}
