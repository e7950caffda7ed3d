#pragma once
// Fonts asked for by character cell height (ascent plus descent), as the view's design gives
// them, rather than by point or em size.

#include <QFont>
#include <QString>

// The given face, bold, at the largest pixel size whose cell is no taller than cellHeight.
QFont BoldFontByCellHeight(const QString& family, int cellHeight);
