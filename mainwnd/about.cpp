/*
 * Builds the About box at fixed positions in units of a CDialogUnits made from an 8-point Helv
 * font. It shows the picture, the given product text, the maker line and a black rule above three
 * buttons. The web and mail buttons pass an address to the platform opener and raise an alert only
 * when the opener reports failure. OK accepts the dialog, and it takes the focus each time the box
 * shows.
 */
#include "mainwnd/about.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/brapp.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/gui/links.h"
#include "res/brres.h"

CAboutDlg::CAboutDlg(const std::string& text, QWidget* parent) : QDialog(parent), m_text(text)
{
    setObjectName("About");
    setWindowTitle("About Brindle");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const CDialogUnits du("Helv", 8);
    setFont(du.Font());
    // Every control is placed at an absolute position, so the box keeps one size.
    setFixedSize(du.Size(325, 166));

    m_picture = new CPictureButton(this);
    m_picture->setGeometry(du.Rect(10, 8, 305, 68));
    m_picture->LoadPicture();
    m_textLabel = new QLabel(Qs(text), this);
    m_textLabel->setObjectName("Text");
    m_textLabel->setGeometry(du.Rect(105, 91, 172, 17));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_makerLabel = new QLabel(brres::kMakerLine, this);
    m_makerLabel->setObjectName("Maker");
    m_makerLabel->setGeometry(du.Rect(105, 107, 210, 8));
    m_line = new QFrame(this);
    m_line->setObjectName("Line");
    m_line->setGeometry(du.Rect(105, 118, 132, 1));
    // The frame draws nothing of its own; filling its background with a black Window colour makes
    // it show as a rule one unit high.
    m_line->setAutoFillBackground(true);
    QPalette pal = m_line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_line->setPalette(pal);

    m_webButton = new QPushButton("Visit our web site...", this);
    m_webButton->setGeometry(du.Rect(28, 134, 74, 15));
    // Neither link button becomes the default when it gets focus, so Enter keeps going to OK, the
    // one default button.
    m_webButton->setAutoDefault(false);
    m_mailButton = new QPushButton("E-mail tech support...", this);
    m_mailButton->setGeometry(du.Rect(125, 134, 74, 15));
    m_mailButton->setAutoDefault(false);
    m_okButton = new QPushButton("OK", this);
    m_okButton->setGeometry(du.Rect(222, 134, 74, 15));
    m_okButton->setDefault(true);
    connect(m_webButton, &QPushButton::clicked, this, &CAboutDlg::OnWebSite);
    connect(m_mailButton, &QPushButton::clicked, this, &CAboutDlg::OnMail);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The focus is set after the base show, so the first key press goes to OK rather than to the
    // first button created.
    m_okButton->setFocus();
}

// The opener tells whether anything took the link, at once or when it ends.
// Idle moments do not come while the box runs modally, so a failure's alert
// is shown at once; the box stays open.
static void OpenOrAlert(const char* url, const char* failure)
{
    // The callback runs when the opener reports; on success it does nothing more.
    BrOpenUrl(url, [failure](bool opened) {
        if (opened)
            return;
        // Both callers pass string literals, so the captured pointer stays valid however late the
        // report comes.
        theApp.Alert("%s", failure);
        theApp.ShowPendingAlert(true);
    });
}

void CAboutDlg::OnWebSite()
{
    OpenOrAlert(brres::kWebPage, "unable to open Internet browser");
}

void CAboutDlg::OnMail()
{
    OpenOrAlert(brres::kSupportMail, "unable to open mail program");
}
