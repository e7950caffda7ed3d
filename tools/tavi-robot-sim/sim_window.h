/*
 * Joins the session to Qt: a single clock gives it the time, while two notifiers and a timer call
 * the slots below.
 */
#pragma once
// The simulator's window: the robot from above beside the decoded commands and counts. Esc and
// Ctrl+Q close it.

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "sim_session.h"

class ExitSignals;
class PtyDevice;
class QShowEvent;
class QSocketNotifier;
class RobotView;

class SimWindow : public QWidget {
    Q_OBJECT
public:
    SimWindow(const PtyDevice& pty, ExitSignals& exitSignals, const QString& portName,
              const QString& portsDirectory);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitOnItsScreen();
    double Now() const;
    void OnBytes();
    void OnTick();
    void OnSignal();
    void Refresh();
    void FollowMotion();

    // Both are references the window does not own. They must outlive it, because its notifiers
    // watch their descriptors.
    const PtyDevice& m_pty;
    ExitSignals& m_signals;
    QElapsedTimer m_clock;
    SimSession m_session;
    // Children of the window, deleted by Qt along with it.
    RobotView* m_view;
    QLabel* m_wheels;
    QLabel* m_pose;
    QLabel* m_counts;
    QLabel* m_recent;
    QSocketNotifier* m_bytesNotifier;
    QSocketNotifier* m_signalNotifier;
    QTimer m_tick;
    bool m_placed = false;
};
