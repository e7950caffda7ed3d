/*
 * Keeps the held driving keys without duplicates, the latest press at the back, so releasing one
 * uncovers the press before it.
 */
#include "held_keys.h"

#include <algorithm>

namespace {

bool Drives(PanelKey key) {
    return key == PanelKey::Up || key == PanelKey::Down || key == PanelKey::Left ||
           key == PanelKey::Right || key == PanelKey::Pad;
}

}  // namespace

void HeldKeys::Press(PanelKey key) {
    if (!Drives(key)) {
        return;
    }
    // A repeated press moves the key to the back: Up, Left, Up leaves Left, Up.
    Release(key);
    m_keys.push_back(key);
}

void HeldKeys::Release(PanelKey key) {
    m_keys.erase(std::remove(m_keys.begin(), m_keys.end(), key), m_keys.end());
}

std::optional<PanelKey> HeldKeys::Latest() const {
    if (m_keys.empty()) {
        return std::nullopt;
    }
    return m_keys.back();
}
