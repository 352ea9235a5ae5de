#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <functional>

// The login step's hold-to-talk illustration (HeroTimeline), painted on a 480 x 300 canvas
// scaled to the item. While `running`, the item calls tick() 24 times a second, which takes the
// clock's seconds since 1 January 2001 UTC; `frozenAt` (a number) shows one still frame instead,
// and the view passes 5.5 with reduce motion on. Every part that is the same in every frame
// (the keyboard, the window's chrome, the glow) is drawn once into an image at the pixels per
// point of the item's window, so a frame puts them on screen without resampling. A scene's
// application icon comes from its desktop entry through the icon theme, looked up once per
// application for the program's life, else its symbol. Read out as one image. Main thread only.
//
// The cost, under Qt Quick's software renderer (displays without accelerated OpenGL): each
// frame repaints the item's pixels, some 3 ms of a core, and copies them to the screen (the
// item is opaque, on the backdrop's colour). 24 frames a second are smooth for this slow motion
// (the fastest part, a particle, moves about 5 points a frame) at well under 10 % of a core,
// and in the still part of each loop (HeroTimeline::stillFrom() to stillTo: the sentence
// written, the pill gone) nothing is drawn at all.
class WelcomeHero : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    // A still frame at this time; NaN (the default) runs.
    Q_PROPERTY(double frozenAt READ frozenAt WRITE setFrozenAt NOTIFY frozenAtChanged)
    // The view sets it while the item can be seen (not in a hidden or minimised window).
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // While set, a running illustration plays its loop on to the still part and rests there,
    // drawing nothing (the login step sets it while a sign-in waits for the browser); once
    // cleared it runs on at the clock's time.
    Q_PROPERTY(bool resting READ resting WRITE setResting NOTIFY restingChanged)

public:
    explicit WelcomeHero(QQuickItem *parent = nullptr);

    QString hotkey() const { return hotkey_; }
    void setHotkey(const QString &hotkey);
    double time() const { return time_; }
    void setTime(double seconds);

    // The clock of a running illustration: seconds since 2001-01-01T00:00:00Z.
    static double wallClock();
    // The clock tick() reads; wallClock() unless a test sets another.
    std::function<double()> clock = &WelcomeHero::wallClock;
    // Takes the clock's time, unless frozen; from one still frame to another of the same loop
    // nothing changes and nothing is drawn.
    void tick();
    double frozenAt() const { return frozenAt_; }
    void setFrozenAt(double seconds);
    bool running() const { return running_; }
    void setRunning(bool running);
    bool resting() const { return resting_; }
    void setResting(bool resting);
    static constexpr int frameIntervalMs = 42;

    // One frame at `time` for `hotkey`, at 480 x 300 times `scale`.
    static void paintFrame(QPainter *painter, double time, const QString &hotkey);
    void paint(QPainter *painter) override;

signals:
    void hotkeyChanged();
    void timeChanged();
    void frozenAtChanged();
    void runningChanged();
    void restingChanged();

private:
    QString hotkey_ = QStringLiteral("ctrl_l");
    double time_ = 5.5;
    double frozenAt_ = std::nan("");
    bool running_ = false;
    bool resting_ = false;
    QTimer frames_;
};
