#pragma once
// Where the simulator's window goes on its screen: as wide and tall as wanted, narrowed (not
// below its minimum) to end at the screen's edge, and moved only when that is not enough.

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// wanted: the window's place and size; minWidth/minHeight: the least it can show itself in;
// available: the screen's area free of panels and docks.
ScreenRect FitOnScreen(const ScreenRect& wanted, int minWidth, int minHeight,
                       const ScreenRect& available);
