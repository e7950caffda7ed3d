#pragma once
// The gamepad on Linux, through SDL's game controller API (so that every pad in SDL's mapping
// database reads the same) and nothing else of SDL: no window, no video, no event loop of its
// own. The first pad found is used; one plugged in later is picked up without a restart.
//
// Nothing runs while nothing moves: without a pad only the device folder is watched (inotify),
// and a pad's own input device is watched for readability, so SDL is pumped only when the
// system has something to say. A pad without a device node (SDL's virtual joysticks) has no such
// signal: it is read only when Pump() is called, which the tests do.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include "pad_input.h"

class QSocketNotifier;
struct _SDL_GameController;

class CPadSource : public QObject {
    Q_OBJECT

public:
    explicit CPadSource(QObject* parent = nullptr);
    ~CPadSource() override;

    // False when SDL's controller support could not start: the panel then runs without a pad.
    bool Available() const { return m_available; }
    // Takes in what SDL knows now: pads that came or went and the pad's state.
    void Pump();
    // The pad in use; empty when there is none.
    QString PadName() const { return m_name; }

signals:
    // What the pad asks for, each time it changes; Centre when the pad goes away.
    void intentChanged(PadIntent intent);
    // A pad was taken into use (its name) or let go of (empty).
    void padChanged(const QString& name);

private:
    void WatchDevices();
    void OnDevicesChanged();
    void OnPadReadable();
    void OpenFirstPad();
    void ClosePad();
    void Report(PadIntent intent);

    bool m_available = false;
    _SDL_GameController* m_pad = nullptr;
    QString m_name;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher m_devices;
    // One more look some time after a device change: the node may become readable only later.
    QTimer m_settle;
    PadIntent m_intent = PadIntent::Centre;
};
