import QtQuick
import QtQuick.Layouts
import Orvella.Design

// A one-pixel divider at opacity 0.15, across the column.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: WarmPalette.ink
    opacity: 0.15
}
