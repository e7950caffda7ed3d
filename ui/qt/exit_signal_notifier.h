#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal or session) as a Qt signal, so
// that the panel ends through its normal path and stops the robot instead of dying with it
// driving.

#include <QObject>

class QSocketNotifier;

class ExitSignalNotifier : public QObject {
    Q_OBJECT

public:
    // One per process: the handlers reach it through a pipe that only one can own.
    explicit ExitSignalNotifier(QObject* parent = nullptr);
    ~ExitSignalNotifier() override;

    // False when the pipe or the handlers could not be set up; the signals then act as before.
    bool ok() const { return m_notifier != nullptr; }

signals:
    void exitRequested(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
    int m_readFd = -1;
};
