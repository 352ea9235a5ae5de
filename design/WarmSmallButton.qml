import QtQuick
import QtQuick.Controls.Basic
import Orvella.Design

// The kit's small push button beside fields and pickers ("Add"): 28 px, rounded, dark ink with
// white text, muted on sand while disabled; the kit's focus ring and the pointing hand. Built on
// the Basic style with its look drawn here. Space, Enter or Return presses it.
Button {
    id: control

    implicitHeight: 28
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    font: WarmFont.font(12, Font.DemiBold)
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? WarmPalette.white : WarmPalette.inkFaint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: 6
        color: !control.enabled ? WarmPalette.sand
             : control.down ? WarmPalette.inkSoft : WarmPalette.ink
    }
    Keys.onReturnPressed: event => { event.accepted = true; control.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; control.clicked() }

    FocusRing { target: control; radius: 8 }
    PointingHandCursor { enabled: control.enabled }
}
