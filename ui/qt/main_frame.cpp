#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcutEvent>
#include <QUrl>

#include "about_identity.h"
#include "panel_texts.h"
#include "port_diagnosis.h"
#include "product_page.h"
#include "qt_panel_key.h"

namespace {

// The whole window, frame included, where the window system reports a frame.
constexpr QSize kOuterSize(400, 300);

}  // namespace

CMainFrame::CMainFrame() : m_statusView(nullptr) {
    m_sessionTimer.setSingleShot(true);
    connect(&m_sessionTimer, &QTimer::timeout, this, &CMainFrame::OnTimer);
    m_releaseTimer.setSingleShot(true);
    // The wait is a few tens of milliseconds: a coarse timer could double it.
    m_releaseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_releaseTimer, &QTimer::timeout, this, &CMainFrame::OnReleaseTimer);
    // X delivers a held key's auto-repeat as a release and a press, which Qt marks as a repeat
    // only when both already wait in its queue.
    m_session.SetRepeatsMayBeUnmarked(true);
    connect(&m_padSource, &CPadSource::intentChanged, this, &CMainFrame::OnPadIntent);
    connect(&m_padSource, &CPadSource::padChanged, this, &CMainFrame::OnPadChanged);
    m_session.SetPadName(m_padSource.PadName().toStdString());
}

CMainFrame::~CMainFrame() {
    // A frame deleted without being closed still lets go of the robot.
    StopForClosing();
    // The members' destruction still sends events; none of them may reach a half-destroyed frame.
    qApp->removeEventFilter(this);
}

bool CMainFrame::LoadFrame() {
    setWindowTitle(QString::fromLatin1(kFrameTitle));
    CreateMenus();
    PreCreateWindow();
    return OnCreate() == 0;
}

void CMainFrame::PreCreateWindow() {
    // A caption with the system menu and close box; no sizing border, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kOuterSize);
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromLatin1(kFileMenu));
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::OnMenuTakesKeyboard);
    QAction* selectPort = file->addAction(QString::fromLatin1(kSelectPortItem));
    selectPort->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    selectPort->setStatusTip(QString::fromLatin1(kSelectPortTip));
    connect(selectPort, &QAction::triggered, this, &CMainFrame::OnSelectComPort);
    m_holdToDrive = file->addAction(QString::fromLatin1(kHoldToDriveItem));
    m_holdToDrive->setCheckable(true);
    m_holdToDrive->setStatusTip(QString::fromLatin1(kHoldToDriveTip));
    connect(m_holdToDrive, &QAction::toggled, this, &CMainFrame::OnHoldToDrive);
    m_useGamepad = file->addAction(QString::fromLatin1(kUseGamepadItem));
    m_useGamepad->setCheckable(true);
    m_useGamepad->setStatusTip(QString::fromLatin1(kUseGamepadTip));
    connect(m_useGamepad, &QAction::toggled, this, &CMainFrame::OnUseGamepad);
    file->addSeparator();
    QAction* exit = file->addAction(QString::fromLatin1(kExitItem));
    // Window managers close on Alt+F4 themselves; without one the panel still honours it.
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QString::fromLatin1(kHelpMenu));
    connect(help, &QMenu::aboutToShow, this, &CMainFrame::OnMenuTakesKeyboard);
    // A menu that closes gives the keyboard back to the panel.
    for (const QMenu* menu : {file, help}) {
        connect(menu, &QMenu::aboutToHide, this, [this] { m_session.OnFocusGained(); });
    }
    QAction* webPage = help->addAction(QString::fromLatin1(kWebPageItem));
    webPage->setStatusTip(QString::fromLatin1(kWebPageTip));
    connect(webPage, &QAction::triggered, this, &CMainFrame::OnOpenWebPage);
    QAction* about = help->addAction(QString::fromLatin1(kAboutItem));
    connect(about, &QAction::triggered, this, &CMainFrame::appAbout);

    // Shortcuts belong to the window, so they are live whether or not a menu was ever opened.
    addActions({selectPort, exit, webPage, about});
}

