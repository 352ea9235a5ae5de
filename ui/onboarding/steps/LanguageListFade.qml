import QtQuick
import Qt5Compat.GraphicalEffects

// The language list's fade at its top and bottom edges: the list area's layer effect in the
// language step, loaded by address only where shader effects run (the graphical effects are
// never loaded under the software renderer).
OpacityMask {
    id: fade

    readonly property Item area: source && source.sourceItem ? source.sourceItem : null

    maskSource: LinearGradient {
        width: fade.area ? fade.area.width : 0
        height: fade.area ? fade.area.height : 0
        start: Qt.point(0, 0)
        end: Qt.point(0, height)
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.04; color: "black" }
            GradientStop { position: 0.92; color: "black" }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
