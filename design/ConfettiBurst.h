#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QVariantAnimation>

#include <optional>

// A one-shot burst of confetti, moved every frame for 2 s after the view first comes on screen
// and then empty for good. The pieces come from a fixed-seed generator, so every burst of the
// same count looks the same. With reduce motion on the view draws nothing.
// Clicks pass through; the view is hidden from accessibility; pieces are clipped to the view.
//
// Each piece is drawn once into a small atlas, and every frame only moves, turns and fades one
// scene-graph node per piece. Painting the whole view into an image each frame cost the
// software renderer (Xvfb, machines without a GPU) a full repaint of the view's area per frame;
// this way it repaints only the pieces' own small areas.
class ConfettiBurst : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)

public:
    struct Piece {
        double angle = 0;     // launch direction, radians; pi/2 is straight up
        double speed = 0;     // points per second
        double spin = 0;      // radians per second
        double size = 0;      // points
        QColor color;
        bool round = false;   // a dot; otherwise a strip
        double delay = 0;     // seconds after the start before launch
    };

    // Where a piece is and how it looks `elapsed` seconds after the start, in a frame of the
    // given size; nullopt while it waits for its delay.
    struct Placement {
        QPointF origin;
        double rotation = 0;  // radians
        double opacity = 0;
    };

    static constexpr double lifetimeSeconds = 1.8;
    static constexpr int finishAfterMs = 2000;  // the lifetime plus a margin

    // The five confetti colours, in order.
    static const QList<QColor> &palette();
    // `count` pieces (negative counts as 0) from the fixed seed.
    static QList<Piece> makePieces(int count);
    static std::optional<Placement> place(const Piece &piece, double elapsed, QSizeF frame);

    explicit ConfettiBurst(QQuickItem *parent = nullptr);

    int count() const { return pieces_.size(); }
    void setCount(int count);
    bool running() const { return started_ && !finished_; }
    bool finished() const { return finished_; }

Q_SIGNALS:
    void countChanged();
    void runningChanged();
    void finishedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void startIfShown();
    void finish();

    QList<Piece> pieces_;
    // The burst's clock: an animation, so that it moves on the frames the window's other
    // animations are drawn on, and asks for none in between.
    QVariantAnimation clock_;
    bool started_ = false;
    bool finished_ = false;
};
