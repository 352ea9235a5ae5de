import QtQuick
import Orvella.Design

// The explanatory line under a title: 14 px medium, soft ink, 2 px between lines, wrapping.
Text {
    id: subtitle

    property alias alignment: subtitle.horizontalAlignment

    font: WarmFont.font(14, Font.Medium)
    color: WarmPalette.inkSoft
    wrapMode: Text.WordWrap
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.height + 2
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: subtitle.font
    }
}
