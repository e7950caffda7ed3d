#include "status_layout.h"

#include <algorithm>

int ScaleForDpi(int length, int dpi) {
    // Rounded half away from zero, so that equal designs stay equal at every dpi.
    const long long scaled = static_cast<long long>(length) * dpi;
    const long long half = kBaseDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kBaseDpi
                                        : -((-scaled + half) / kBaseDpi));
}

PanelRect LinkLineRect(const StatusLayout& layout, int lineHeight, int lineCount) {
    const int margin = ScaleForDpi(kLinkLineMargin, layout.dpi);
    const int room = std::max(0, layout.body.height - 2 * margin);
    const int height = std::min(std::max(lineCount, kLinkLineMinLines) * lineHeight, room);
    return {layout.body.left + margin, layout.body.Bottom() - height - margin,
            layout.body.width - 2 * margin, height};
}

StatusLayout LayOutStatusView(const PanelRect& client, PanelSize picture, PanelSize header,
                              PanelSize keys, PanelSize actions, int dpi) {
    StatusLayout layout;
    layout.dpi = dpi;
    const int stripHeight = ScaleForDpi(kStripHeight, dpi);
    layout.strip = {client.left, client.top, client.width, stripHeight};
    layout.body = {client.left, client.top + stripHeight, client.width,
                   client.height - stripHeight};

    // Centred in the body; halving truncates toward zero, so a body shorter than the picture
    // lifts it over the strip by the smaller half.
    const int bodyTop = layout.body.top;
    const int y = bodyTop + (layout.body.Bottom() - picture.height - bodyTop) / 2;
    layout.picture = {layout.body.left, y, picture.width, picture.height};

    // The key column is as wide as the header; each action stands beside its key. The picture
    // is the robot on white, so the legend may cover its right margin rather than be cut.
    const int overflow = layout.picture.Right() + header.width + actions.width - client.Right();
    const int legendLeft =
        layout.picture.Right() - std::clamp(overflow, 0, layout.picture.Right() - client.left);
    layout.legendHeader = {legendLeft, y, header.width, header.height};
    layout.legendKeys = {legendLeft, layout.legendHeader.Bottom(), header.width, keys.height};
    layout.legendActions = {layout.legendKeys.Right(), layout.legendKeys.top, actions.width,
                            keys.height};
    return layout;
}

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` bytes, backed off to a character boundary.
std::string_view Head(std::string_view word, std::size_t count) {
    while (count > 0 && count < word.size() && IsContinuationByte(word[count])) {
        --count;
    }
    return word.substr(0, count);
}

// The last `count` bytes, shortened to a character boundary.
std::string_view Tail(std::string_view word, std::size_t count) {
    std::size_t start = word.size() - count;
    while (start < word.size() && IsContinuationByte(word[start])) {
        ++start;
    }
    return word.substr(start);
}

}  // namespace

std::string ShortenInTheMiddle(std::string_view word, int width, const TextMeasure& measure) {
    if (measure(word) <= width) {
        return std::string(word);
    }
    // The most of the word that fits, split evenly between its start and its end; the start
    // gets the odd byte. Widths only grow with more text, so the first fit is the widest.
    for (std::size_t kept = word.size() - 1; kept > 0; --kept) {
        std::string candidate(Head(word, (kept + 1) / 2));
        candidate += kShortenedMark;
        candidate += Tail(word, kept / 2);
        if (measure(candidate) <= width) {
            return candidate;
        }
    }
    return kShortenedMark;
}

std::vector<std::string> FitTextLines(std::string_view text, int width,
                                      const TextMeasure& measure) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find(' ', position), text.size());
        const std::string_view word = text.substr(position, end - position);
        position = end + 1;
        if (word.empty()) {
            continue;
        }
        const std::string fitted = ShortenInTheMiddle(word, width, measure);
        if (!line.empty() && measure(line + ' ' + fitted) <= width) {
            line += ' ' + fitted;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        line = fitted;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}