int CMainFrame::OnCreate() {
    setCentralWidget(&m_statusView);
    // Key presses are addressed to the view whenever the frame has the focus.
    setFocusProxy(&m_statusView);
    m_statusView.setFocus();
    qApp->installEventFilter(this);

    m_portPreference.Load();
    m_holdToDrive->setChecked(m_portPreference.GetHoldToDrive());
    m_session.SetHoldToDrive(m_portPreference.GetHoldToDrive());
    m_useGamepad->setChecked(m_portPreference.GetUseGamepad());
    m_session.SetPadEnabled(m_portPreference.GetUseGamepad());
    ConnectPreferredPort();
    return 0;
}

void CMainFrame::ConnectPreferredPort() {
    m_session.Connect(m_portPreference.GetPort());
    FollowSession();
}

void CMainFrame::FollowSession() {
    if (const auto ms = m_session.TakeTimerRequest()) {
        m_sessionTimer.start(*ms);
    }
    if (const auto ms = m_session.TakeReleaseTimerRequest()) {
        m_releaseTimer.start(*ms);
    }
    if (m_session.ShowsMotion()) {
        m_statusView.SetLinkStatus(QString(), QString::fromStdString(m_session.LinkLineText()));
        m_statusView.SetMotionState(m_session.ShownMotionState());
    } else {
        m_statusView.SetLinkStatus(QString::fromStdString(m_session.StripText()),
                                   QString::fromStdString(m_session.LinkLineText()));
    }
    // Until the window is on screen a failure waits in the session; showing it brings the box
    // over the window (event()).
    if (!isVisible()) {
        return;
    }
    if (const auto report = m_session.TakeFailureReport()) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        QString::fromStdString(report->heading), QMessageBox::Ok, this);
        box.setInformativeText(QString::fromStdString(report->reason));
        box.exec();
    }
}

void CMainFrame::OnTimer() {
    m_session.OnTimer();
    FollowSession();
}

void CMainFrame::OnReleaseTimer() {
    m_session.OnReleaseTimer();
    FollowSession();
}

void CMainFrame::OnMenuTakesKeyboard() {
    m_session.OnFocusLost();
    FollowSession();
}

void CMainFrame::OnHoldToDrive(bool on) {
    m_session.SetHoldToDrive(on);
    // Turning it on may have stopped the robot.
    FollowSession();
    m_portPreference.SetHoldToDrive(on);
    m_portPreference.Save();
}

void CMainFrame::OnUseGamepad(bool on) {
    m_session.SetPadEnabled(on);
    FollowSession();
    m_portPreference.SetUseGamepad(on);
    m_portPreference.Save();
}

void CMainFrame::OnPadIntent(PadIntent intent) {
    m_session.OnPadInput(intent);
    FollowSession();
}

void CMainFrame::OnPadChanged(const QString& name) {
    m_session.SetPadName(name.toStdString());
    FollowSession();
}

void CMainFrame::StopForClosing() {
    if (m_stoppedForClosing) {
        return;
    }
    m_stoppedForClosing = true;
    m_sessionTimer.stop();
    m_releaseTimer.stop();
    m_session.OnClosing();
}

void CMainFrame::OnSelectComPort() {
    m_portPreference.ChoosePort(this);
    // Reconnect after OK and Cancel alike: the port is opened afresh and the robot stopped.
    ConnectPreferredPort();
}

void CMainFrame::OnOpenWebPage() {
    const QString address = QString::fromLatin1(kProductPageUrl);
    const QUrl url = ResolveProductPage(address, QCoreApplication::applicationDirPath());
    // The desktop starts the browser on its own; a page it cannot hand on is the user's to know.
    if (url.isEmpty() || !QDesktopServices::openUrl(url)) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        QString::fromLatin1(kCannotOpenPageText), QMessageBox::Ok, this);
        box.setInformativeText(url.isEmpty() ? address : url.toString());
        box.exec();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    StopForClosing();
    m_portPreference.Save();
    QMainWindow::closeEvent(event);
}

