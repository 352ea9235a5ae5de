import QtQuick
import Orvella.Design
import Orvella.Ui

// The signed-in account in a recipient editor: the address and "you". Draws nothing without
// an account e-mail.
Row {
    id: root

    property string email

    visible: email.length > 0
    spacing: 6

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: OutsideText.line(root.email)
        textFormat: Text.PlainText
        font: WarmFont.font(12.5, Font.DemiBold)
        color: WarmPalette.ink
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "you"
        font: WarmFont.font(11, Font.Bold)
        color: WarmPalette.inkFaint
    }
}
