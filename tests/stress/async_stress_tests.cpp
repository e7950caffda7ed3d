// An asynchronous CComms over a pty under concurrent use: ring readers, writes, purges, peeks,
// ring resizes and back-pressure switched on and off at random moments while bytes stream in,
// every byte checked by its place in the sequence; lossless receive under readers that stall;
// and closes from another thread while the reader drains or waits for room.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comms.h"
#include "pty_port.h"
#include "stoppable_write.h"
#include "stress_env.h"

using namespace commapi;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kComNumber = 12;
// Sequence bytes run 0..250; the probes that find the reader running are above that.
constexpr unsigned kCycle = 251;
constexpr unsigned char kProbe = 255;

class CountingTarget : public MessageTarget {
public:
    void PostCommMessage(UINT message, WPARAM, LPARAM) noexcept override {
        if (message == WM_COMM_RXCHAR) {
            ++chunks;
        } else if (message == WM_COMM_BUFFER_OVERLOAD) {
            ++overloads;
        }
    }
    std::atomic<long> chunks{0};
    std::atomic<long> overloads{0};
};

// The ring read itself: Read keeps its count in the object, so only one thread may use it at a
// time; the ring below it takes any number of readers.
class RingPort : public CComms {
public:
    using CComms::CComms;
    void TakeFromRing(unsigned char* buffer, unsigned long max, unsigned long& count) {
        ReadQueue(buffer, max, count);
    }
};

std::vector<unsigned char> Sequence(unsigned& next, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(next++ % kCycle);
    }
    return bytes;
}

class AsyncStress : public ::testing::Test {
protected:
    void SetUp() override {
        pty = std::make_unique<PtyPort>(dir, kComNumber);
        // WriteAll writes only what the pty takes: a reader held back must not block it.
        fcntl(pty->master(), F_SETFL, fcntl(pty->master(), F_GETFL) | O_NONBLOCK);
    }

