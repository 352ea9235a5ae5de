#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The bar heights of WaveformBars, a pure function of the frame time: no history, no timer.
class WaveformLevel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double restingLevel = 0.2;
    static constexpr double minimumBarHeight = 3;

    // Level of bar `index` at `seconds` (since 2001-01-01 UTC): between 0.25 and 1.0 while
    // active, each bar at its own speed and phase; 0.2 while resting. Bars whose indices differ
    // by a multiple of 99 move in step.
    static double level(int index, double seconds, bool active);
    // max(level * height, 3).
    Q_INVOKABLE static double barHeight(int index, double seconds, bool active, double height);
    // Now, as seconds since 2001-01-01 00:00 UTC.
    Q_INVOKABLE static double now();

    static WaveformLevel *create(QQmlEngine *, QJSEngine *) { return new WaveformLevel; }

private:
    explicit WaveformLevel(QObject *parent = nullptr) : QObject(parent) {}
};
