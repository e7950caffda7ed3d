/*
 * Turns a stream of bytes into events, with m_pending carrying an unfinished pair from one byte,
 * or one call, to the next. Feed counts each byte and hands it to Decode, which sorts it by its
 * high bit: clear means a value for the waiting command, set means a stop, the start of a pair or
 * an unknown byte. Events carry the wheel speeds as they stand afterwards, and unknown bytes leave
 * those speeds as they were.
 */
#include "wire_decoder.h"

namespace {

// Only bytes that pass this test are stored in m_pending, so the default case in Decode's switch
// can only be RightBackward.
bool IsPairCommand(std::uint8_t byte) {
    switch (static_cast<WireCommand>(byte)) {
        case WireCommand::LeftForward:
        case WireCommand::LeftBackward:
        case WireCommand::RightForward:
        case WireCommand::RightBackward:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<WireEvent> WireDecoder::Feed(const std::uint8_t* data, std::size_t count) {
    std::vector<WireEvent> events;
    for (std::size_t i = 0; i < count; ++i) {
        ++m_counts.bytes;
        Decode(data[i], events);
    }
    return events;
}

// The bytes C1 40 C6 20 give two events: left 64, then right -32. One byte can also give two
// events: after C1, the byte BC reports the cut C1 and then the stop.
void WireDecoder::Decode(std::uint8_t byte, std::vector<WireEvent>& out) {
    const bool isCommandByte = (byte & 0x80) != 0;
    if (!isCommandByte) {
        if (m_pending == 0) {
            Unknown(byte, UnknownReason::ValueWithoutPair, out);
            return;
        }
        const auto command = static_cast<WireCommand>(m_pending);
        // The command is used up by one value, so a second value byte in a row is reported as
        // ValueWithoutPair.
        m_pending = 0;
        switch (command) {
            case WireCommand::LeftForward:
                m_wheels.left = byte;
                break;
            case WireCommand::LeftBackward:
                m_wheels.left = -static_cast<int>(byte);
                break;
            case WireCommand::RightForward:
                m_wheels.right = byte;
                break;
            default:
                m_wheels.right = -static_cast<int>(byte);
                break;
        }
        ++m_counts.commands;
        out.push_back({true, command, byte, 0, UnknownReason::NotACommand, m_wheels});
        return;
    }

    // A command byte while another waits for its value: the waiting one is lost.
    if (m_pending != 0) {
        // In C1 C2 10 the C1 is reported as cut, C2 takes its place, and 10 then sets the left
        // wheel to -16.
        const std::uint8_t cut = m_pending;
        m_pending = 0;
        Unknown(cut, UnknownReason::PairCut, out);
    }
    if (byte == static_cast<std::uint8_t>(WireCommand::Stop)) {
        m_wheels = {};
        ++m_counts.commands;
        out.push_back({true, WireCommand::Stop, 0, 0, UnknownReason::NotACommand, m_wheels});
    } else if (IsPairCommand(byte)) {
        m_pending = byte;
    } else {
        Unknown(byte, UnknownReason::NotACommand, out);
    }
}

void WireDecoder::Unknown(std::uint8_t byte, UnknownReason reason, std::vector<WireEvent>& out) {
    ++m_counts.unknown;
    out.push_back({false, WireCommand::Stop, 0, byte, reason, m_wheels});
}

const char* Describe(WireCommand command) {
    switch (command) {
        case WireCommand::LeftForward:
            return "left wheel forward";
        case WireCommand::LeftBackward:
            return "left wheel backward";
        case WireCommand::RightForward:
            return "right wheel forward";
        case WireCommand::RightBackward:
            return "right wheel backward";
        case WireCommand::Stop:
            return "stop";
    }
    return "?";
}

const char* Describe(UnknownReason reason) {
    switch (reason) {
        case UnknownReason::NotACommand:
            return "not a command";
        case UnknownReason::ValueWithoutPair:
            return "value byte without a command";
        case UnknownReason::PairCut:
            return "command byte without its value";
    }
    return "?";
}
