// The chip flow's layout rules, as the pure function and as the Qt Quick container.
#include "ChipFlow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    std::vector<QSizeF> chips;
    // An empty optional means that no width was offered, which makes the layout use 240.
    std::optional<double> width;
    QSizeF size;
    // Top-left corners, in the order of the chips.
    std::vector<QPointF> positions;
};

TEST(ChipFlowTest, LayoutTable)
{
    // With a gap of 6, two chips of 117 end at exactly 240 and stay together, so a row breaks only
    // beyond the edge. In the row-height case 100 + 6 + 100 = 206 fits and another 6 + 50 gives
    // 262, so the third chip wraps. The next row starts at 30 + 6 = 36, below the tallest chip,
    // and the total height is 36 + 24 = 60. An overflowing chip does not widen the reported size.
    const Case cases[] = {
        {"none: the offered width, no height", {}, std::nullopt, {240, 0}, {}},
        {"none with a width offered", {}, 300.0, {300, 0}, {}},
        {"242 would cross 240: the third wraps", {{100, 24}, {100, 24}, {30, 24}}, 240.0, {240, 54},
         {{0, 0}, {106, 0}, {0, 30}}},
        {"ending exactly on the edge stays", {{117, 24}, {117, 24}}, 240.0, {240, 24}, {{0, 0}, {123, 0}}},
        {"too wide for any row: its own row, overflowing", {{300, 24}}, 240.0, {240, 24}, {{0, 0}}},
        {"wide chip after a small one wraps, then overflows", {{20, 24}, {300, 24}, {10, 24}}, 240.0, {240, 84},
         {{0, 0}, {0, 30}, {0, 60}}},
        {"rows as tall as their tallest chip, chips hang from the top", {{100, 20}, {100, 30}, {50, 10}, {50, 24}},
         240.0, {240, 60}, {{0, 0}, {106, 0}, {0, 36}, {56, 36}}},
        {"no width offered wraps at 240", {{200, 24}, {50, 24}}, std::nullopt, {240, 54}, {{0, 0}, {0, 30}}},
    };
    for (const Case &c : cases) {
        const ChipFlowLayout layout = layoutChipFlow(c.chips, 6, c.width);
        EXPECT_EQ(layout.size, c.size) << c.name;
        EXPECT_EQ(layout.positions, c.positions) << c.name;
    }
}

// The container places its children at their implicit sizes and measures to the offered width.
TEST(ChipFlowTest, QuickItemPlacesChildrenAndMeasures)
{
    QQmlEngine engine;
    // The type must be registered under this module name and version before the QML below is
    // compiled, or its import fails.
    qmlRegisterType<ChipFlow>("ChipFlowTest", 1, 0, "ChipFlow");
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import ChipFlowTest
        Item {
            property alias flow: flow
            ChipFlow {
                id: flow
                spacing: 6
                Repeater {
                    model: [100, 100]
                    Item { implicitWidth: modelData; implicitHeight: 24 }
                }
                Item { objectName: "third"; implicitWidth: 30; implicitHeight: 24 }
                Item { visible: false; implicitWidth: 500; implicitHeight: 500 }
            }
        })", QUrl());
    // The root is owned here. Setting its parent item below gives it a visual parent, not an
    // owner, and the window, declared later, is destroyed first.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *flow = root->property("flow").value<ChipFlow *>();
    ASSERT_TRUE(flow);
    auto *third = flow->findChild<QQuickItem *>(QStringLiteral("third"));
    ASSERT_TRUE(third);
    // The layout runs in the polish pass, which a window drives. The Repeater and the hidden
    // item take no place.
    QQuickWindow window;
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    window.resize(400, 200);
    window.show();
    QTRY_COMPARE(flow->implicitHeight(), 54.0);
    EXPECT_EQ(flow->implicitWidth(), 240.0) << "no width offered";
    // The first row is 24 high and the gap is 6, so the wrapped chip lands at 30.
    EXPECT_EQ(third->position(), QPointF(0, 30));
    EXPECT_EQ(third->width(), 30.0);

    flow->setWidth(300);   // now all three fit: 100 + 6 + 100 + 6 + 30 = 242 <= 300
    QTRY_COMPARE(flow->implicitHeight(), 24.0);
    EXPECT_EQ(third->position(), QPointF(212, 0));
    EXPECT_EQ(flow->implicitWidth(), 300.0) << "the measured width is the offered width";

    // A child's implicit size must trigger a new layout by itself: 100 + 6 + 100 + 6 + 100 = 312
    // no longer fits into 300.
    third->setImplicitWidth(100);   // a chip growing wraps again
    QTRY_COMPARE(flow->implicitHeight(), 54.0);
}

} // namespace
