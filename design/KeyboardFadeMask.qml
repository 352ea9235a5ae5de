import QtQuick
import Qt5Compat.GraphicalEffects

// The keyboard corner's fade of its keys towards the keyboard's middle: the key block's layer
// effect, whose item describes the fade in its `keyFade` property, {left, end, right} (how much
// of the keys shows at the left edge, at the fade's end and at the right edge). Loaded by
// address only where shader effects run, as LayerDropShadow.qml, so that the graphical effects
// are never loaded under the software renderer.
OpacityMask {
    id: mask

    readonly property Item block: source && source.sourceItem ? source.sourceItem : null
    readonly property var fade: block ? block.keyFade : undefined

    maskSource: Rectangle {
        width: mask.block ? mask.block.width : 0
        height: mask.block ? mask.block.height : 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, mask.fade ? mask.fade.left : 1) }
            GradientStop { position: mask.fade ? mask.fade.end : 0.5; color: Qt.rgba(0, 0, 0, 1) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, mask.fade ? mask.fade.right : 1) }
        }
    }
}
