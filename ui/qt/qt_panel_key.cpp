/*
 * Maps the four arrows and the space bar one to one; every other code becomes Other, so callers
 * need no check beforehand.
 */
#include "qt_panel_key.h"

#include <Qt>

PanelKey PanelKeyFromQt(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Up:
            return PanelKey::Up;
        case Qt::Key_Down:
            return PanelKey::Down;
        case Qt::Key_Left:
            return PanelKey::Left;
        case Qt::Key_Right:
            return PanelKey::Right;
        case Qt::Key_Space:
            return PanelKey::Space;
        default:
            return PanelKey::Other;
    }
}
