/*
 * Keeps each spring as a child object, so the child list doubles as the cache that spring()
 * searches before it makes a new one.
 */
#include "WarmAnimation.h"

WarmAnimation::WarmAnimation(QObject *parent)
    : QObject(parent),
      gentle_(new WarmSpring(gentleSpring, this)),
      smooth_(new WarmSpring(smoothSpring, this)),
      snappy_(new WarmSpring(snappySpring, this))
{
}

WarmSpring *WarmAnimation::spring(qreal response, qreal dampingFraction)
{
    const Spring wanted{response, dampingFraction};
    // The built-in three are found too.
    for (WarmSpring *existing : findChildren<WarmSpring *>(Qt::FindDirectChildrenOnly)) {
        if (existing->spring() == wanted)
            return existing;
    }
    return new WarmSpring(wanted, this);
}
