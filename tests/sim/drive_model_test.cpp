/*
 * Checks the motion of a two-wheeled robot against formulas worked out by hand. Each test sets the
 * wheel values first and then advances the time in seconds; the values stay in force over later
 * calls. A new model is taken to stand at the origin with heading 0, along the x axis.
 */
#include "drive_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A value of 127 means top speed, so 63 gives about 0.496 of it. The divisor is a double, as
// integer division would turn smaller values into 0.
double WheelSpeed(int value) {
    return value / 127.0 * DriveModel::kTopSpeed;
}

TEST(DriveModel, EqualWheelsDriveStraightAlongTheHeading) {
    DriveModel model;
    model.SetWheels({63, 63});
    model.Advance(2.0);
    EXPECT_NEAR(model.pose().x, 2.0 * WheelSpeed(63), 1e-9);
    EXPECT_NEAR(model.pose().y, 0.0, 1e-9);
    EXPECT_NEAR(model.pose().heading, 0.0, 1e-9);

    model.SetWheels({-63, -63});
    model.Advance(1.0);
    EXPECT_NEAR(model.pose().x, WheelSpeed(63), 1e-9);
}

TEST(DriveModel, RightWheelAheadTurnsLeftOnAnArc) {
    DriveModel model;
    model.SetWheels({0, 31});  // the panel's left turn
    const double omega = WheelSpeed(31) / DriveModel::kWheelBase;
    // The left wheel stands still, so the robot turns about it. Its centre lies midway between the
    // wheels, half the wheel base away.
    const double radius = DriveModel::kWheelBase / 2.0;
    const double t = 0.7;
    model.Advance(t);
    EXPECT_NEAR(model.pose().heading, omega * t, 1e-9);
    // The centre of the arc is at the left wheel's contact point, (0, radius).
    EXPECT_NEAR(model.pose().x, radius * std::sin(omega * t), 1e-9);
    EXPECT_NEAR(model.pose().y, radius - radius * std::cos(omega * t), 1e-9);
    EXPECT_GT(model.pose().y, 0.0);
}

TEST(DriveModel, LeftWheelAheadTurnsRight) {
    DriveModel model;
    model.SetWheels({31, 0});  // the panel's right turn
    model.Advance(0.5);
    EXPECT_LT(model.pose().heading, 0.0);
    EXPECT_LT(model.pose().y, 0.0);
    EXPECT_GT(model.pose().x, 0.0);
}

TEST(DriveModel, SmallStepsMatchOneLongStep) {
    DriveModel steps;
    DriveModel once;
    steps.SetWheels({50, 20});
    once.SetWheels({50, 20});
    // A hundred steps of 0.03 s make 3 s. Moving in a straight line within each step would miss
    // the 1e-9 limit, so each step has to follow the arc.
    for (int i = 0; i < 100; ++i) {
        steps.Advance(0.03);
    }
    once.Advance(3.0);
    EXPECT_NEAR(steps.pose().x, once.pose().x, 1e-9);
    EXPECT_NEAR(steps.pose().y, once.pose().y, 1e-9);
    EXPECT_NEAR(steps.pose().heading, once.pose().heading, 1e-9);
}

TEST(DriveModel, SpinningInPlaceKeepsPositionAndWrapsHeading) {
    DriveModel model;
    model.SetWheels({-40, 40});
    const double omega = 2.0 * WheelSpeed(40) / DriveModel::kWheelBase;
    // That is 2.5 pi in all, which must come back as pi / 2.
    model.Advance(1.25 * 2.0 * kPi / omega);  // one and a quarter turns
    EXPECT_NEAR(model.pose().x, 0.0, 1e-9);
    EXPECT_NEAR(model.pose().y, 0.0, 1e-9);
    EXPECT_NEAR(model.pose().heading, kPi / 2.0, 1e-9);
}

TEST(DriveModel, StoppedOrNoTimeMeansNoMotion) {
    DriveModel model;
    model.SetWheels({63, 63});
    model.Advance(1.0);
    const Pose before = model.pose();
    // The wheels are still at 63, so a negative time that was not ignored would move the robot
    // backwards.
    model.Advance(0.0);
    model.Advance(-1.0);
    model.SetWheels({0, 0});
    model.Advance(5.0);
    EXPECT_EQ(model.pose().x, before.x);
    EXPECT_EQ(model.pose().y, before.y);
    EXPECT_EQ(model.pose().heading, before.heading);
}

}  // namespace
