#pragma once

#include <QEasingCurve>

class QPropertyAnimation;
class QQuickItem;

// An animation of `target`'s opacity to `to`, owned by `target` and not started yet; a fade
// still running on `target` is removed first. Fading the content instead of the window works
// without a compositor too.
QPropertyAnimation *opacityFade(QQuickItem *target, qreal to, int durationMs,
                                QEasingCurve curve = QEasingCurve::Linear);
