#pragma once
// Where the status view puts its parts, computed from sizes the front-end measured: the strip
// across the top, the robot's picture at the left of the body, the legend beside it, and the
// port's line at the foot. Lengths are given for 96 dpi and scaled for the screen's.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "panel_geometry.h"

inline constexpr int kBaseDpi = 96;
inline constexpr int kStripHeight = 30;
inline constexpr int kLinkLineMargin = 4;
// The least room the port's line keeps at the foot, in lines.
inline constexpr int kLinkLineMinLines = 2;
// What stands for the middle of a word too wide for the view.
inline constexpr char kShortenedMark[] = "...";

// A length designed at 96 dpi, on a screen of dpi, rounded to the nearest pixel.
int ScaleForDpi(int length, int dpi);

struct StatusLayout {
    PanelRect strip;    // the state text is centred across it, at its top
    PanelRect body;     // white, under the strip
    PanelRect picture;  // may reach over the strip when the body is shorter than the picture
    PanelRect legendHeader;
    PanelRect legendKeys;
    PanelRect legendActions;
    int dpi = kBaseDpi;
};

// The port's line: lineCount lines of lineHeight (at least two lines' room) standing on the foot
// of the body, clear of its edges; never taller than the body.
PanelRect LinkLineRect(const StatusLayout& layout, int lineHeight,
                       int lineCount = kLinkLineMinLines);

// client: the area inside the view's edge. picture: the picture's size as drawn, 0 by 0 when
// there is none. The three legend sizes are the texts' bounding boxes in the legend font. The
// legend stands beside the picture; only where it would reach past the client's right edge does
// it move left, over the picture's margin, as far as it must.
StatusLayout LayOutStatusView(const PanelRect& client, PanelSize picture, PanelSize header,
                              PanelSize keys, PanelSize actions, int dpi = kBaseDpi);

// Width of a piece of text in the font it is drawn in.
using TextMeasure = std::function<int(std::string_view)>;

// text broken at its spaces into lines no wider than width; a word wider than a whole line (a
// long device path) keeps its start and end around kShortenedMark. Nothing else is dropped.
std::vector<std::string> FitTextLines(std::string_view text, int width, const TextMeasure& measure);

// word's start and end around kShortenedMark, as much of both as fits width; the word itself
// when it fits. UTF-8 sequences stay whole.
std::string ShortenInTheMiddle(std::string_view word, int width, const TextMeasure& measure);
