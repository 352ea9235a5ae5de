#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// Chips laid out left to right in rows, a new row starting when the next chip would cross the
// right edge. Every chip keeps its own (ideal) size: nothing is shrunk, stretched or clipped.
//
// The rules, shared by measuring and placing:
// - a chip wraps when x > 0 and x + width > the available width (strictly: a chip ending exactly
//   on the edge stays), so the first chip of a row never wraps and a chip wider than the whole
//   width runs past the edge on a row of its own;
// - `spacing` is both the gap between chips of a row and the gap between rows;
// - a row is as tall as its tallest chip, and every chip hangs from the row's top;
// - the container claims the whole offered width (not the widest row's); with none offered it
//   measures and wraps at 240.
struct ChipFlowLayout {
    QSizeF size;                     // the measured size
    std::vector<QPointF> positions;  // the top-left corner of each chip, in order
};

inline constexpr double kChipFlowDefaultWidth = 240;

// The pure layout: no Qt Quick, usable by any view that draws chips.
ChipFlowLayout layoutChipFlow(const std::vector<QSizeF> &chipSizes, double spacing,
                              std::optional<double> offeredWidth);

// The layout as a Qt Quick container: its visible children are the chips, each at its implicit
// size. An explicit width is the offered width; without one the item measures 240 wide. Its
// implicit size is the measured size, so a parent layout grows with the rows. Qt's Flow is not
// used: it measures to the widest row and wraps at a different edge.
class ChipFlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit ChipFlow(QQuickItem *parent = nullptr);

    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    void watch(QQuickItem *child);
    void relayout();

    qreal spacing_ = 0;
};
