#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cmath>

// The login step's hold-to-talk illustration (HeroTimeline), painted on a 480 x 300 canvas
// scaled to the item. Running, the view calls tick() every frame (a FrameAnimation), which takes
// the wall clock's seconds since 1 January 2001 UTC; `frozenAt` (a number) shows one still frame
// instead, and the view passes 5.5 with reduce motion on. The glow is drawn once into an image
// and only its opacity changes per frame. A scene's application icon comes from its desktop
// entry through the icon theme, looked up once per application for the program's life, else
// its symbol. Read out as one image. Main thread only.
class WelcomeHero : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    // A still frame at this time; NaN (the default) runs.
    Q_PROPERTY(double frozenAt READ frozenAt WRITE setFrozenAt NOTIFY frozenAtChanged)

public:
    explicit WelcomeHero(QQuickItem *parent = nullptr);

    QString hotkey() const { return hotkey_; }
    void setHotkey(const QString &hotkey);
    double time() const { return time_; }
    void setTime(double seconds);

    // The clock of a running illustration: seconds since 2001-01-01T00:00:00Z.
    static double wallClock();
    Q_INVOKABLE void tick()
    {
        if (std::isnan(frozenAt_))
            setTime(wallClock());
    }
    double frozenAt() const { return frozenAt_; }
    void setFrozenAt(double seconds);

    // One frame at `time` for `hotkey`, at 480 x 300 times `scale`.
    static void paintFrame(QPainter *painter, double time, const QString &hotkey);
    void paint(QPainter *painter) override;

signals:
    void hotkeyChanged();
    void timeChanged();
    void frozenAtChanged();

private:
    QString hotkey_ = QStringLiteral("ctrl_l");
    double time_ = 5.5;
    double frozenAt_ = std::nan("");
};
