/*
 * Names its animation "fade" and makes it a child of the target, which is how the next call finds
 * and deletes it.
 */
#include "OpacityFade.h"

#include <QPropertyAnimation>
#include <QQuickItem>

using namespace Qt::StringLiterals;

QPropertyAnimation *opacityFade(QQuickItem *target, qreal to, int durationMs, QEasingCurve curve)
{
    for (auto *running : target->findChildren<QPropertyAnimation *>(u"fade"_s, Qt::FindDirectChildrenOnly))
        delete running;
    auto *animation = new QPropertyAnimation(target, "opacity", target);
    animation->setObjectName(u"fade"_s);
    animation->setDuration(durationMs);
    // Without a start value the fade begins from the opacity at its start.
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    return animation;
}
