import QtQuick
import QtQuick.Controls.Basic
import Orvella.Design

// The kit's one-line text field, the pickers' companion: 28 px, rounded, on the fill colour
// with a hairline border that turns accent while the field has the focus; selected text is ink
// on the accent tint. Built on the Basic style with its look drawn here, so it is the same in every
// window whatever the style or palette.
TextField {
    id: control

    implicitHeight: 28
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font: WarmFont.font(12, Font.Normal)
    color: WarmPalette.ink
    placeholderTextColor: WarmPalette.inkFaint
    selectionColor: WarmPalette.accentTint
    selectedTextColor: WarmPalette.ink
    selectByMouse: true

    background: Rectangle {
        radius: 6
        color: WarmPalette.card
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? WarmPalette.accentBright : WarmPalette.line
    }
}
