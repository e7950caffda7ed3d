#pragma once
// The status view's fonts and colours.

// Fonts are asked for by character cell height (ascent plus descent), bold.
inline constexpr char kStatusFontFace[] = "Arial";
inline constexpr int kStateCellHeight = 24;
inline constexpr int kLegendCellHeight = 16;
// The port and link line, not bold.
inline constexpr int kLinkLineCellHeight = 13;

// The sunken edge drawn around the view, in pixels.
inline constexpr int kStatusEdgeWidth = 2;

struct PanelColour {
    unsigned char red, green, blue;
};

inline constexpr PanelColour kStripColour{100, 100, 100};
inline constexpr PanelColour kBodyColour{255, 255, 255};
inline constexpr PanelColour kStateTextColour{255, 255, 255};
// The strip's text while the robot cannot be reached (NOT CONNECTED, LINK LOST).
inline constexpr PanelColour kStateTroubleTextColour{255, 200, 0};
inline constexpr PanelColour kLegendHeaderColour{200, 0, 0};
inline constexpr PanelColour kLegendKeyColour{0, 0, 100};
inline constexpr PanelColour kLegendActionColour{0, 0, 0};
inline constexpr PanelColour kLinkHealthyColour{100, 100, 100};
inline constexpr PanelColour kLinkTroubleColour{200, 0, 0};
