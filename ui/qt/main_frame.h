#pragma once
// The panel's main window: owns the port preference, the robot link, the panel session that
// drives it, and the status view; hands the session its keys, focus, menus, closing and timers,
// shows what the session says, and saves the preference on closing.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "panel_session.h"

#include "pad_source.h"
#include "port_preference.h"
#include "robot_link.h"
#include "robot_panel_line.h"
#include "status_view.h"

class QAction;
class QCloseEvent;
class QEvent;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the window (title, menu, shortcuts, view) and connects to the preferred port; the
    // window is not shown yet, and a failure to connect is reported over it once it is. False
    // when the window cannot be made.
    bool LoadFrame();

    CStatusView& StatusView() { return m_statusView; }
    const CPanelSession& Session() const { return m_session; }
    CPadSource& PadSource() { return m_padSource; }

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
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void OnKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void OnHoldToDrive(bool on);
    void OnUseGamepad(bool on);
    void OnPadIntent(PadIntent intent);
    void OnPadChanged(const QString& name);
    void OnTimer();
    void OnReleaseTimer();
    // A menu, or the menu bar, takes the keyboard.
    void OnMenuTakesKeyboard();
    void ConnectPreferredPort();
    // After every event handed to the session: its timer, its failure report, the view.
    void FollowSession();
    void StopForClosing();
    void CreateMenus();
    void KeepOuterSize();

    CPortPreference m_portPreference;
    CRobotLink m_robotLink;
    CRobotPanelLine m_panelLine{m_robotLink};
    CPanelSession m_session{m_panelLine};
    CStatusView m_statusView;
    QTimer m_sessionTimer;
    QTimer m_releaseTimer;
    CPadSource m_padSource;
    QAction* m_holdToDrive = nullptr;
    QAction* m_useGamepad = nullptr;
    bool m_stoppedForClosing = false;

    // The key press last handled and the widget it was last seen at: Qt offers a key event to
    // the application's filters again at each parent it propagates to.
    const QEvent* m_lastKeyEvent = nullptr;
    QPointer<QObject> m_lastKeyReceiver;
};
