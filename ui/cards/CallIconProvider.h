#pragma once

#include <QQuickImageProvider>

// Draws "image://callicon/<name or path>" (percent-encoded): a freedesktop theme icon name or
// an absolute image file, the forms CallApps::icon() gives. UiEngine registers it.
class CallIconProvider final : public QQuickImageProvider
{
public:
    CallIconProvider();
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
