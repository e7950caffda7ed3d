// Many threads on one event, with signals landing in their sleeps: a set reaches every waiter a
// manual-reset event lets through, an auto-reset event lets exactly one through per set, and a
// timed wait never ends early.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/comm_api.h"
#include "stress_env.h"

using namespace commapi;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// A wait no working event comes near; reaching it means a set was lost.
constexpr DWORD kLostMs = 20000;

// Sends a signal with an empty handler (no restart) to the given threads at random moments,
// so that their sleeps are cut short again and again.
class SignalStorm {
public:
    explicit SignalStorm(std::vector<pthread_t> targets) : m_targets(std::move(targets)) {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &m_old);
        m_thread = std::thread([this] {
            std::mt19937_64 g = stress::Generator(99);
            while (!m_stop.load()) {
                pthread_kill(m_targets[stress::Uniform(g, 0, int(m_targets.size()) - 1)], SIGUSR1);
                std::this_thread::sleep_for(
                    std::chrono::microseconds(stress::Uniform(g, 50, 2000)));
            }
        });
    }
    ~SignalStorm() {
        m_stop = true;
        m_thread.join();
        sigaction(SIGUSR1, &m_old, nullptr);
    }

private:
    std::vector<pthread_t> m_targets;
    struct sigaction m_old {};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Rounds: an unset event times out every short wait (never early), then one set lets every
// waiter through, whether it sleeps already or comes late.
TEST(EventStress, ManualResetSetReachesEveryWaiter) {
    STRESS_TRACE();
    constexpr int kWaiters = 5;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::barrier sync(kWaiters + 1);
    std::atomic<bool> done{false};
    std::atomic<int> early{0}, setMissed{0}, unsetPassed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            std::mt19937_64 g = stress::Generator(i);
            for (;;) {
                sync.arrive_and_wait();  // the event is unset
                if (done.load()) {
                    return;
                }
                const DWORD shortMs = static_cast<DWORD>(stress::Uniform(g, 0, 3));
                const auto start = SteadyClock::now();
                if (WaitForSingleObject(event, shortMs) != WAIT_TIMEOUT) {
                    ++unsetPassed;
                } else if (SteadyClock::now() - start < std::chrono::milliseconds(shortMs)) {
                    ++early;
                }
                sync.arrive_and_wait();  // the set may come now
                if (WaitForSingleObject(event, kLostMs) != WAIT_OBJECT_0) {
                    ++setMissed;
                }
                sync.arrive_and_wait();  // everyone is through; the event is reset
            }
        });
    }
    std::vector<pthread_t> ids;
    for (std::thread& t : waiters) {
        ids.push_back(t.native_handle());
    }
    int rounds = 0;
    {
        SignalStorm storm(ids);
        std::mt19937_64 g = stress::Generator(kWaiters);
        for (stress::Clock clock; clock.Running(); ++rounds) {
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 1500)));
            ASSERT_TRUE(SetEvent(event));
            sync.arrive_and_wait();
            ASSERT_TRUE(ResetEvent(event));
        }
        done = true;
        sync.arrive_and_wait();
    }
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(setMissed.load(), 0) << "a set did not reach every waiter";
    EXPECT_EQ(unsetPassed.load(), 0) << "a wait on an unset event succeeded";
    EXPECT_EQ(early.load(), 0) << "a timed wait ended before its time";
    EXPECT_TRUE(CloseHandle(event));
}

// Each set of an auto-reset event lets exactly one of the waiters through, while they come and
// go with short timed waits and signals cut their sleeps.
TEST(EventStress, AutoResetSetReleasesExactlyOne) {
    STRESS_TRACE();
    constexpr int kWaiters = 6;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::atomic<bool> done{false};
    std::atomic<long> given{0}, taken{0};
    std::atomic<bool> tooMany{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            std::mt19937_64 g = stress::Generator(i);
            while (!done.load()) {
                const DWORD ms = static_cast<DWORD>(stress::Uniform(g, 0, 20));
                if (WaitForSingleObject(event, ms) == WAIT_OBJECT_0 && ++taken > given.load()) {
                    tooMany = true;
                }
            }
        });
    }
    std::vector<pthread_t> ids;
    for (std::thread& t : waiters) {
        ids.push_back(t.native_handle());
    }
    bool lost = false;
    {
        SignalStorm storm(ids);
        std::mt19937_64 g = stress::Generator(kWaiters);
        for (stress::Clock clock; clock.Running() && !lost && !tooMany.load();) {
            ++given;
            ASSERT_TRUE(SetEvent(event));
            // The next set comes only once this one was taken, so none is merged into another.
            const auto giveUp = SteadyClock::now() + std::chrono::milliseconds(kLostMs);
            while (taken.load() < given.load() && !(lost = SteadyClock::now() > giveUp)) {
                std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 200)));
            }
        }
        done = true;
    }
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_FALSE(lost) << "a set let nobody through";
    EXPECT_FALSE(tooMany.load()) << "one set let two waiters through";
    EXPECT_EQ(taken.load(), given.load());
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(event));
}

}  // namespace
