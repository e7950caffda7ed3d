#pragma once
// Who the panel is: the texts of its About box (the Windows version block carries the same) and
// the robot's product page.

inline constexpr char kAboutCaption[] = "About TaviRobotControlPanel";
inline constexpr char kProductLine[] = "Vessik Tavi Robot Control Panel";
inline constexpr char kVersionLine[] = "Version: 1.01.003";
inline constexpr char kDateLine[] = "Date: 05 July, 2010";
// Short enough for one line in the About box's copyright field.
inline constexpr char kCopyrightLine[] = "Copyright (C) 2010-2026 Tavi developers";

// Opened by Help > Open Web Page. Until the product has a page on the web, the manual that
// ships with the panel: a relative address is a file installed with the program.
inline constexpr char kProductPageUrl[] = "manual.html";
