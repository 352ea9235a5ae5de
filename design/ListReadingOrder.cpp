/*
 * Restacks the target's children so that their sibling order follows their position, top to bottom
 * and then left to right. Changes to the child list or to a child's x or y lead to schedule, which
 * queues a single arrange.
 */
#include "ListReadingOrder.h"

#include <algorithm>

void ListReadingOrder::setTarget(QQuickItem *target)
{
    if (target_ == target)
        return;
    QObject::disconnect(childrenConnection_);
    target_ = target;
    if (target_)
        childrenConnection_ = connect(target_, &QQuickItem::childrenChanged, this, [this] {
            watchChildren();
            schedule();
        });
    watchChildren();
    schedule();
    emit targetChanged();
}

// Connections are dropped and rebuilt as a whole, so a child that stays is not connected twice.
void ListReadingOrder::watchChildren()
{
    for (const auto &connection : std::as_const(childConnections_))
        QObject::disconnect(connection);
    childConnections_.clear();
    if (!target_)
        return;
    for (QQuickItem *child : target_->childItems()) {
        childConnections_.append(connect(child, &QQuickItem::yChanged, this, &ListReadingOrder::schedule));
        childConnections_.append(connect(child, &QQuickItem::xChanged, this, &ListReadingOrder::schedule));
    }
}

void ListReadingOrder::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    // After the list's layout pass, which moves many rows at once.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before arranging, so a move made during arrange can queue another pass.
        scheduled_ = false;
        arrange();
    }, Qt::QueuedConnection);
}

void ListReadingOrder::arrange()
{
    if (!target_)
        return;
    const QList<QQuickItem *> children = target_->childItems();
    QList<QQuickItem *> sorted = children;
    // Stable, so children at the same position keep their current order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QQuickItem *a, const QQuickItem *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    if (sorted == children)
        return;
    // The first item stays put and the others chain after it: C, A, B becomes A, B, C once C goes
    // after B.
    for (qsizetype i = 1; i < sorted.size(); ++i)
        sorted[i]->stackAfter(sorted[i - 1]);
}
