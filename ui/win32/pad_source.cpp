/*
 * Polls a gamepad and passes on changes of its PadIntent. Attaching, going active, timer ticks and
 * device changes lead to Look, which reads the slot in use or searches for one, hands the result
 * to Report and ends in Schedule. Report drops repeats, and Schedule picks the timer from m_active
 * and m_slot. Until Attach supplies a window, Look and Schedule do nothing.
 */
#include "pad_source.h"

#include <xinput.h>

#include <utility>

namespace {

// Often enough that a stick's change is sent at once; XInput has nothing to wait on.
constexpr UINT kPollMs = 20;
// Reading an empty slot is slow in XInput, and looking is only for a pad to come.
constexpr UINT kLookMs = 1000;

using GetStateFunction = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

PadState StateFromXInput(const XINPUT_GAMEPAD& pad) {
    PadState state;
    // XInput's y already grows as the stick is pushed forward.
    state.stickX = pad.sThumbLX;
    state.stickY = pad.sThumbLY;
    state.dpadUp = (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) != 0;
    state.dpadDown = (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    state.dpadLeft = (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    state.dpadRight = (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    state.south = (pad.wButtons & XINPUT_GAMEPAD_A) != 0;
    return state;
}

}  // namespace

CXInputStateSource::CXInputStateSource() {
    // 1.4 comes with Windows 8 and later, 9.1.0 with every version since Vista.
    for (const char* name : {"xinput1_4.dll", "xinput9_1_0.dll"}) {
        m_module = LoadLibraryA(name);
        if (m_module == nullptr) {
            continue;
        }
        // The DLL stays loaded only if it has the function, so a non-null m_getState means
        // m_module keeps its code mapped.
        m_getState = reinterpret_cast<void*>(GetProcAddress(m_module, "XInputGetState"));
        if (m_getState != nullptr) {
            return;
        }
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

CXInputStateSource::~CXInputStateSource() {
    if (m_module != nullptr) {
        FreeLibrary(m_module);
    }
}

bool CXInputStateSource::Read(int slot, PadState& state) {
    if (m_getState == nullptr) {
        return false;
    }
    XINPUT_STATE xinput = {};
    const auto getState = reinterpret_cast<GetStateFunction>(m_getState);
    if (getState(static_cast<DWORD>(slot), &xinput) != ERROR_SUCCESS) {
        return false;
    }
    // Written only on success; a failed read leaves the caller's state as it was.
    state = StateFromXInput(xinput.Gamepad);
    return true;
}

CPadSource::CPadSource(std::unique_ptr<PadStateSource> source) : m_source(std::move(source)) {}

// Stops the running timer without a last report to the sinks.
CPadSource::~CPadSource() {
    SetActive(false);
}

void CPadSource::Attach(HWND window, UINT_PTR pollTimer, UINT_PTR lookTimer, IntentSink onIntent,
                        NameSink onName) {
    m_window = window;
    m_pollTimer = pollTimer;
    m_lookTimer = lookTimer;
    m_onIntent = std::move(onIntent);
    m_onName = std::move(onName);
    Look();
}

// Going inactive reports nothing and keeps m_intent, so a stick still held the same way on return
// is no change and sends nothing.
void CPadSource::SetActive(bool active) {
    m_active = active;
    if (active) {
        Look();
    } else {
        Schedule();
    }
}

bool CPadSource::OnTimer(UINT_PTR id) {
    if (m_window == nullptr || (id != m_pollTimer && id != m_lookTimer)) {
        return false;
    }
    Look();
    return true;
}

void CPadSource::Look() {
    if (m_window == nullptr) {
        return;
    }
    PadState state;
    // A successful read here also fills state for the report below, and the search is then
    // skipped.
    if (m_slot >= 0 && !m_source->Read(m_slot, state)) {
        // Unplugged, or out of battery: a pad that goes away while it drives stops the robot.
        m_slot = -1;
        m_name.clear();
        Report(PadIntent::Centre);
        if (m_onName) {
            m_onName(m_name);
        }
    }
    // Also runs right after a loss, so another pad takes over in the same pass: with slot 0 gone
    // and slot 2 connected, Centre is reported first, then "XInput controller 3" is named.
    for (int slot = 0; m_slot < 0 && slot < PadStateSource::kSlots; ++slot) {
        if (m_source->Read(slot, state)) {
            m_slot = slot;
            m_name = "XInput controller " + std::to_string(slot + 1);
            if (m_onName) {
                m_onName(m_name);
            }
        }
    }
    if (m_slot >= 0) {
        Report(PadIntentFor(state));
    }
    Schedule();
}

void CPadSource::Report(PadIntent intent) {
    if (intent == m_intent) {
        return;
    }
    // Stored before the sink runs, so a sink that leads back here with the same intent does not
    // report it twice.
    m_intent = intent;
    if (m_onIntent) {
        m_onIntent(intent);
    }
}

void CPadSource::Schedule() {
    // Active with slot 2 gives Poll, active with slot -1 gives Look, inactive gives None. An
    // unchanged choice returns early, leaving the periodic timer running undisturbed.
    const Timer wanted = !m_active ? Timer::None : m_slot >= 0 ? Timer::Poll : Timer::Look;
    if (wanted == m_timer || m_window == nullptr) {
        return;
    }
    KillTimer(m_window, m_pollTimer);
    KillTimer(m_window, m_lookTimer);
    if (wanted == Timer::Poll) {
        SetTimer(m_window, m_pollTimer, kPollMs, nullptr);
    } else if (wanted == Timer::Look) {
        SetTimer(m_window, m_lookTimer, kLookMs, nullptr);
    }
    m_timer = wanted;
}
