#pragma once

#include "Spring.h"
#include "WarmSpring.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The kit's three springs (response in seconds, damping fraction):
//   gentle 0.5 / 0.88   step dots, onboarding
//   smooth 0.55 / 0.9   reveal, progress ring, most screens
//   snappy 0.32 / 0.68  success badge, onboarding
// QML: `WarmSpringAnimation { spring: WarmAnimation.smooth }`.
class WarmAnimation final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(WarmSpring *gentle READ gentle CONSTANT)
    Q_PROPERTY(WarmSpring *smooth READ smooth CONSTANT)
    Q_PROPERTY(WarmSpring *snappy READ snappy CONSTANT)

public:
    static constexpr Spring gentleSpring{0.5, 0.88};
    static constexpr Spring smoothSpring{0.55, 0.9};
    static constexpr Spring snappySpring{0.32, 0.68};

    WarmSpring *gentle() const { return gentle_; }
    WarmSpring *smooth() const { return smooth_; }
    WarmSpring *snappy() const { return snappy_; }

    // Any other spring a view needs (the pressable style's hover and press springs, ...).
    // The same parameters give the same object for the life of this singleton.
    Q_INVOKABLE WarmSpring *spring(qreal response, qreal dampingFraction);

    static WarmAnimation *create(QQmlEngine *, QJSEngine *) { return new WarmAnimation; }

private:
    explicit WarmAnimation(QObject *parent = nullptr);

    WarmSpring *gentle_;
    WarmSpring *smooth_;
    WarmSpring *snappy_;
};
