/*
 * A table of parameterised-test cases, each pairing a call on a CountingPort with the bytes it
 * should send and the virtual calls it should cause. PrintTo and PathCaseName both show a case by
 * its name alone.
 */
#pragma once
// Which virtual operations each writing operation reaches, and what reaches the line.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "counting_port.h"

struct PathCase {
    const char* name;
    std::function<int(CountingPort&)> run;
    std::string sent;       // bytes that reach the other side
    VirtualCalls expected;  // synchronous mode; asynchronous mode adds one WriteAsync per write
};

inline void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::vector<PathCase> VirtualPathCases() {
    // Static, because the lambdas use these arrays without capturing them and run after this
    // function has returned.
    static unsigned char packet[] = {'p', 'k', 't'};
    // PutString is expected to send the closing zero too: three bytes, so three of the per-byte
    // calls.
    static unsigned char text[] = {'a', 'b', 0};
    return {
        {"PutByte", [](CountingPort& p) { return p.PutByte('x'); }, "x",
         VirtualCalls{0, 0, 1, 1, 1, 0}},
        {"WriteByte", [](CountingPort& p) { return p.WriteByte('x'); }, "x",
         VirtualCalls{0, 0, 1, 1, 1, 0}},
        {"WriteOne", [](CountingPort& p) { return p.Write(static_cast<unsigned char>('x')); }, "x",
         VirtualCalls{0, 0, 1, 1, 0, 0}},
        {"PutPacket", [](CountingPort& p) { return p.PutPacket(packet, 3); }, "pkt",
         VirtualCalls{0, 0, 1, 0, 0, 0}},
        {"PutString", [](CountingPort& p) { return p.PutString(text); }, std::string("ab\0", 3),
         VirtualCalls{0, 0, 3, 3, 3, 0}},
        {"WriteReporting",
         [](CountingPort& p) {
             unsigned long written = 0;
             const int result = p.Write(packet, 3UL, written);
             // A wrong count becomes -1, so run's single int covers the count as well as the
             // result.
             return written == 3 ? result : -1;
         },
         "pkt", VirtualCalls{0, 1, 1, 0, 0, 0}},
    };
}

inline std::string PathCaseName(const ::testing::TestParamInfo<PathCase>& info) {
    return info.param.name;
}
