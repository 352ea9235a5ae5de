#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The recording pill's scrolling waveform: every 0.09 s while running it pushes one bar for
// the current level, and `values` is what the bars show, oldest first, always `bars` long.
//
// Push rule: a level above 0.05 gives level × a random factor in [0.75, 1.1], capped at 1;
// 0.05 and below gives the resting 0.08. The display is padded in front with 0.08 until
// `bars` values were pushed. Main thread only.
class WaveformHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by MeetingTabViewModel")
    Q_PROPERTY(QList<qreal> values READ values NOTIFY valuesChanged)
    Q_PROPERTY(int bars READ bars CONSTANT)

public:
    static constexpr int tickMs = 90;
    static constexpr double restingValue = 0.08;
    static constexpr double quietLevel = 0.05;

    // `random(low, high)`: a uniform number in [low, high].
    using Random = std::function<double(double low, double high)>;
    explicit WaveformHistory(Random random, int bars = 22, QObject *parent = nullptr);

    int bars() const { return bars_; }
    QList<qreal> values() const { return values_; }

    // The level the next tick pushes (0..1, already mapped for display).
    void setLevel(double level) { level_ = level; }
    double level() const { return level_; }
    // Ticks while running; a stop keeps the bars, a start begins empty again.
    void setRunning(bool running);
    bool isRunning() const { return timer_.isActive(); }

    // One push step (the timer's work; public for tests and the benchmark).
    void tick();

signals:
    void valuesChanged();

private:
    Random random_;
    int bars_;
    double level_ = 0;
    QList<qreal> history_; // oldest first, at most bars_
    QList<qreal> values_;  // history_ padded in front to bars_
    QTimer timer_;
    void publish();
};
