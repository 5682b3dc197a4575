#include "platform/gui/choosers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/brapp.h"
#include "platform/paths.h"
#include "platform/strutil.h"

bool ChooseFile(std::string& path, QWidget* owner)
{
    FileDialogRequest req;
    req.title = "Select File";
    req.filters = {{"*.*", "*"}};
    // The chosen file is written at once: an existing one is not replaced
    // without asking.
    req.confirmReplace = true;
    // A name field that starts with the path and takes a new name.
    req.toolkitDialog = true;
    // It opens where the path points: a relative path is taken from the
    // current folder, as the writers take it.
    const std::string full = FullPath(ToSlashes(path), false);
    req.initialDir = CBrApp::GetPathDir(full);
    req.fileName = full;
    req.owner = owner;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return false;
    path = res.path;
    return true;
}

bool ChooseLocation(std::string& path, QWidget* owner)
{
    FileDialogRequest req;
    req.title = "Select Location";
    req.location = true;
    req.initialDir = CBrApp::GetPathDir(path);
    req.fileName = CBrApp::GetPathFileName(path);
    req.owner = owner;
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return false;
    path = res.path;
    return true;
}

FileDialogResult RunLocationDialog(const FileDialogRequest& req)
{
    FileDialogResult res;
    CLocationDialog dlg(req.owner ? req.owner : MainWindowWidget(), req.title, req.initialDir, req.fileName);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        res.ok = true;
        res.path = Ss(dlg.selectedFiles().first());
        res.filterIndex = 1;
    }
    return res;
}

CLocationDialog::CLocationDialog(QWidget* owner, const std::string& title, const std::string& dir,
                                 const std::string& name)
    : QFileDialog(owner, Qs(title)), m_kept(Qs(name))
{
    setObjectName("LocationDialog");
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    setLabelText(QFileDialog::FileName, "Location:");
    setLabelText(QFileDialog::Accept, "OK");
    // No file-type list: every file is shown.
    if (auto* combo = findChild<QComboBox*>("fileTypeCombo"))
        combo->hide();
    if (auto* label = findChild<QLabel*>("fileTypeLabel"))
        label->hide();
    if (!dir.empty() && IsDirectory(dir))
        setDirectory(Qs(dir));
    // The dialog may clear its field once it has entered a folder; the
    // composed path goes in after it has done so.
    // So does a click on a file in the list, which writes that file's name
    // into the field.
    auto compose = [this] {
        ComposeField();
        QTimer::singleShot(0, this, [this] { ComposeField(); });
    };
    connect(this, &QFileDialog::directoryEntered, this, compose);
    connect(this, &QFileDialog::currentChanged, this, compose);
    if (auto* box = findChild<QDialogButtonBox*>("buttonBox")) {
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                m_ok = qobject_cast<QPushButton*>(b);
        }
    }
    if (m_ok)
        m_ok->installEventFilter(this);
    if (QLineEdit* field = NameField())
        connect(field, &QLineEdit::textChanged, this, [this] { KeepOkPressable(); }, Qt::QueuedConnection);
    ComposeField();
}

bool CLocationDialog::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == m_ok && ev->type() == QEvent::EnabledChange && !m_ok->isEnabled())
        QTimer::singleShot(0, this, [this] { KeepOkPressable(); });
    return QFileDialog::eventFilter(obj, ev);
}

void CLocationDialog::KeepOkPressable()
{
    QLineEdit* field = NameField();
    if (m_ok && field && !field->text().isEmpty() && !m_ok->isEnabled())
        m_ok->setEnabled(true);
}

QLineEdit* CLocationDialog::NameField() const
{
    return findChild<QLineEdit*>("fileNameEdit");
}

void CLocationDialog::ComposeField()
{
    if (QLineEdit* field = NameField())
        field->setText(Qs(JoinDirAndName(Ss(directory().absolutePath()), Ss(m_kept))));
}

void CLocationDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const std::string path = Ss(files.first());
    if (IsDirectory(path)) {
        // A folder is entered, never accepted.
        setDirectory(Qs(path));
        ComposeField();
        return;
    }
    if (Qs(CBrApp::GetPathFileName(path)) != m_kept) {
        BrBeep();
        ComposeField();
        return;
    }
    QFileDialog::accept();
}
