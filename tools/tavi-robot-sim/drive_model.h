#pragma once
// The robot's pose on the floor, moved by its two wheel speeds (a differential drive).

#include "wire_decoder.h"

struct Pose {
    double x = 0.0;        // metres, +x is the starting heading
    double y = 0.0;        // metres, +y is to the robot's starting left
    double heading = 0.0;  // radians, counter-clockwise from +x
};

class DriveModel {
public:
    // Wheel speed at a value byte of 127, and the distance between the wheels.
    static constexpr double kTopSpeed = 0.5;    // m/s
    static constexpr double kWheelBase = 0.15;  // m

    void SetWheels(const WheelSpeeds& wheels) { m_wheels = wheels; }
    const WheelSpeeds& wheels() const { return m_wheels; }
    // Moves the pose on by seconds at the current wheel speeds.
    void Advance(double seconds);
    const Pose& pose() const { return m_pose; }

private:
    WheelSpeeds m_wheels;
    Pose m_pose;
};
