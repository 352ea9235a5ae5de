/*
 * Computes duration and easing once, so reads return stored values.
 */
#include "WarmSpring.h"

WarmSpring::WarmSpring(Spring spring, QObject *parent)
    : QObject(parent), spring_(spring), duration_(spring.durationMs()), easing_(spring.easingCurve())
{
}
