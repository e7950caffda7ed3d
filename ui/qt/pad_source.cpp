#include "pad_source.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char kInputDir[] = "/dev/input";
// Where /dev/input will appear on a machine that has no input device yet.
constexpr char kDevDir[] = "/dev";
// Long enough for SDL's own rescan limit (3 s) when it had no /dev/input to watch.
constexpr int kSettleMs = 3500;

PadState ReadState(SDL_GameController* pad) {
    PadState state;
    state.stickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's y grows as the stick is pulled back; -(-32768) does not fit the axis range.
    state.stickY = std::min(32767, -SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    state.dpadUp = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
    state.dpadDown = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
    state.dpadLeft = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
    state.dpadRight = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
    state.south = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
    return state;
}

}  // namespace

CPadSource::CPadSource(QObject* parent) : QObject(parent) {
    // The panel's own handlers end it on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The kernel's input device reports only changes; SDL's raw HID drivers would read reports
    // that some pads send hundreds of times a second while idle.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // The south button by its place, whatever its label (Nintendo's layouts swap A and B).
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // SDL then learns of devices from its own inotify watch of /dev/input, which has the same
    // news as ours when we pump, rather than from udev's messages, which may come later.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 0);
    m_available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_available) {
        return;
    }
    // State is read when asked for; queued events would only pile up.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);

    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &CPadSource::Pump);
    connect(&m_devices, &QFileSystemWatcher::directoryChanged, this, &CPadSource::OnDevicesChanged);
    WatchDevices();
    Pump();
}

CPadSource::~CPadSource() {
    if (!m_available) {
        return;
    }
    ClosePad();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void CPadSource::WatchDevices() {
    const bool haveInput = QFileInfo(QString::fromLatin1(kInputDir)).isDir();
    const QString wanted = QString::fromLatin1(haveInput ? kInputDir : kDevDir);
    if (m_devices.directories() != QStringList{wanted}) {
        if (!m_devices.directories().isEmpty()) {
            m_devices.removePaths(m_devices.directories());
        }
        m_devices.addPath(wanted);
    }
}

void CPadSource::OnDevicesChanged() {
    WatchDevices();
    Pump();
    m_settle.start(kSettleMs);
}

void CPadSource::OnPadReadable() {
    // Our own descriptor only says when to look; SDL reads the events from its own.
    input_event events[32];
    for (;;) {
        const ssize_t got = ::read(m_fd, events, sizeof events);
        if (got > 0) {
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            break;
        }
        // The device went away (ENODEV, or end of file): let go of it before SDL notices.
        ClosePad();
        break;
    }
    Pump();
}

void CPadSource::Pump() {
    if (!m_available) {
        return;
    }
    SDL_GameControllerUpdate();
    if (m_pad != nullptr && !SDL_GameControllerGetAttached(m_pad)) {
        ClosePad();
    }
    if (m_pad == nullptr) {
        OpenFirstPad();
    }
    if (m_pad != nullptr) {
        Report(PadIntentFor(ReadState(m_pad)));
    }
}

void CPadSource::OpenFirstPad() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (!SDL_IsGameController(index)) {
            continue;
        }
        SDL_GameController* pad = SDL_GameControllerOpen(index);
        if (pad == nullptr) {
            continue;
        }
        int fd = -1;
        const char* path = SDL_GameControllerPath(pad);
        if (path != nullptr && *path != '\0') {
            fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                // Going away as we look.
                SDL_GameControllerClose(pad);
                continue;
            }
        }
        m_pad = pad;
        m_fd = fd;
        if (fd >= 0) {
            m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &CPadSource::OnPadReadable);
        }
        const char* name = SDL_GameControllerName(pad);
        m_name = QString::fromUtf8(name != nullptr && *name != '\0' ? name : "Gamepad");
        emit padChanged(m_name);
        return;
    }
}

void CPadSource::ClosePad() {
    if (m_pad == nullptr) {
        return;
    }
    if (m_notifier != nullptr) {
        // This may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    SDL_GameControllerClose(m_pad);
    m_pad = nullptr;
    m_name.clear();
    // A pad that goes away while it drives stops the robot.
    Report(PadIntent::Centre);
    emit padChanged(QString());
}

void CPadSource::Report(PadIntent intent) {
    if (intent == m_intent) {
        return;
    }
    m_intent = intent;
    emit intentChanged(intent);
}
