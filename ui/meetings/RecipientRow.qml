import QtQuick
import Orvella.Design
import Orvella.Ui

// One extra e-mail recipient: the address as entered and its remove button.
Item {
    id: root

    property string address
    signal remove()

    implicitHeight: 22
    implicitWidth: 240

    Text {
        anchors.left: parent.left
        anchors.right: removeButton.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: OutsideText.line(root.address)
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font: WarmFont.font(12.5, Font.Medium)
        color: WarmPalette.ink
    }
    RemoveRecipientLabel {
        id: removeButton
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        address: root.address
        onClicked: root.remove()
    }
}
