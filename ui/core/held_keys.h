#pragma once
// The driving keys held down (the gamepad, while pushed, among them), in the order they were
// pressed, for hold-to-drive: when one is released, the robot does what the latest one still
// held asks.

#include <optional>
#include <vector>

#include "panel_key.h"

class HeldKeys {
public:
    // Auto-repeated presses and releases are the caller's to leave out.
    void Press(PanelKey key);
    void Release(PanelKey key);
    void Clear() { m_keys.clear(); }
    // The latest driving key still held.
    std::optional<PanelKey> Latest() const;

private:
    std::vector<PanelKey> m_keys;
};
