#pragma once
// The file choosers of the program: a plain "Select File" chooser and a
// location chooser in which the user browses folders for a path whose file
// name stays fixed. Both go through the framework's hookable file dialog.
#include <QFileDialog>
#include <QPushButton>

#include <string>

#include "platform/gui/framework.h"

class QLineEdit;

// Lets the user choose any file; on OK `path` becomes the chosen one and the
// answer is TRUE; on Cancel `path` stays as it was.
bool ChooseFile(std::string& path, QWidget* owner = nullptr);
// Lets the user choose the folder of `path` while its file name stays; on OK
// `path` becomes the chosen folder plus that name.
bool ChooseLocation(std::string& path, QWidget* owner = nullptr);

// The real location chooser (the framework's file dialog runs it for a
// request with `location` set).
FileDialogResult RunLocationDialog(const FileDialogRequest& req);

// The dialog of the location chooser: the name field is labelled
// "Location:", the accept button "OK", there is no file-type list. After
// every folder change and every refused confirmation the name field shows
// the current folder plus the kept name. Confirming a directory enters it;
// confirming a path with another file name beeps and the dialog stays.
class CLocationDialog : public QFileDialog {
    Q_OBJECT
public:
    CLocationDialog(QWidget* owner, const std::string& title, const std::string& dir, const std::string& name);
    QLineEdit* NameField() const;
    // Puts the current folder plus the kept name into the name field.
    void ComposeField();

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    // accept() answers every name in the field (a folder is entered, another
    // name beeps, the kept one is taken), so OK stays pressable while the
    // field holds a name, whatever the dialog's folder listing, which fills
    // in the background, makes of it at that moment.
    void KeepOkPressable();

    QString m_kept;
    QPushButton* m_ok = nullptr;
};