    // Opens the port and waits until its reader is past the start delay, then empties the ring.
    void Open(CComms& port) {
        port.CurrPort(kComNumber - 1);
        port.SetHWND(&target);
        ASSERT_EQ(port.Initialize(), CERR_NONE);
        const auto giveUp = SteadyClock::now() + 20s;
        while (target.chunks.load() == 0 && SteadyClock::now() < giveUp) {
            pty->Write({kProbe});
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_GT(target.chunks.load(), 0) << "the reader never started";
        port.SetAsyncTimeOut(50);
        unsigned char scratch[256];
        unsigned long count = 0;
        do {
            ASSERT_EQ(port.Read(scratch, sizeof scratch, count), CERR_NONE);
        } while (count > 0);
    }

    PortsDir dir;
    std::unique_ptr<PtyPort> pty;
    CountingTarget target;
};

TEST_F(AsyncStress, ConcurrentReadersWritesPurgesPeeksAndResizes) {
    STRESS_TRACE();
    RingPort port(1);
    ASSERT_NO_FATAL_FAILURE(Open(port));
    port.SetAsyncTimeOut(20);
    // Asked for, so every store, read, purge and resize below also keeps the event-loop handle.
    const std::intptr_t ready = port.GetWaitHandle();
    ASSERT_GE(ready, 0);
    std::atomic<bool> done{false};
    // Bumped before each purge or resize, so a reader that sees it unchanged across its read
    // knows that no such loss touched the bytes it got.
    std::atomic<long> losses{0};
    std::atomic<long> broken{0}, strays{0}, received{0};

    std::thread sender([&] {
        std::mt19937_64 g = stress::Generator(0);
        unsigned next = 0;
        while (!done.load()) {
            WriteUntilStopped(pty->master(), Sequence(next, stress::Uniform(g, 1, 512)), done);
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 2000)));
        }
    });
    std::vector<std::thread> readers;
    for (unsigned r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937_64 g = stress::Generator(1 + r);
            std::vector<unsigned char> buffer(600);
            while (!done.load()) {
                const long lossesBefore = losses.load();
                const unsigned long lostBefore = port.GetRingBytesLost();
                unsigned long count = 0;
                const unsigned long max = static_cast<unsigned long>(stress::Uniform(g, 1, 600));
                port.TakeFromRing(buffer.data(), max, count);
                const bool clean =
                    losses.load() == lossesBefore && port.GetRingBytesLost() == lostBefore;
                for (unsigned long i = 0; i < count; ++i) {
                    if (buffer[i] >= kCycle) {
                        ++strays;
                    } else if (clean && i > 0 && buffer[i] != (buffer[i - 1] + 1) % kCycle) {
                        ++broken;
                    }
                }
                received += static_cast<long>(count);
            }
        });
    }
    std::atomic<long> writeErrors{0}, writeBroken{0};
    unsigned written = 0;
    std::thread writer([&] {
        std::mt19937_64 g = stress::Generator(10);
        while (!done.load()) {
            const std::vector<unsigned char> out = Sequence(written, stress::Uniform(g, 1, 300));
            if (port.Write(out.data(), out.size()) != CERR_NONE) {
                ++writeErrors;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 3000)));
        }
    });
    std::vector<unsigned char> far;
    std::thread farEnd([&] {
        while (!done.load()) {
            const std::vector<unsigned char> got = pty->Drain(5);
            far.insert(far.end(), got.begin(), got.end());
        }
    });
    {
        std::mt19937_64 g = stress::Generator(20);
        for (stress::Clock clock; clock.Running();) {
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 20000)));
            switch (stress::Uniform(g, 0, 4)) {
                case 3:
                    // Turned on, the reader waits for room whenever the readers fall behind;
                    // turned off, it overruns again.
                    EXPECT_EQ(port.SetReceiveBackPressure(stress::Uniform(g, 0, 1)), CERR_NONE);
                    break;
                case 0:
                    ++losses;
                    EXPECT_EQ(port.PurgeRcvBuffer(), CERR_NONE);
                    break;
                case 1:
                    ++losses;
                    EXPECT_EQ(port.SetBufferSize(stress::Uniform(g, 64, 8192)), CERR_NONE);
                    break;
                default:
                    for (int n = stress::Uniform(g, 1, 20); n > 0; --n) {
                        unsigned char byte = 0;
                        if (port.PeekChar(&byte) == CERR_NONE && byte >= kCycle) {
                            ++strays;
                        }
                    }
                    break;
            }
        }
    }
    done = true;
    sender.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    writer.join();
    farEnd.join();
    const std::vector<unsigned char> rest = pty->Drain(200);
    far.insert(far.end(), rest.begin(), rest.end());
    EXPECT_EQ(broken.load(), 0) << "a read returned bytes out of sequence";
    EXPECT_EQ(strays.load(), 0) << "a byte that was never sent";
    EXPECT_GT(received.load(), 0);
    EXPECT_EQ(writeErrors.load(), 0);
    ASSERT_EQ(far.size(), written) << "written bytes were lost";
    for (unsigned i = 0; i < far.size(); ++i) {
        ASSERT_EQ(far[i], i % kCycle) << "written byte " << i;
    }

    // Afterwards the port still delivers a fresh run whole and in order.
    port.SetAsyncTimeOut(100);
    unsigned char scratch[512];
    unsigned long count = 0;
    do {
        ASSERT_EQ(port.Read(scratch, sizeof scratch, count), CERR_NONE);
    } while (count > 0);
    ASSERT_EQ(port.SetBufferSize(8192), CERR_NONE);
    unsigned next = 0;
    const std::vector<unsigned char> last = Sequence(next, 3000);
    pty->Write(last);
    std::vector<unsigned char> got;
    const auto giveUp = SteadyClock::now() + 20s;
    while (got.size() < last.size() && SteadyClock::now() < giveUp) {
        ASSERT_EQ(port.Read(scratch, sizeof scratch, count), CERR_NONE);
        got.insert(got.end(), scratch, scratch + count);
    }
    EXPECT_EQ(got, last);
    pollfd entry{static_cast<int>(ready), POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "the wait handle is ready with the ring read empty";
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

// Back-pressure on, one ring reader that stalls at random, and peeks, counts and writes beside
// it: every byte of the stream arrives once and in order, and nothing is reported lost.
TEST_F(AsyncStress, LosslessReceiveWithAStallingReader) {
    STRESS_TRACE();
    RingPort port(1);
    port.SetReceiveBackPressure(1);
    ASSERT_NO_FATAL_FAILURE(Open(port));
    port.SetAsyncTimeOut(20);
    std::atomic<bool> done{false};
    std::atomic<unsigned> sent{0};
    std::thread sender([&] {
        std::mt19937_64 g = stress::Generator(0);
        unsigned next = 0;
        while (!done.load()) {
            sent += static_cast<unsigned>(WriteUntilStopped(
                pty->master(), Sequence(next, stress::Uniform(g, 1, 4096)), done));
        }
    });
    std::atomic<long> strays{0};
    std::thread peeker([&] {
        std::mt19937_64 g = stress::Generator(1);
        while (!done.load()) {
            unsigned char byte = 0;
            if (port.PeekChar(&byte) == CERR_NONE && byte >= kCycle) {
                ++strays;
            }
            port.BytesInReceiveBuffer();
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 500)));
        }
    });
    std::thread writer([&] {
        std::mt19937_64 g = stress::Generator(2);
        unsigned next = 0;
        while (!done.load()) {
            const std::vector<unsigned char> out = Sequence(next, stress::Uniform(g, 1, 64));
            port.Write(out.data(), out.size());
            std::this_thread::sleep_for(std::chrono::microseconds(stress::Uniform(g, 0, 3000)));
        }
    });
    std::thread farEnd([&] {
        while (!done.load()) {
            pty->Drain(5);
        }
    });
    std::mt19937_64 g = stress::Generator(3);
    std::vector<unsigned char> buffer(5000);
    unsigned received = 0;
    auto take = [&] {
        unsigned long count = 0;
        port.TakeFromRing(buffer.data(), static_cast<unsigned long>(stress::Uniform(g, 1, 5000)),
                          count);
        for (unsigned long i = 0; i < count; ++i, ++received) {
            if (buffer[i] != received % kCycle) {
                return false;
            }
        }
        return true;
    };
    for (stress::Clock clock; clock.Running();) {
        ASSERT_TRUE(take()) << "byte " << received << " out of sequence";
        if (stress::Uniform(g, 0, 9) == 0) {
            // A stall long enough for the ring and the driver to fill.
            std::this_thread::sleep_for(std::chrono::milliseconds(stress::Uniform(g, 1, 30)));
        }
    }
    done = true;
    sender.join();
    peeker.join();
    writer.join();
    farEnd.join();
    // What is still on its way arrives too.
    const auto giveUp = SteadyClock::now() + 20s;
    while (received < sent.load() && SteadyClock::now() < giveUp) {
        ASSERT_TRUE(take()) << "byte " << received << " out of sequence";
    }
    EXPECT_EQ(received, sent.load());
    EXPECT_GT(received, 0u);
    EXPECT_EQ(strays.load(), 0) << "a byte that was never sent";
    EXPECT_EQ(port.GetRingBytesLost(), 0u);
    EXPECT_EQ(target.overloads.load(), 0);
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

