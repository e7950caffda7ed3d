/*
 * Reads the seed and the length of a stress run from the environment and derives random generators
 * from that seed. Seed() and Duration() fix their values at the first call, so a later change of
 * the variables has no effect. SeedNote() therefore names the same number that Generator() used,
 * even when it came from the clock.
 */
#include "stress_env.h"

#include <cstdlib>
#include <functional>

namespace stress {

namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

}  // namespace

std::uint64_t Seed() {
    static const std::uint64_t seed = FromEnvironment(
        "COMMS_STRESS_SEED",
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) %
            1000000007u);
    return seed;
}

std::chrono::milliseconds Duration() {
    static const std::uint64_t seconds = FromEnvironment("COMMS_STRESS_SECONDS", 1);
    return std::chrono::milliseconds(seconds * 1000);
}

std::string SeedNote() {
    return "COMMS_STRESS_SEED=" + std::to_string(Seed());
}

std::mt19937_64 Generator(unsigned thread) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    // seed_seq takes 32-bit words, so the seed goes in as two halves; outside a running test the
    // name part is empty.
    std::seed_seq seq{static_cast<std::uint32_t>(Seed()), static_cast<std::uint32_t>(Seed() >> 32),
                      static_cast<std::uint32_t>(std::hash<std::string>{}(name)), thread};
    return std::mt19937_64(seq);
}

}  // namespace stress
