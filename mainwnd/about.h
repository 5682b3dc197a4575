#pragma once
// CAboutDlg: the About box, run modally by the About command: the picture,
// the product text, the maker line, buttons to the maker's web page and to
// the support mailbox, and OK.
#include <QDialog>

#include <string>

#include "mainwnd/picturebutton.h"

class QFrame;
class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const std::string& text, QWidget* parent = nullptr);

    void OnWebSite();
    void OnMail();

    std::string m_text;
    CPictureButton* m_picture = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_makerLabel = nullptr;
    QFrame* m_line = nullptr;
    QPushButton* m_webButton = nullptr;
    QPushButton* m_mailButton = nullptr;
    QPushButton* m_okButton = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};
