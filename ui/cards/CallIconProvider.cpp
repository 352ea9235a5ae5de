/*
 * Turns an icon id from a QML address into a pixmap.
 */
#include "CallIconProvider.h"

#include <QIcon>
#include <QUrl>

CallIconProvider::CallIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap CallIconProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString icon = QUrl::fromPercentEncoding(id.toLatin1());
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(68, 68);
    // A leading slash picks the file: "%2Fopt%2Fa.png" decodes to "/opt/a.png", while "zoom" is
    // looked up in the icon theme.
    const QIcon source = icon.startsWith(u'/') ? QIcon(icon) : QIcon::fromTheme(icon);
    const QPixmap pixmap = source.pixmap(wanted);
    if (size)
        *size = pixmap.size();
    return pixmap;
}
