#pragma once
// Plain pixel geometry shared by the core and the front-ends, which convert to their own types.

struct PanelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PanelSize&, const PanelSize&) = default;
};

struct PanelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};
