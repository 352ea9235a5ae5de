import QtQuick
import Orvella.Design

// A large headline of short lines stacked tightly (each overlaps the line box above by 6 px).
// A line too long for the width shrinks to 60 % of `size`, then is cut; it never wraps.
Column {
    id: root

    property var lines: []
    property real size: 40
    // Meant to set lines apart; how is not settled, so every line is drawn alike for now.
    property var italicLineIndices: []
    property real tracking: 0

    spacing: -6
    Accessible.role: Accessible.Heading
    Accessible.name: lines.join(" ")

    Repeater {
        model: root.lines.length
        Text {
            width: root.width
            textFormat: Text.PlainText
            text: root.lines[index]
            font: WarmFont.font(root.size, Font.Bold, root.tracking)
            color: DesignTokens.textPrimary
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.ceil(root.size * 0.6))  // never below 60 %
            elide: Text.ElideRight
            // A shrunk line is only as tall as its smaller type, with no gap left under it.
            height: fontSizeMode === Text.FixedSize ? implicitHeight : Math.ceil(contentHeight)
            Accessible.ignored: true
        }
    }
}
