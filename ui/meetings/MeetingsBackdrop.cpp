#include "MeetingsBackdrop.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>

namespace {

struct Glow
{
    QColor color;
    QPointF centre; // in units of the item's size
    qreal radius;   // px
};

void paintBackdrop(QPainter &painter, const QSizeF &size)
{
    const QRectF area(QPointF(0, 0), size);
    painter.fillRect(area, QColor(236, 234, 230));
    static const Glow glows[] = {
        {QColor(228, 225, 242), {0.15, 0.10}, 460},
        {QColor(220, 211, 242), {0.90, 0.25}, 400},
        {QColor(211, 231, 216), {0.50, 1.08}, 380},
    };
    for (const Glow &glow : glows) {
        const QPointF centre(glow.centre.x() * size.width(), glow.centre.y() * size.height());
        QRadialGradient gradient(centre, glow.radius);
        QColor clear = glow.color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.color);
        gradient.setColorAt(1, clear);
        painter.fillRect(area, gradient);
    }
}

} // namespace

MeetingsBackdrop::MeetingsBackdrop(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

QImage MeetingsBackdrop::picture(const QSize &pixels, qreal ratio)
{
    static QImage kept;
    if (kept.size() == pixels && qFuzzyCompare(kept.devicePixelRatio(), ratio))
        return kept;
    // The glows change over hundreds of pixels: painted at a quarter of the size and scaled up
    // smoothly they look the same, at a sixteenth of the cost of filling every pixel with three
    // gradients (some 20 ms at a window's size under the software renderer).
    constexpr int scale = 4;
    QImage small(QSize((pixels.width() + scale - 1) / scale, (pixels.height() + scale - 1) / scale),
                 QImage::Format_RGB32);
    QPainter painter(&small);
    painter.scale(ratio / scale, ratio / scale);
    // Over the whole small image: a size that is no multiple of the scale (a window shrunk to a
    // small screen) would leave its last row unpainted, a dark line once scaled up.
    paintBackdrop(painter, QSizeF(small.size()) * scale / ratio);
    painter.end();
    QImage image(pixels, QImage::Format_RGB32);
    QPainter scaler(&image);
    scaler.setRenderHint(QPainter::SmoothPixmapTransform);
    scaler.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), small, QRectF(QPointF(0, 0), QSizeF(pixels) / scale));
    scaler.end();
    image.setDevicePixelRatio(ratio);
    kept = image;
    return kept;
}

void MeetingsBackdrop::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void MeetingsBackdrop::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

void MeetingsBackdrop::updatePolish()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    QImage image = pixels.isEmpty() ? QImage() : picture(pixels, ratio);
    if (image.cacheKey() != image_.cacheKey()) {
        image_ = image;
        imageChanged_ = true;
        update();
    }
}

QSGNode *MeetingsBackdrop::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (imageChanged_ || image_.isNull()) {
        // A new picture (a new size): a new node, which owns its texture and deletes it.
        delete node;
        node = nullptr;
        imageChanged_ = false;
    }
    if (image_.isNull())
        return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(image_));
        node->setOwnsTexture(true);
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(image_.size())));
    }
    node->setRect(boundingRect());
    return node;
}
