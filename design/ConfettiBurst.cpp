#include "ConfettiBurst.h"

#include "ReduceMotion.h"
#include "WarmPalette.h"

#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <cmath>
#include <cstdint>
#include <memory>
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

// Transparent margin around each piece in the atlas, in points: a turned piece's edge is then
// smoothed by the texture's filtering.
constexpr double kPad = 1;
constexpr double kLargestPiece = 9;  // makePieces draws sizes of 5 to 9
constexpr int kAtlasColumns = 8;

// A piece's shape around the point it turns about. Both shapes share the strip's origin, so a
// dot's centre sits size/4 below the rotation point.
QRectF shapeOf(const ConfettiBurst::Piece &piece)
{
    return {-piece.size / 2, -piece.size / 4, piece.size, piece.round ? piece.size : piece.size / 2};
}

// The burst's nodes: per piece a transform, an opacity and an image of the piece in the atlas,
// which this node owns. An (identity) transform node and not a plain one: the software renderer
// updates a changed piece from the state it recorded for the piece's parent, and it records
// none for a plain node (the piece would lose the view's position and clip).
class BurstNode : public QSGTransformNode {
public:
    std::unique_ptr<QSGTexture> atlas;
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

ConfettiBurst::ConfettiBurst(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setClip(true);
    setAcceptedMouseButtons(Qt::NoButton);  // clicks pass through to what lies below
    clock_.setStartValue(0);
    clock_.setEndValue(finishAfterMs);
    clock_.setDuration(finishAfterMs);
    connect(&clock_, &QVariantAnimation::valueChanged, this, &QQuickItem::update);
    connect(&clock_, &QAbstractAnimation::finished, this, &ConfettiBurst::finish);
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
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        startIfShown();
}

void ConfettiBurst::startIfShown()
{
    // Plays once per view: the first time it is on screen with motion allowed.
    if (started_ || finished_ || !window() || !isVisible() || ReduceMotion::shared().enabled())
        return;
    started_ = true;
    clock_.start();
    Q_EMIT runningChanged();
    update();
}

void ConfettiBurst::finish()
{
    // Runs even for zero pieces, so the view always ends empty.
    finished_ = true;
    Q_EMIT finishedChanged();
    Q_EMIT runningChanged();
    update();
}

QSGNode *ConfettiBurst::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<BurstNode *>(old);
    if (!started_ || finished_ || pieces_.isEmpty() || ReduceMotion::shared().enabled()) {
        delete root;
        return nullptr;
    }
    if (root && root->childCount() != pieces_.size()) {
        delete root;
        root = nullptr;
    }
    if (!root) {
        // Every piece drawn once, upright, into a cell of one image.
        const qreal dpr = window()->effectiveDevicePixelRatio();
        const int cell = int(std::ceil((kLargestPiece + 2 * kPad) * dpr));
        const int rows = (int(pieces_.size()) + kAtlasColumns - 1) / kAtlasColumns;
        QImage image(kAtlasColumns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < pieces_.size(); ++i) {
            const Piece &piece = pieces_.at(i);
            const QRectF shape = shapeOf(piece);
            painter.save();
            painter.translate((i % kAtlasColumns) * cell, (i / kAtlasColumns) * cell);
            painter.scale(dpr, dpr);
            painter.translate(kPad - shape.left(), kPad - shape.top());
            painter.setBrush(piece.color);
            if (piece.round)
                painter.drawEllipse(shape);
            else
                painter.drawRoundedRect(shape, 1, 1);
            painter.restore();
        }
        painter.end();

        root = new BurstNode;
        root->atlas.reset(window()->createTextureFromImage(image));
        for (int i = 0; i < pieces_.size(); ++i) {
            const QRectF shape = shapeOf(pieces_.at(i));
            QSGImageNode *picture = window()->createImageNode();
            picture->setTexture(root->atlas.get());
            picture->setOwnsTexture(false);
            picture->setFiltering(QSGTexture::Linear);
            picture->setRect(shape.adjusted(-kPad, -kPad, kPad, kPad));
            picture->setSourceRect(QRectF((i % kAtlasColumns) * cell, (i / kAtlasColumns) * cell,
                                          (shape.width() + 2 * kPad) * dpr, (shape.height() + 2 * kPad) * dpr));
            auto *fade = new QSGOpacityNode;
            fade->setOpacity(0);
            fade->appendChildNode(picture);
            auto *move = new QSGTransformNode;
            move->appendChildNode(fade);
            root->appendChildNode(move);
        }
    }

    const double elapsed = clock_.currentTime() / 1000.0;
    const QSizeF frame = size();
    int i = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling(), ++i) {
        auto *move = static_cast<QSGTransformNode *>(child);
        auto *fade = static_cast<QSGOpacityNode *>(move->firstChild());
        const auto at = place(pieces_.at(i), elapsed, frame);
        if (!at || at->opacity <= 0) {
            fade->setOpacity(0);  // the renderer skips a subtree it cannot see
            continue;
        }
        QMatrix4x4 matrix;
        matrix.translate(float(at->origin.x()), float(at->origin.y()));
        matrix.rotate(float(at->rotation * 180.0 / std::numbers::pi), 0, 0, 1);
        move->setMatrix(matrix);
        fade->setOpacity(at->opacity);
    }
    return root;
}
