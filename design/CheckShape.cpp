/*
 * Traces a two-stroke outline scaled to a rectangle and cuts it at a share of its total length, so
 * the drawing speed is even across both strokes.
 */
#include "CheckShape.h"

#include <QLineF>

#include <algorithm>

QList<QPointF> CheckShape::points(const QRectF &rect, double progress)
{
    const auto at = [&](double x, double y) {
        return QPointF(rect.x() + x * rect.width(), rect.y() + y * rect.height());
    };
    const QPointF corners[3] = {at(0.22, 0.53), at(0.42, 0.72), at(0.78, 0.32)};
    progress = std::clamp(progress, 0.0, 1.0);
    const double first = QLineF(corners[0], corners[1]).length();
    const double second = QLineF(corners[1], corners[2]).length();
    double remaining = progress * (first + second);

    QList<QPointF> points{corners[0]};
    // Zero progress and an empty rectangle both give a single point.
    if (remaining <= 0)
        return points;
    if (remaining < first || second <= 0) {
        points.append(QLineF(corners[0], corners[1]).pointAt(first > 0 ? std::min(remaining / first, 1.0) : 1.0));
        return points;
    }
    points.append(corners[1]);
    // In a 100 by 100 rectangle the strokes are about 27.6 and 53.8 long; progress 0.5 leaves 13.1
    // for the second, ending near (51, 62).
    remaining -= first;
    points.append(QLineF(corners[1], corners[2]).pointAt(std::min(remaining / second, 1.0)));
    return points;
}

QVariantList CheckShape::path(const QRectF &rect, double progress)
{
    QVariantList list;
    for (const QPointF &p : points(rect, progress))
        list.append(p);
    return list;
}
