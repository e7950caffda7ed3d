#pragma once
// The application: names the profile, creates the main window and shows the About box.

#include <QApplication>
#include <QPointer>

class CMainFrame;

class CPanelApp : public QApplication {
    Q_OBJECT

public:
    CPanelApp(int& argc, char** argv);
    ~CPanelApp() override;

    // From here on the profile lives under this organisation and the application's name.
    void SetRegistryKey(const QString& key);
    // Creates, connects and shows the main window; false when the window cannot be made.
    bool InitInstance();
    CMainFrame* MainFrame() const;

public slots:
    void OnAppAbout();

private:
    QPointer<CMainFrame> m_pMainWnd;
};
