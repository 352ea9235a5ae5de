#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft tinted background behind every screen of the meetings tab: a warm grey fill under
// three large radial glows (lilac top left, violet right, green below the bottom edge), each
// fading from its colour to transparent. Painted once per size; fills its parent.
class MeetingsBackdrop : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MeetingsBackdrop(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};
