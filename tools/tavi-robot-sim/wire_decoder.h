#pragma once
// Decodes the robot's wire protocol: pairs of a command byte (high bit set) and a value byte
// (high bit clear) that set one wheel's speed, and the single stop byte.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class WireCommand : std::uint8_t {
    LeftForward = 0xC1,
    LeftBackward = 0xC2,
    RightForward = 0xC5,
    RightBackward = 0xC6,
    Stop = 0xBC,
};

enum class UnknownReason : std::uint8_t {
    NotACommand,       // a byte with the high bit set that names no command
    ValueWithoutPair,  // a value byte with no command byte before it
    PairCut,           // a command byte whose value never came: another command byte followed
};

// Signed wheel speeds, -127 (full backward) to 127 (full forward).
struct WheelSpeeds {
    int left = 0;
    int right = 0;
    bool operator==(const WheelSpeeds&) const = default;
};

struct WireEvent {
    bool known;            // a decoded command, else a byte that fits none
    WireCommand command;   // when known
    std::uint8_t value;    // when known: the value byte (0 for Stop)
    std::uint8_t byte;     // when not known: the offending byte
    UnknownReason reason;  // when not known
    WheelSpeeds wheels;    // the wheel speeds after this event
};

struct WireCounts {
    std::uint64_t bytes = 0;
    std::uint64_t commands = 0;
    std::uint64_t unknown = 0;
};

class WireDecoder {
public:
    // Decodes what arrived; a pair split across calls is kept until its value byte comes.
    std::vector<WireEvent> Feed(const std::uint8_t* data, std::size_t count);
    std::vector<WireEvent> Feed(const std::vector<std::uint8_t>& data) {
        return Feed(data.data(), data.size());
    }

    const WheelSpeeds& wheels() const { return m_wheels; }
    const WireCounts& counts() const { return m_counts; }
    bool pairPending() const { return m_pending != 0; }

private:
    void Decode(std::uint8_t byte, std::vector<WireEvent>& out);
    void Unknown(std::uint8_t byte, UnknownReason reason, std::vector<WireEvent>& out);

    WheelSpeeds m_wheels;
    WireCounts m_counts;
    std::uint8_t m_pending = 0;  // a command byte waiting for its value, or 0
};

// "left wheel forward", "stop", ...
const char* Describe(WireCommand command);
const char* Describe(UnknownReason reason);