bool CMainFrame::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) {
        KeepOuterSize();
    }
    if (event->type() == QEvent::Show) {
        QTimer::singleShot(0, this, &CMainFrame::FollowSession);
    }
    if (event->type() == QEvent::WindowDeactivate) {
        // Another window has the keyboard now: nobody is at the keys any more.
        m_session.OnFocusLost();
        FollowSession();
    } else if (event->type() == QEvent::WindowActivate) {
        // Nothing to show: the pad drives again from its next change.
        m_session.OnFocusGained();
    }
    return result;
}

void CMainFrame::KeepOuterSize() {
    // The frame's extents are known only once the window system has framed the window.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize inner = kOuterSize - frame;
    if (inner != size() && inner.isValid()) {
        setFixedSize(inner);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    PreTranslateMessage(watched, event);
    // Never swallowed: the key goes on to the shortcuts and the view as usual.
    return false;
}

void CMainFrame::PreTranslateMessage(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (watched != this && watched != &m_statusView) {
                return;
            }
            const bool propagated = event == m_lastKeyEvent && m_lastKeyReceiver &&
                                    watched == m_lastKeyReceiver->parent();
            m_lastKeyEvent = event;
            m_lastKeyReceiver = watched;
            if (propagated) {
                return;
            }
            const auto* key = static_cast<QKeyEvent*>(event);
            OnKeyDown(key->key(), key->modifiers(), key->isAutoRepeat());
            return;
        }
        case QEvent::Shortcut: {
            // A key press taken by one of the frame's shortcuts (Ctrl+P) never reaches the
            // view as a key press; it still counts as one.
            const auto* action = qobject_cast<QAction*>(watched);
            if (action == nullptr || !actions().contains(action)) {
                return;
            }
            const QKeySequence sequence = static_cast<QShortcutEvent*>(event)->key();
            if (sequence.isEmpty()) {
                return;
            }
            OnKeyDown(sequence[0].key(), sequence[0].keyboardModifiers(), false);
            return;
        }
        case QEvent::KeyRelease:
            if (watched == this || watched == &m_statusView) {
                const auto* key = static_cast<QKeyEvent*>(event);
                OnKeyUp(key->key(), key->modifiers(), key->isAutoRepeat());
            }
            m_lastKeyEvent = nullptr;
            m_lastKeyReceiver = nullptr;
            return;
        case QEvent::FocusOut:
            // Alt alone, in styles that navigate the menu bar with it, hands the keyboard to
            // the menu bar without opening a menu.
            if (watched == &m_statusView &&
                static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason) {
                OnMenuTakesKeyboard();
            }
            return;
        case QEvent::FocusIn:
            // The menu bar gives the keyboard back (Alt or Esc again).
            if (watched == &m_statusView &&
                static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason) {
                m_session.OnFocusGained();
            }
            return;
        case QEvent::ShortcutOverride:
            // A new key event starts: one at the same address is not the old one propagating.
            m_lastKeyEvent = nullptr;
            m_lastKeyReceiver = nullptr;
            return;
        default:
            return;
    }
}

void CMainFrame::OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // Alt and keys held with it are the system's, as are its menus and Alt+F4: nothing happens.
    if ((modifiers & Qt::AltModifier) || key == Qt::Key_Alt) {
        return;
    }
    // F10 is the system's menu key: the menu bar takes the keyboard, so the arrows that follow
    // walk the menus instead of driving, and nobody is at the driving keys any more.
    if (key == Qt::Key_F10) {
        OnMenuTakesKeyboard();
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
        return;
    }
    m_session.OnKeyDown(PanelKeyFromQt(key), autoRepeat);
    FollowSession();
}

void CMainFrame::OnKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    if ((modifiers & Qt::AltModifier) || key == Qt::Key_Alt || key == Qt::Key_F10) {
        return;
    }
    // A release seen again as the event propagates finds the key already let go of.
    m_session.OnKeyUp(PanelKeyFromQt(key), autoRepeat);
    FollowSession();
}
