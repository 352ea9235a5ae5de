#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The soft tinted background behind every screen of the meetings tab: a warm grey fill under
// three large radial glows (lilac top left, violet right, green below the bottom edge), each
// fading from its colour to transparent. Fills its parent.
//
// The picture is painted into an image once per size and kept for the process: every visit of
// the tab makes a new backdrop of the same size, and each shows the kept image as its texture
// instead of painting (and, under the software renderer, copying) the whole area again.
class MeetingsBackdrop : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MeetingsBackdrop(QQuickItem *parent = nullptr);

    // The picture at `pixels` device pixels (`ratio` of them per item pixel), painted on the
    // first call for that size; the last one painted is kept. GUI thread only.
    static QImage picture(const QSize &pixels, qreal ratio);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QImage image_;
    bool imageChanged_ = false;
};
