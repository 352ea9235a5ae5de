import QtQuick
import QtQuick.Layouts

// A step's column that closes up on a window too low for the whole step: `heightWithout` is its
// height without `givesWay` (a drawing the step can do without), so the step asks the window for
// that much and shows the drawing only where there is room for it as well. Measured from the
// other items (never from `givesWay`), so that showing it or not changes nothing measured here.
ColumnLayout {
    id: column

    property Item givesWay: null

    readonly property real heightWithout: {
        let height = 0
        let count = 0
        const items = column.children
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (!item || item === column.givesWay || !item.visible)
                continue
            const own = item.Layout.preferredHeight >= 0 ? item.Layout.preferredHeight : item.implicitHeight
            height += Math.max(own, item.Layout.minimumHeight) + item.Layout.topMargin + item.Layout.bottomMargin
            ++count
        }
        return height + Math.max(0, count - 1) * column.spacing
    }
}
