import QtQuick

// One line of text that shrinks to fit its width, smoothly, down to `minimumScale` of its
// font size, and past that is cut with an ellipsis. A Text's own fitting moves in whole pixel
// sizes, which either overshoots the lower bound or stops short of it on small labels.
// The item's height follows the shrunk line, so anchoring it places the visible text.
Item {
    id: root

    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    property real minimumScale: 1

    readonly property real fit: label.implicitWidth > root.width && label.implicitWidth > 0
                                ? Math.max(root.minimumScale, root.width / label.implicitWidth) : 1

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight * fit
    Accessible.ignored: true

    Text {
        id: label
        objectName: "shrinkToFitLabel"
        textFormat: Text.PlainText
        // Above the floor the whole line fits by construction; its natural width keeps rounding
        // in the division from cutting the last letter.
        width: root.fit > root.minimumScale ? Math.max(root.width / root.fit, implicitWidth) : root.width / root.fit
        maximumLineCount: 1
        elide: Text.ElideRight
        scale: root.fit
        transformOrigin: Item.TopLeft
    }
}
