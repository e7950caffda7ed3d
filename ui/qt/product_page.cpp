/*
 * Passes an address that has a scheme straight through and looks up a relative one in two folders,
 * the program's own first, taking the first regular file.
 */
#include "product_page.h"

#include <QDir>
#include <QFileInfo>

QUrl ResolveProductPage(const QString& address, const QString& programDir) {
    const QUrl url(address);
    if (!url.isRelative()) {
        return url;
    }
    const QDir dir(programDir);
    for (const QString& candidate :
         {dir.filePath(address),
          dir.filePath(QStringLiteral("../share/tavi-robot-panel/") + address)}) {
        const QFileInfo file(candidate);
        if (file.isFile()) {
            return QUrl::fromLocalFile(file.canonicalFilePath());
        }
    }
    return {};
}
