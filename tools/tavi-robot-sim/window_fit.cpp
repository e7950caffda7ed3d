#include "window_fit.h"

#include <algorithm>

namespace {

// One axis: the length that ends at the edge if the minimum allows, then the start that keeps
// it on the screen.
void FitAxis(int& start, int& length, int minimum, int areaStart, int areaLength) {
    const int room = areaStart + areaLength - start;
    length = std::min(length, std::max(room, minimum));
    length = std::min(length, areaLength);
    start = std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

ScreenRect FitOnScreen(const ScreenRect& wanted, int minWidth, int minHeight,
                       const ScreenRect& available) {
    ScreenRect fitted = wanted;
    FitAxis(fitted.x, fitted.width, minWidth, available.x, available.width);
    FitAxis(fitted.y, fitted.height, minHeight, available.y, available.height);
    return fitted;
}
