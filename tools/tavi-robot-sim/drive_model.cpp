/*
 * Integrates the pose over a time step in which the wheel speeds are taken as constant, so time up
 * to a speed change must be advanced before the new speeds are set.
 */
#include "drive_model.h"

#include <cmath>
#include <numbers>

void DriveModel::Advance(double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    const double left = m_wheels.left / 127.0 * kTopSpeed;
    const double right = m_wheels.right / 127.0 * kTopSpeed;
    const double speed = (left + right) / 2.0;
    const double turnRate = (right - left) / kWheelBase;

    // Exact arc for constant wheel speeds; a straight line when the wheels match.
    if (std::abs(turnRate) < 1e-9) {
        m_pose.x += speed * seconds * std::cos(m_pose.heading);
        m_pose.y += speed * seconds * std::sin(m_pose.heading);
    } else {
        const double newHeading = m_pose.heading + turnRate * seconds;
        // With left 0 and right 127, speed is 0.25 and turnRate 3.33, so the radius is 0.075 m:
        // the robot pivots on its left wheel.
        const double radius = speed / turnRate;
        m_pose.x += radius * (std::sin(newHeading) - std::sin(m_pose.heading));
        m_pose.y -= radius * (std::cos(newHeading) - std::cos(m_pose.heading));
        m_pose.heading = newHeading;
    }
    m_pose.heading = std::remainder(m_pose.heading, 2.0 * std::numbers::pi);
}
