#include "panel_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace; registering again is harmless.
void InitPanelResources() {
    Q_INIT_RESOURCE(panel);
}
