import QtQuick
import Orvella.Design

// A switch-style toggle (the platform's small switch): a capsule track, accent when on, with a
// white knob that slides across in 0.2 s. Operable with the pointer, Space/Return when
// focused, and the accessibility toggle action.
Item {
    id: root

    property bool checked: false
    property string accessibleName
    signal toggled()

    implicitWidth: 38
    implicitHeight: 22
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.onToggleAction: root.toggled()
    Accessible.onPressAction: root.toggled()
    Keys.onPressed: event => {
        if (!event.isAutoRepeat && focusRing.activates(event.key)) {
            event.accepted = true
            root.toggled()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? WarmPalette.accentBright : WarmPalette.line
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    Rectangle {
        width: root.height - 4
        height: width
        radius: width / 2
        y: 2
        x: root.checked ? root.width - width - 2 : 2
        color: WarmPalette.white
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.08)
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    FocusRing { id: focusRing; target: root; radius: 15 }
    PointingHandCursor {}
    TapHandler { onTapped: root.toggled() }
}
