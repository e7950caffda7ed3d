#pragma once
// Where a window opens: over its owner, and never off the screen's work area.

#include "panel_geometry.h"

// rect no larger than area and moved the least distance that puts it inside.
PanelRect FitInside(const PanelRect& rect, const PanelRect& area);

// A box of size centred on owner, then kept inside area (the owner's monitor's work area).
PanelRect CentreOver(const PanelRect& owner, PanelSize size, const PanelRect& area);
