#pragma once
// Where Help > Open Web Page goes.

#include <QString>
#include <QUrl>

// An absolute address (https://...) as it is. A relative one names the manual that ships with
// the program: beside it (the build tree, a Windows folder) or in ../share/tavi-robot-panel
// (an installed tree). Empty when no such file exists.
QUrl ResolveProductPage(const QString& address, const QString& programDir);
