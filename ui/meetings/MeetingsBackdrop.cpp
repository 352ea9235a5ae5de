#include "MeetingsBackdrop.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

struct Glow
{
    QColor color;
    QPointF centre; // in units of the item's size
    qreal radius;   // px
};

} // namespace

MeetingsBackdrop::MeetingsBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setAntialiasing(false);
}

void MeetingsBackdrop::paint(QPainter *painter)
{
    const QRectF area(0, 0, width(), height());
    painter->fillRect(area, QColor(236, 234, 230));
    static const Glow glows[] = {
        {QColor(228, 225, 242), {0.15, 0.10}, 460},
        {QColor(220, 211, 242), {0.90, 0.25}, 400},
        {QColor(211, 231, 216), {0.50, 1.08}, 380},
    };
    for (const Glow &glow : glows) {
        const QPointF centre(glow.centre.x() * width(), glow.centre.y() * height());
        QRadialGradient gradient(centre, glow.radius);
        QColor clear = glow.color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.color);
        gradient.setColorAt(1, clear);
        painter->fillRect(area, gradient);
    }
}
