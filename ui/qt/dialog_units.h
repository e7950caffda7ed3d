#pragma once
// Dialog templates give positions and sizes in dialog units: a quarter of the dialog font's
// average character width across and an eighth of its height down. Measuring the font actually
// in use keeps the templates' proportions with whatever font the desktop provides.

#include <QFont>
#include <QRect>
#include <QSize>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int ToPixelsX(int dlu) const;
    int ToPixelsY(int dlu) const;
    QSize ToPixels(int width, int height) const;
    QRect ToPixels(int left, int top, int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};
