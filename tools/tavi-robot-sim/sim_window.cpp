/*
 * Lays out the simulator's window and drives it from Qt's event loop. Bytes readable on the pty's
 * master go through OnBytes into the session, and Refresh then copies the session's wheels, pose,
 * counts and recent lines into the labels and asks the view to repaint. Between reads a timer
 * moves the robot on, but only while a wheel turns; FollowMotion starts and stops it. Exit signals
 * arrive through a descriptor as well, so they too end in an ordinary close().
 */
#include "sim_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShowEvent>
#include <QShortcut>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "event_text.h"
#include "exit_signals.h"
#include "pty_device.h"
#include "robot_view.h"
#include "window_fit.h"

SimWindow::SimWindow(const PtyDevice& pty, ExitSignals& exitSignals, const QString& portName,
                     const QString& portsDirectory)
    : m_pty(pty), m_signals(exitSignals), m_session(0.0) {
    // The session was built with time 0.0, so the clock starts here to make Now() count from the
    // same zero. Nothing may call Now() before this.
    m_clock.start();
    setWindowTitle(QStringLiteral("Virtual Tavi robot on %1").arg(portName));

    m_view = new RobotView(m_session, this);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto makeLabel = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(fixed);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    auto* where =
        makeLabel(QStringLiteral("%1 -> %2\nin %3")
                      .arg(portName, QString::fromStdString(pty.slavePath()), portsDirectory));
    where->setWordWrap(true);
    m_wheels = makeLabel({});
    m_pose = makeLabel({});
    m_counts = makeLabel({});
    m_recent = makeLabel({});
    m_recent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves 56 characters of the fixed font, so that lines of different length coming and going
    // do not keep changing the column's width.
    m_recent->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('x')) * 56);

    auto* side = new QVBoxLayout;
    side->addWidget(where);
    side->addSpacing(8);
    side->addWidget(m_wheels);
    side->addWidget(m_pose);
    side->addWidget(m_counts);
    side->addSpacing(8);
    side->addWidget(makeLabel(tr("Last commands:")));
    side->addWidget(m_recent, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(side);

    m_bytesNotifier = new QSocketNotifier(pty.master(), QSocketNotifier::Read, this);
    connect(m_bytesNotifier, &QSocketNotifier::activated, this, &SimWindow::OnBytes);
    m_signalNotifier = new QSocketNotifier(exitSignals.fd(), QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &SimWindow::OnSignal);
    connect(&m_tick, &QTimer::timeout, this, &SimWindow::OnTick);
    // About 30 steps a second. The timer is only set up here; FollowMotion starts it once a wheel
    // turns.
    m_tick.setInterval(33);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    resize(960, 560);
    Refresh();
}

void SimWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can come again, for instance when a hidden window is shown. Only the first one
    // places the window, so a later move by the user is kept.
    if (m_placed) {
        return;
    }
    m_placed = true;
    // Queued: a position given with -qwindowgeometry is applied after the show event.
    QTimer::singleShot(0, this, &SimWindow::FitOnItsScreen);
}

void SimWindow::FitOnItsScreen() {
    if (screen() == nullptr) {
        return;
    }
    // Where it was put (-qwindowgeometry, or the window manager): whole on its screen, frame
    // included when the frame is known already.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // What the frame adds around the contents: a 960x560 inside in a 970x600 frame gives 10x40,
    // and a frame not known yet gives 0x0. The minimum gets it added because FitOnScreen is given
    // frame sizes.
    const QSize extra = frame.size() - inner.size();
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize()) + extra;
    const QRect area = screen()->availableGeometry();
    const ScreenRect fitted =
        FitOnScreen({frame.x(), frame.y(), frame.width(), frame.height()}, minimum.width(),
                    minimum.height(), {area.x(), area.y(), area.width(), area.height()});
    // resize() takes the size without the frame, move() the place with it, hence extra is taken
    // off only here. On a 1920 wide area at 0, a frame 970 wide at x 1500 with a minimum of 600
    // has room for 420, so it becomes 600 wide and moves to 1320.
    if (fitted.width != frame.width() || fitted.height != frame.height()) {
        resize(fitted.width - extra.width(), fitted.height - extra.height());
    }
    if (fitted.x != frame.x() || fitted.y != frame.y()) {
        move(fitted.x, fitted.y);
    }
}

double SimWindow::Now() const {
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
}

void SimWindow::OnBytes() {
    std::uint8_t buffer[4096];
    // Takes at most 4096 bytes; if more are waiting, the notifier fires again. A command cut
    // between two reads is kept by the decoder until its value byte comes.
    const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
    if (n > 0) {
        m_session.Receive(buffer, static_cast<std::size_t>(n), Now());
        // FollowMotion must come after Receive, since it goes by the speeds the new bytes have
        // just set.
        Refresh();
        FollowMotion();
    }
}

void SimWindow::FollowMotion() {
    // The view only changes while a wheel turns; a robot standing still costs no repaint.
    const WheelSpeeds& w = m_session.wheels();
    const bool moving = w.left != 0 || w.right != 0;
    // Calling start() on a running timer begins its interval anew, so bytes arriving less than 33
    // ms apart would keep it from firing.
    if (moving && !m_tick.isActive()) {
        m_tick.start();
    } else if (!moving) {
        m_tick.stop();
    }
}

void SimWindow::OnTick() {
    m_session.Advance(Now());
    Refresh();
}

void SimWindow::OnSignal() {
    m_signals.Take();
    close();
}

void SimWindow::Refresh() {
    const WheelSpeeds& w = m_session.wheels();
    // Four places hold the longest speed, -127, so the columns stay put as the values change.
    m_wheels->setText(QStringLiteral("wheels  L=%1  R=%2")
                          .arg(w.left, 4, 10, QLatin1Char(' '))
                          .arg(w.right, 4, 10, QLatin1Char(' ')));
    m_pose->setText(QString::fromStdString(PoseText(m_session.pose())));
    m_counts->setText(QString::fromStdString(CountsText(m_session.counts())));
    QStringList lines;
    for (const std::string& line : m_session.recent()) {
        // The pose is shown above; the list keeps to what came and what it did.
        lines << QString::fromStdString(line.substr(0, line.find(" | pose")));
    }
    m_recent->setText(lines.join(QLatin1Char('\n')));
    m_view->update();
}
