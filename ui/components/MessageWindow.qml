import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A message with one "OK" (MessageWindow.h): the title, the text and the button on the kit's
// canvas. "OK" has the focus when it opens, so a screen reader says where the keyboard is;
// Return and Escape close it as "OK" does.
Rectangle {
    id: root

    required property MessageViewModel model

    width: 400
    height: column.implicitHeight + 48
    color: WarmPalette.canvas
    Keys.onEscapePressed: root.model.close()
    Keys.onReturnPressed: root.model.close()
    Keys.onEnterPressed: root.model.close()

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 12

        Text {
            objectName: "messageTitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.model.title
            font: WarmFont.font(15, Font.Bold)
            color: WarmPalette.ink
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "messageText"
            Layout.fillWidth: true
            // Built by the sender from escaped parts: a link is the only markup.
            textFormat: Text.RichText
            text: root.model.text
            font: WarmFont.font(13, Font.Normal)
            color: WarmPalette.inkSoft
            linkColor: WarmPalette.accent
            wrapMode: Text.WordWrap
            onLinkActivated: (link) => root.model.openLink(link)
            Accessible.role: Accessible.StaticText
            Accessible.name: text.replace(/<[^>]*>/g, " ")
            HoverHandler { cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
        }
        WarmButton {
            objectName: "messageOk"
            focus: true
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: 96
            title: "OK"
            style: WarmButton.Dark
            onClicked: root.model.close()
        }
    }
}
