/*
 * Places a window by centring it on its owner, then shrinking and shifting it into the work area.
 */
#include "window_placement.h"

#include <algorithm>

PanelRect FitInside(const PanelRect& rect, const PanelRect& area) {
    PanelRect fitted = rect;
    fitted.width = std::min(rect.width, area.width);
    fitted.height = std::min(rect.height, area.height);
    // The width is limited first, so clamp's upper bound cannot fall below its lower one, as
    // std::clamp requires.
    fitted.left = std::clamp(rect.left, area.left, area.Right() - fitted.width);
    fitted.top = std::clamp(rect.top, area.top, area.Bottom() - fitted.height);
    return fitted;
}

PanelRect CentreOver(const PanelRect& owner, PanelSize size, const PanelRect& area) {
    // Halves truncate toward zero, as the dialogs of the other front-end are placed.
    const PanelRect centred{owner.left + (owner.width - size.width) / 2,
                            owner.top + (owner.height - size.height) / 2, size.width, size.height};
    return FitInside(centred, area);
}
