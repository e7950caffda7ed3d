#pragma once
// The application's names and the identity shown in its About box (the Windows version block
// carries the same texts).

// The profile lives under the organisation and application names.
inline constexpr char kRegistryKey[] = "Local AppWizard-Generated Applications";
inline constexpr char kAppName[] = "TaviRobotControlPanel";
inline constexpr char kFrameTitle[] = "Tavi Robot Control Panel";

inline constexpr char kAboutCaption[] = "About TaviRobotControlPanel";
inline constexpr char kProductLine[] = "Vessik Tavi Robot Control Panel";
inline constexpr char kVersionLine[] = "Version: 1.01.003";
inline constexpr char kDateLine[] = "Date: 05 July, 2010";
inline constexpr char kCopyrightLine[] =
    "Copyright (C) 2010-2026 Tavi Robot Control Panel developers";

// The robot's product page, opened by Help > Open Web Page.
inline constexpr char kProductPageUrl[] = "https://tavi-robot.example/";

// Qt resource paths of the icon images and the robot picture.
inline constexpr char kIcon16Path[] = ":/res/panel-16.png";
inline constexpr char kIcon32Path[] = ":/res/panel-32.png";
inline constexpr char kRobotPicturePath[] = ":/res/robot.bmp";
