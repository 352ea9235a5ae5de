import QtQuick
import Orvella.Design

// The keyboard focus ring of the kit's controls: a 2 px accent ring 2 px outside the control,
// shown while the control has keyboard focus. `activates(key)` says whether a key triggers a
// focused control (Space, Enter, Return).
Rectangle {
    id: ring

    property Item target
    objectName: "focusRing"

    function activates(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    visible: target !== null && target.activeFocus
    x: -4
    y: -4
    width: target ? target.width + 8 : 0
    height: target ? target.height + 8 : 0
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: WarmPalette.accentBright
    antialiasing: true
    Accessible.ignored: true
}