// While bytes stream in, a thread other than the opener closes the port at a random moment,
// during the reader's start delay or its drain: the close ends the reader and gives the port
// back at once.
TEST_F(AsyncStress, DeinstallFromAnotherThreadWhileBytesStream) {
    STRESS_TRACE();
    std::mt19937_64 g = stress::Generator();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        unsigned next = 0;
        while (!done.load()) {
            WriteUntilStopped(pty->master(), Sequence(next, 256), done);
            pty->Drain(1);  // what the port sends back is of no interest here
        }
    });
    int rounds = 0;
    for (stress::Clock clock; rounds == 0 || clock.Running(); ++rounds) {
        CComms port(1);
        port.CurrPort(kComNumber - 1);
        port.SetHWND(&target);
        // Nobody reads here: with back-pressure the reader soon waits for room in a full ring.
        port.SetReceiveBackPressure(stress::Uniform(g, 0, 1));
        ASSERT_EQ(port.Initialize(), CERR_NONE) << "round " << rounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(stress::Uniform(g, 0, 1300)));
        std::future<int> closed =
            std::async(std::launch::async, [&port] { return port.Deinstall(); });
        ASSERT_EQ(closed.wait_for(20s), std::future_status::ready) << "round " << rounds;
        EXPECT_EQ(closed.get(), CERR_NONE);
        EXPECT_EQ(port.IsSecondThreadAlive(), 0);
        CComms again;
        again.CurrPort(kComNumber - 1);
        EXPECT_EQ(again.Initialize(), CERR_NONE) << "round " << rounds << ": not given back";
        again.Deinstall();
    }
    done = true;
    sender.join();
}

}  // namespace
