/*
 * Feeds random byte strings to RunSessionModel and stops at the first one that reports a
 * violation. One generator supplies the lengths and the bytes of all sequences, so sequence i can
 * only be reached again by running the same seed from sequence 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "session_model.h"

namespace {

// The fuzzer's model check, on random sequences from a seed: COMMS_MODEL_SEED repeats a run,
// COMMS_MODEL_SEQUENCES lengthens it.
unsigned long FromEnvironment(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    // Text without leading digits gives 0, and a count of 0 runs no sequence.
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

TEST(SessionModelTest, RandomSequencesKeepEveryPromise) {
    const unsigned long seed = FromEnvironment("COMMS_MODEL_SEED", 20261217);
    const unsigned long sequences = FromEnvironment("COMMS_MODEL_SEQUENCES", 20000);
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 300);
    for (unsigned long i = 0; i < sequences; ++i) {
        // Between 1 and 300 events, never an empty buffer.
        std::vector<std::uint8_t> events(static_cast<std::size_t>(length(random)));
        for (auto& event : events) {
            event = static_cast<std::uint8_t>(byte(random));
        }
        const std::string violation = RunSessionModel(events.data(), events.size());
        ASSERT_EQ(violation, "") << "COMMS_MODEL_SEED=" << seed << ", sequence " << i;
    }
}

}  // namespace
