#pragma once
// CExportOptionsEditor: the "Export Options" window. It edits the active
// document's export options record directly: for each destination of Export
// All a check box (written or not) and a path, and the optional script run
// after the export. Every user change marks the document modified; filling
// the form from the record never does.
#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CExportOptions;

class CExportOptionsEditor : public QDialog {
    Q_OBJECT
public:
    // The six rows, top to bottom.
    enum Row { kDocument, kShaderSource, kCompiledShader, kShaderInterface, kRenderInterface, kPostSaveScript, kRows };

    explicit CExportOptionsEditor(QWidget* parent = nullptr);
    ~CExportOptionsEditor() override;

    // The form and the active document's record: towards the record when
    // `save` is set, else towards the form. Without an active document
    // nothing is exchanged.
    void DoDataExchange(bool save);
    // Each destination path becomes its own directory plus the document's
    // base name and the destination's extension; the document is not marked
    // modified; the form shows the result.
    void RebasePaths();

    // ---- Handlers ----
    // A check box was clicked or the script was edited.
    void OnChange();
    // "File..." of a row.
    void OnFile(int row);
    // "Info..." of a row.
    void OnInfo(int row);
    // "Reset Defaults".
    void OnDefault();

    // The controls of each row.
    std::array<QLabel*, kRows> m_label{};
    std::array<QCheckBox*, kRows> m_check{};
    std::array<QLineEdit*, kRows> m_path{};
    std::array<QPushButton*, kRows> m_fileButton{};
    std::array<QPushButton*, kRows> m_infoButton{};
    QPushButton* m_defaultButton = nullptr;

    // The caption and text of a row's "Info..." box.
    static const char* InfoCaption(int row);
    static const char* InfoText(int row);

private:
    // The row's path (or script) is now one the user typed or chose: an
    // export writes to it (or runs it) without asking.
    static void MarkChosenByUser(CExportOptions& opts, int row);
};

extern CExportOptionsEditor* g_exportOptionsEditor;
