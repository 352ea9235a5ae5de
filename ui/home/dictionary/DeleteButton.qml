import QtQuick
import QtQuick.Controls.Basic
import Orvella.Design
import Orvella.Ui

// The circled cross of a rule or snippet row, named after its row for screen readers. Space,
// Return or Enter presses it, as every button of the program.
AbstractButton {
    id: root

    property string accessibleName

    implicitWidth: 20
    implicitHeight: 20
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    contentItem: SymbolIcon {
        name: "xmark.circle.fill"
        size: 11
        color: root.hovered || root.visualFocus ? HomeColors.textSecondary : HomeColors.textTertiary
    }
    background: Item {}
    Keys.onReturnPressed: event => { event.accepted = true; root.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; root.clicked() }
    FocusRing { target: root }
    PointingHandCursor {}
}
