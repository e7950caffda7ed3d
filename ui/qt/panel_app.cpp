#include "panel_app.h"

#include <QIcon>

#include "about_dlg.h"
#include "main_frame.h"
#include "profile_names.h"
#include "qt_resource_paths.h"
#include "panel_resources.h"

CPanelApp::CPanelApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Message boxes take the application's name as their caption. No display name is set: the
    // window system would append it to every window's title.
    setApplicationName(QString::fromLatin1(kAppName));
    InitPanelResources();
}

CPanelApp::~CPanelApp() {
    // A frame that closed is gone already; one still open goes before the application.
    delete m_pMainWnd.data();
}

CMainFrame* CPanelApp::MainFrame() const {
    return m_pMainWnd;
}

void CPanelApp::SetRegistryKey(const QString& key) {
    setOrganizationName(key);
}

bool CPanelApp::InitInstance() {
    SetRegistryKey(QString::fromLatin1(kRegistryKey));

    auto* frame = new CMainFrame;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    m_pMainWnd = frame;
    connect(frame, &CMainFrame::appAbout, this, &CPanelApp::OnAppAbout);
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }

    QIcon icon;
    icon.addFile(QString::fromLatin1(kIcon16Path));
    icon.addFile(QString::fromLatin1(kIcon32Path));
    frame->setWindowIcon(icon);

    frame->show();
    return true;
}

void CPanelApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd);
    dialog.exec();
}
