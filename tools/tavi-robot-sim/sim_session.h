#pragma once
// What the simulator knows: the decoder, the robot's motion, its trail and the latest events.
// Time is passed in (seconds on any steady clock), so the session is plain, testable code.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "drive_model.h"
#include "wire_decoder.h"

struct TrailPoint {
    double x;
    double y;
};

class SimSession {
public:
    static constexpr std::size_t kRecentLines = 8;
    static constexpr std::size_t kTrailPoints = 4000;

    explicit SimSession(double now) : m_lastTime(now) {}

    // Moves the robot on to now, then decodes the bytes. Returns one text line per event.
    std::vector<std::string> Receive(const std::uint8_t* data, std::size_t count, double now);
    // Moves the robot on to now.
    void Advance(double now);

    const Pose& pose() const { return m_model.pose(); }
    const WheelSpeeds& wheels() const { return m_model.wheels(); }
    const WireCounts& counts() const { return m_decoder.counts(); }
    const std::deque<std::string>& recent() const { return m_recent; }
    const std::deque<TrailPoint>& trail() const { return m_trail; }

private:
    WireDecoder m_decoder;
    DriveModel m_model;
    double m_lastTime;
    std::deque<std::string> m_recent;
    std::deque<TrailPoint> m_trail;
};
