#pragma once
// The gamepad on Windows, through XInput as the system has it. XInput has no events: the pad is
// polled, but only while one is connected and the panel has the keyboard. Without a pad, a pad
// that arrives is noticed at the window's WM_DEVICECHANGE, and by a slow look (once a second)
// while the panel has the keyboard, since a wireless pad switched on makes no device appear.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "pad_input.h"

// Where pad states come from: XInput on a real system, a fake in tests.
class PadStateSource {
public:
    static constexpr int kSlots = 4;
    virtual ~PadStateSource() = default;
    // The pad in slot 0 to kSlots - 1; false when none is connected there.
    virtual bool Read(int slot, PadState& state) = 0;
};

// XInput from the system's own DLL, loaded at run time: the panel imports nothing new and ships
// no DLL. Without XInput no pad is ever connected.
class CXInputStateSource : public PadStateSource {
public:
    CXInputStateSource();
    ~CXInputStateSource() override;
    bool Read(int slot, PadState& state) override;

private:
    HMODULE m_module = nullptr;
    void* m_getState = nullptr;
};

class CPadSource {
public:
    using IntentSink = std::function<void(PadIntent)>;
    using NameSink = std::function<void(const std::string&)>;

    explicit CPadSource(std::unique_ptr<PadStateSource> source);
    ~CPadSource();

    // The window whose timers poll, the two timer ids, and where changes go. Looks once.
    void Attach(HWND window, UINT_PTR pollTimer, UINT_PTR lookTimer, IntentSink onIntent,
                NameSink onName);
    // Polls while active. Going active reads the pad at once and reports it, so the session
    // knows what was pushed meanwhile before it listens again: only a change drives.
    void SetActive(bool active);
    // WM_DEVICECHANGE: a pad may have come or gone.
    void OnDeviceChange() { Look(); }
    // WM_TIMER; true when the timer was one of ours.
    bool OnTimer(UINT_PTR id);
    // The pad in use; empty when there is none.
    const std::string& PadName() const { return m_name; }

private:
    enum class Timer { None, Poll, Look };
    void Look();
    void Report(PadIntent intent);
    void Schedule();

    std::unique_ptr<PadStateSource> m_source;
    HWND m_window = nullptr;
    UINT_PTR m_pollTimer = 0;
    UINT_PTR m_lookTimer = 0;
    IntentSink m_onIntent;
    NameSink m_onName;
    bool m_active = false;
    Timer m_timer = Timer::None;
    int m_slot = -1;
    std::string m_name;
    PadIntent m_intent = PadIntent::Centre;
};
