#pragma once
// Seed and length of a stress run, from the environment: COMMS_STRESS_SEED (default: from the
// clock) and COMMS_STRESS_SECONDS (default 1).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace stress {

// The run's seed, the same for every test of the process.
std::uint64_t Seed();
// How long each stress loop runs.
std::chrono::milliseconds Duration();
// "COMMS_STRESS_SEED=<n>", for a failure message that says how to repeat the run.
std::string SeedNote();

// A generator for one thread of a test: the seed, the test's name and the thread's index.
std::mt19937_64 Generator(unsigned thread = 0);

inline int Uniform(std::mt19937_64& g, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(g);
}

// True until the run's time is up.
class Clock {
public:
    Clock() : m_end(std::chrono::steady_clock::now() + Duration()) {}
    bool Running() const { return std::chrono::steady_clock::now() < m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

}  // namespace stress

// Every failure of a stress test names the seed that produced it.
#define STRESS_TRACE() SCOPED_TRACE(::stress::SeedNote())
