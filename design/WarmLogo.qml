import QtQuick
import Orvella.Design

// The product's mark at `size` x `size` px; the ink "waveform" symbol when the image is missing.
// The mark is drawn on a transparent ground, so whatever lies behind it shows through, as the
// multiply blend of a white-grounded mark would give.
Item {
    id: root

    property real size: 48
    property url source: "qrc:/orvella/LogoMark.svg"

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Orvella"

    Image {
        id: mark
        anchors.fill: parent
        source: root.source
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.Stretch
        smooth: true
        mipmap: true
        visible: status === Image.Ready
    }

    SymbolIcon {
        anchors.fill: parent
        visible: mark.status !== Image.Ready
        name: "waveform"
        boxSize: root.size  // scaled to fit the frame
        color: WarmPalette.ink
    }
}
