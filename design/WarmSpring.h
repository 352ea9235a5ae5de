#pragma once

#include "Spring.h"

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One spring as QML sees it: the parameters, and the duration and easing curve with which a
// QML animation plays it (see WarmSpringAnimation.qml).
class WarmSpring final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Springs come from WarmAnimation")
    Q_PROPERTY(qreal response READ response CONSTANT)
    Q_PROPERTY(qreal dampingFraction READ dampingFraction CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing READ easing CONSTANT)

public:
    WarmSpring(Spring spring, QObject *parent);

    const Spring &spring() const { return spring_; }
    qreal response() const { return spring_.response; }
    qreal dampingFraction() const { return spring_.dampingFraction; }
    int duration() const { return duration_; }
    QEasingCurve easing() const { return easing_; }

private:
    Spring spring_;
    int duration_;
    QEasingCurve easing_;
};
