#pragma once
// The icon and the robot picture are compiled into the program; a static library has to
// register them before first use.

void InitPanelResources();
