#pragma once
// The panel's main window: owns the port preference, the robot link and the status view, turns
// the arrow keys and the space bar into motion commands, and saves the preference on closing.

#include <QMainWindow>
#include <QPointer>

#include "port_preference.h"
#include "robot_link.h"
#include "status_view.h"

class QAction;
class QCloseEvent;
class QEvent;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the window (title, menu, shortcuts, view) and connects to the preferred port,
    // reporting a failure; the window is not shown yet. False when the window cannot be made.
    bool LoadFrame();

    CStatusView& StatusView() { return m_statusView; }

signals:
    // Help > About...; the application shows its About box.
    void appAbout();

public slots:
    void OnSelectComPort();
    void OnOpenWebPage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PreCreateWindow();
    int OnCreate();
    void PreTranslateMessage(QObject* watched, QEvent* event);
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ConnectPreferredPort();
    void CreateMenus();
    void KeepOuterSize();

    CPortPreference m_portPreference;
    CRobotLink m_robotLink;
    CStatusView m_statusView;

    // The key press last handled and the widget it was last seen at: Qt offers a key event to
    // the application's filters again at each parent it propagates to.
    const QEvent* m_lastKeyEvent = nullptr;
    QPointer<QObject> m_lastKeyReceiver;
};
