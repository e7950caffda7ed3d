#pragma once
// Where the status view puts its parts, computed from sizes the front-end measured: the strip
// across the top, the robot's picture at the left of the body, and the legend beside it.

#include "panel_geometry.h"

inline constexpr int kStripHeight = 30;
inline constexpr int kLinkLineMargin = 4;

struct StatusLayout {
    PanelRect strip;    // the state text is centred across it, at its top
    PanelRect body;     // white, under the strip
    PanelRect picture;  // may reach over the strip when the body is shorter than the picture
    PanelRect legendHeader;
    PanelRect legendKeys;
    PanelRect legendActions;
};

// The line naming the port and the link's state: up to two lines of lineHeight at the foot of
// the body, clear of its edges.
PanelRect LinkLineRect(const StatusLayout& layout, int lineHeight);

// client: the area inside the view's edge. picture: the picture's size, 0 by 0 when there is
// none. The three legend sizes are the texts' bounding boxes in the legend font.
StatusLayout LayOutStatusView(const PanelRect& client, PanelSize picture, PanelSize header,
                              PanelSize keys, PanelSize actions);
