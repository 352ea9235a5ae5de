#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps the children of a list's content item in the order the list shows them: top to bottom,
// then left to right.
//
// A ListView appends a delegate it makes to its content item's children and leaves a reused one
// where it was, so after a scroll or a new set of rows the children are in the order they were
// made. Screen readers hear an item's children in that order (AT-SPI lists them so), and Tab
// walks them so: rows 26, 25 … 21, 27 while the screen shows 21 … 32. Whenever a child is added
// or moves, the children are put back in screen order once the list has laid them out (the next
// turn of the event loop). The rows do not overlap, so what is drawn does not change.
class ListReadingOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit ListReadingOrder(QObject *parent = nullptr) : QObject(parent) {}

    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);

    // Puts the target's children in screen order now (the event loop does it by itself).
    Q_INVOKABLE void arrange();

signals:
    void targetChanged();

private:
    void watchChildren();
    void schedule();

    QPointer<QQuickItem> target_;
    QMetaObject::Connection childrenConnection_;
    QList<QMetaObject::Connection> childConnections_;
    bool scheduled_ = false;
};
