#pragma once
// Qt resource paths of the icon images and the robot picture.

inline constexpr char kIcon16Path[] = ":/res/panel-16.png";
inline constexpr char kIcon32Path[] = ":/res/panel-32.png";
inline constexpr char kRobotPicturePath[] = ":/res/robot.bmp";
