#pragma once

#include "PillGeometry.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The pill's colours.
namespace PillColours {
QColor gradientTop();
QColor gradientBottom();
QColor border();
QColor redDot();
QColor redGlow();
QColor amberDot();
QColor amberGlow();
QColor violetDot();
QColor violetGlow();
QColor greenDot();
QColor greenGlow();
QColor brightText();
QColor dimmedText();
QColor hint();
} // namespace PillColours

// The overlay pill's content: a dark capsule with a status dot and its glow, optional labels
// separated by dots, the status text and, while a slow dictation can be stopped, "tap to
// stop". It only stores what the controller (OverlayWindow) gives it and draws it; the
// controller asks for a redraw with update() after changing fields. Main thread only.
class PillContentView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PillContentView(QQuickItem *parent = nullptr);

    // The display fields (see PillGeometry::Content for the texts).
    QColor dotColor = PillColours::redDot();
    QColor glowColor = PillColours::redGlow(); // only its hue counts
    QColor displayTextColor = PillColours::brightText();
    double dotPulse = 1.0;
    bool isPulsing = false;
    double pulseDir = -1.0;
    PillGeometry::Content content;
    // Called on a mouse press while "tap to stop" is shown.
    std::function<void()> onCancel;

    // One breathing step of the dot (30 a second while processing or in a meeting): the pulse
    // moves by 0.035 between 0.3 and 1.0. Nothing at all while the dot does not pulse.
    void stepPulse();

    // The texts' positions, measured with `measure` (the real fonts by default).
    void setMeasure(PillGeometry::Measure measure) { measure_ = std::move(measure); }

    void paint(QPainter *painter) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    PillGeometry::Measure measure_ = PillGeometry::fontMeasure();
    QImage background_;
    QSizeF backgroundSize_;
    qreal backgroundScale_ = 0;
};
