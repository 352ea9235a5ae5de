import QtQuick
import Qt5Compat.GraphicalEffects

// The drop shadow a view puts on one of its items as that item's layer effect; the layered
// item describes it in its `dropShadow` property, {horizontalOffset, verticalOffset, radius,
// samples, color}. Kept out of the views' own files and loaded by address only where shader
// effects run, so that the graphical-effects module (and the shader compiler it loads, some
// 35 ms at a window's first show) is never loaded under the software renderer:
//     layer.enabled: ShaderEffects.available
//     layer.effect: ShaderEffects.available
//         ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml",
//                              Component.PreferSynchronous, item) : null
DropShadow {
    readonly property var look: source && source.sourceItem ? source.sourceItem.dropShadow : undefined

    transparentBorder: true
    horizontalOffset: look ? look.horizontalOffset || 0 : 0
    verticalOffset: look ? look.verticalOffset || 0 : 0
    radius: look ? look.radius : 0
    samples: look ? look.samples : 1
    color: look ? look.color : "transparent"
}
