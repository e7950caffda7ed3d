#include "status_layout.h"

PanelRect LinkLineRect(const StatusLayout& layout, int lineHeight) {
    const int height = 2 * lineHeight;
    return {layout.body.left + kLinkLineMargin, layout.body.Bottom() - height - kLinkLineMargin,
            layout.body.width - 2 * kLinkLineMargin, height};
}

StatusLayout LayOutStatusView(const PanelRect& client, PanelSize picture, PanelSize header,
                              PanelSize keys, PanelSize actions) {
    StatusLayout layout;
    layout.strip = {client.left, client.top, client.width, kStripHeight};
    layout.body = {client.left, client.top + kStripHeight, client.width,
                   client.height - kStripHeight};

    // Centred in the body; halving truncates toward zero, so a body shorter than the picture
    // lifts it over the strip by the smaller half.
    const int bodyTop = layout.body.top;
    const int y = bodyTop + (layout.body.Bottom() - picture.height - bodyTop) / 2;
    layout.picture = {layout.body.left, y, picture.width, picture.height};

    // The key column is as wide as the header; each action stands beside its key.
    const int legendLeft = layout.picture.Right();
    layout.legendHeader = {legendLeft, y, header.width, header.height};
    layout.legendKeys = {legendLeft, layout.legendHeader.Bottom(), header.width, keys.height};
    layout.legendActions = {layout.legendKeys.Right(), layout.legendKeys.top, actions.width,
                            keys.height};
    return layout;
}
