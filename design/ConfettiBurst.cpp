#include "ConfettiBurst.h"

#include "ReduceMotion.h"
#include "WarmPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Knuth's MMIX linear congruential generator, seeded the same on every call.
class Generator {
public:
    double next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state_ >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_ = 0x538454127B096493ULL;
};

} // namespace

const QList<QColor> &ConfettiBurst::palette()
{
    static const QList<QColor> colours{WarmPalette::accentBright(), WarmPalette::accentLight(),
                                       WarmPalette::rgb8(111, 163, 224), WarmPalette::rgb8(111, 191, 142),
                                       WarmPalette::rgb8(201, 193, 247)};
    return colours;
}

QList<ConfettiBurst::Piece> ConfettiBurst::makePieces(int count)
{
    QList<Piece> pieces;
    Generator random;
    for (int i = 0; i < count; ++i) {
        Piece p;
        p.angle = random.next() * 2.3 - 1.15 + std::numbers::pi / 2;
        p.speed = 260 + random.next() * 210;
        p.spin = -9 + random.next() * 18;
        p.size = 5 + random.next() * 4;
        p.delay = random.next() * 0.08;
        p.color = palette().at(i % 5);
        p.round = i % 3 == 0;
        pieces.append(p);
    }
    return pieces;
}

std::optional<ConfettiBurst::Placement> ConfettiBurst::place(const Piece &piece, double elapsed, QSizeF frame)
{
    const double t = elapsed - piece.delay;
    if (t <= 0)
        return std::nullopt;
    Placement placement;
    placement.opacity = std::max(0.0, std::min(2 * (lifetimeSeconds - t), 1.0));
    // Launched from 42 % down the middle; horizontal speed damped to three quarters; gravity
    // 720 points per second squared.
    placement.origin = {0.5 * frame.width() + 0.75 * t * piece.speed * std::cos(piece.angle),
                        0.42 * frame.height() - t * piece.speed * std::sin(piece.angle) + 360 * t * t};
    placement.rotation = t * piece.spin;
    return placement;
}

ConfettiBurst::ConfettiBurst(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);  // clicks pass through to what lies below
    finishTimer_.setSingleShot(true);
    connect(&finishTimer_, &QTimer::timeout, this, &ConfettiBurst::finish);
}

void ConfettiBurst::setCount(int count)
{
    count = std::max(count, 0);
    if (count == pieces_.size() && !pieces_.isEmpty())
        return;
    pieces_ = makePieces(count);
    Q_EMIT countChanged();
    update();
}

void ConfettiBurst::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        startIfShown();
}

void ConfettiBurst::startIfShown()
{
    // Plays once per view: the first time it is on screen with motion allowed.
    if (clock_.isValid() || finished_ || !window() || !isVisible() || ReduceMotion::shared().enabled())
        return;
    clock_.start();
    finishTimer_.start(finishAfterMs);
    // Redraw on every frame the window renders while the burst runs.
    frameConnection_ = connect(window(), &QQuickWindow::afterAnimating, this, &ConfettiBurst::nextFrame);
    Q_EMIT runningChanged();
    update();
}

void ConfettiBurst::nextFrame()
{
    update();
}

void ConfettiBurst::finish()
{
    // Runs even for zero pieces, so the view always ends empty.
    disconnect(frameConnection_);
    finished_ = true;
    Q_EMIT finishedChanged();
    Q_EMIT runningChanged();
    update();
}

void ConfettiBurst::paint(QPainter *painter)
{
    if (!clock_.isValid() || finished_ || ReduceMotion::shared().enabled())
        return;
    const double elapsed = clock_.nsecsElapsed() / 1e9;
    const QSizeF frame = size();
    painter->setPen(Qt::NoPen);
    for (const Piece &piece : std::as_const(pieces_)) {
        const auto at = place(piece, elapsed, frame);
        if (!at || at->opacity <= 0)
            continue;
        painter->save();
        painter->setOpacity(at->opacity);
        painter->translate(at->origin);
        painter->rotate(at->rotation * 180.0 / std::numbers::pi);
        painter->setBrush(piece.color);
        // Both shapes share the rectangle's origin, so a dot's centre sits size/4 below the
        // rotation point.
        const QRectF strip(-piece.size / 2, -piece.size / 4, piece.size, piece.size / 2);
        if (piece.round)
            painter->drawEllipse(QRectF(-piece.size / 2, -piece.size / 4, piece.size, piece.size));
        else
            painter->drawRoundedRect(strip, 1, 1);
        painter->restore();
    }
}
