/*
 * Runs a table of stored settings through CommPortFromProfile and compares the port that comes
 * back. A number that fits an int passes through unchanged, even 0, -5 or 300. A number outside
 * int's range, or an entry that is not a number, gives port 1 whatever value came with it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "profile_names.h"

namespace {

struct StoredCase {
    const char* name;
    bool isNumber;
    long long stored;
    int port;
};

class CommPortFromProfileTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(CommPortFromProfileTest, KeepsEveryIntAndTakesOneForAnythingElse) {
    EXPECT_EQ(CommPortFromProfile(GetParam().isNumber, GetParam().stored), GetParam().port);
}

// Held as long long so that kIntMax + 2 and kIntMin - 1 go past int's range without overflowing.
constexpr long long kIntMax = std::numeric_limits<int>::max();
constexpr long long kIntMin = std::numeric_limits<int>::min();

INSTANTIATE_TEST_SUITE_P(
    Stored, CommPortFromProfileTest,
    ::testing::Values(StoredCase{"Seven", true, 7, 7}, StoredCase{"Zero", true, 0, 0},
                      StoredCase{"BeyondTheLastPort", true, 300, 300},
                      StoredCase{"Negative", true, -5, -5},
                      StoredCase{"LargestInt", true, kIntMax, static_cast<int>(kIntMax)},
                      StoredCase{"SmallestInt", true, kIntMin, static_cast<int>(kIntMin)},
                      StoredCase{"TooBigForAnInt", true, kIntMax + 2, 1},
                      StoredCase{"TooSmallForAnInt", true, kIntMin - 1, 1},
                      StoredCase{"NotANumber", false, 0, 1},
                      StoredCase{"NotANumberWithAValue", false, 9, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
