#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The checkmark outline: two straight segments through (0.22, 0.53), (0.42, 0.72) and
// (0.78, 0.32) of its rectangle, and the share of it drawn so far.
class CheckShape final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The polyline from the start to `progress` (0..1, clamped) of the outline's length.
    static QList<QPointF> points(const QRectF &rect, double progress);
    // For a QML PathPolyline.
    Q_INVOKABLE static QVariantList path(const QRectF &rect, double progress);

    static CheckShape *create(QQmlEngine *, QJSEngine *) { return new CheckShape; }

private:
    explicit CheckShape(QObject *parent = nullptr) : QObject(parent) {}
};
