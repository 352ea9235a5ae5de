/*
 * Computes where chips go in one pass over their sizes, and runs that pass from Qt Quick's polish
 * step. Changes to children, width or spacing lead to relayout(), which only requests a polish;
 * updatePolish() then gathers the visible chips' sizes, calls layoutChipFlow() and writes the
 * positions and sizes back. The layout function keeps no state between calls.
 */
#include "ChipFlow.h"

#include <algorithm>

ChipFlowLayout layoutChipFlow(const std::vector<QSizeF> &chipSizes, double spacing,
                              std::optional<double> offeredWidth)
{
    const double available = offeredWidth.value_or(kChipFlowDefaultWidth);
    ChipFlowLayout layout;
    layout.positions.reserve(chipSizes.size());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const QSizeF &chip : chipSizes) {
        // x already holds the gap after the previous chip: this compares the right edge the
        // chip would have.
        if (x > 0 && x + chip.width() > available) {
            // With 100 available and spacing 10, chips 40, 40 and 30 wide leave x at 50, then 100;
            // the third would end at 130, so it starts a new row.
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        layout.positions.emplace_back(x, y);
        x += chip.width() + spacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
    // No spacing follows the last row, and an empty list gives height 0.
    layout.size = QSizeF(available, y + rowHeight);
    return layout;
}

ChipFlow::ChipFlow(QQuickItem *parent) : QQuickItem(parent)
{
    setImplicitSize(kChipFlowDefaultWidth, 0);
}

void ChipFlow::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing_, spacing))
        return;
    spacing_ = spacing;
    emit spacingChanged();
    relayout();
}

void ChipFlow::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange)
        watch(value.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        relayout();
    QQuickItem::itemChange(change, value);
}

void ChipFlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out: updatePolish() changes it through the implicit size, and wrapping
    // depends on width alone.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void ChipFlow::componentComplete()
{
    QQuickItem::componentComplete();
    // Children added earlier were already watched by itemChange(); the unique connections make
    // this second call harmless.
    for (QQuickItem *child : childItems())
        watch(child);
    relayout();
}

void ChipFlow::watch(QQuickItem *child)
{
    // A chip's text arrives after the chip is added: follow its ideal size.
    connect(child, &QQuickItem::implicitWidthChanged, this, &ChipFlow::relayout, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &ChipFlow::relayout, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &ChipFlow::relayout, Qt::UniqueConnection);
}

void ChipFlow::relayout()
{
    // Several requests before the next frame end in a single updatePolish().
    polish();
}

void ChipFlow::updatePolish()
{
    std::vector<QQuickItem *> chips;
    std::vector<QSizeF> sizes;
    for (QQuickItem *child : childItems()) {
        // A Repeater making the chips is a child too, but no chip.
        if (!child->isVisible() || child->inherits("QQuickRepeater"))
            continue;
        chips.push_back(child);
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
    }
    // Without an explicit width, width() is the implicit width set below, not an offer from
    // outside.
    const std::optional<double> offered = widthValid() ? std::optional<double>(width()) : std::nullopt;
    const ChipFlowLayout layout = layoutChipFlow(sizes, spacing_, offered);
    for (size_t i = 0; i < chips.size(); ++i) {
        chips[i]->setPosition(layout.positions[i]);
        chips[i]->setSize(sizes[i]);
    }
    setImplicitSize(layout.size.width(), layout.size.height());
}
