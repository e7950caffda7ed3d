#pragma once
// A message target that records every notification, safe to post to from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "comms.h"

struct Message {
    commapi::UINT id;
    commapi::WPARAM wParam;
    commapi::LPARAM lParam;
};

class RecordingTarget final : public commapi::MessageTarget {
public:
    void PostCommMessage(commapi::UINT id, commapi::WPARAM wParam,
                         commapi::LPARAM lParam) noexcept override {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(Message{id, wParam, lParam});
        }
        m_posted.notify_all();
    }

    std::vector<Message> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    std::vector<Message> Messages(commapi::UINT id) const {
        std::vector<Message> result;
        for (const Message& message : Messages()) {
            if (message.id == id) {
                result.push_back(message);
            }
        }
        return result;
    }

    std::size_t Count(commapi::UINT id) const { return Messages(id).size(); }

    // Sum of the wParam of every message with this id: bytes announced by WM_COMM_RXCHAR.
    std::size_t Total(commapi::UINT id) const {
        std::size_t total = 0;
        for (const Message& message : Messages(id)) {
            total += message.wParam;
        }
        return total;
    }

    void Clear() {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

    // Waits until done() holds for the messages so far; false if it still does not after
    // limit, a bound far beyond what a working library needs.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, limit, [&] { return done(m_messages); });
    }

    bool WaitForTotal(commapi::UINT id, std::size_t bytes,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return WaitFor(
            [&](const std::vector<Message>& messages) {
                std::size_t total = 0;
                for (const Message& message : messages) {
                    total += message.id == id ? message.wParam : 0;
                }
                return total >= bytes;
            },
            limit);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<Message> m_messages;
};
