#pragma once
// Qt's key codes as the panel's keys.

#include "panel_key.h"

PanelKey PanelKeyFromQt(int qtKey);
