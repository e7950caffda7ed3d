#include "cell_height_font.h"

#include <QFontMetrics>

QFont BoldFontByCellHeight(const QString& family, int cellHeight) {
    QFont font(family);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    // The em size is below the cell size for every usual face; search down from the cell.
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= cellHeight) {
            return font;
        }
    }
    font.setPixelSize(1);
    return font;
}
