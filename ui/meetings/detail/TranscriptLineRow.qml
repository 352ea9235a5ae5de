import QtQuick
import Orvella.Design
import Orvella.Ui

// One row of a saved meeting's transcript inside the detail's card: the speaker's initial,
// name and stamp, the bookmark's star and tint, and the text, selectable. A row that goes on
// with a long line cut into rows (`continued`) shows only its text, under the row before.
Item {
    id: line

    required property string name
    required property string initial
    required property color speakerColor
    required property string timestamp
    required property bool bookmarked
    required property string text
    required property bool failed
    required property bool continued
    // The list's width, and the card's fill and side lines the row draws its part of.
    property real listWidth: 0
    property color cardFill
    property color cardLine

    readonly property real topGap: continued ? 0 : 8
    width: listWidth
    height: body.implicitHeight + topGap + 8 + 2
    Accessible.role: Accessible.StaticText
    Accessible.name: continued ? text : OutsideText.line(name) + ", " + timestamp + ": " + text

    // The card's middle: its fill and side lines.
    Rectangle { x: 30; width: line.listWidth - 60; height: parent.height; color: line.cardFill }
    Rectangle { x: 30; width: 1; height: parent.height; color: line.cardLine }
    Rectangle { x: line.listWidth - 31; width: 1; height: parent.height; color: line.cardLine }

    Rectangle {
        x: 30 + 8
        y: line.continued ? 0 : 1
        width: line.listWidth - 60 - 16
        height: parent.height - (line.continued ? 1 : 2)
        radius: line.continued ? 0 : 10
        color: line.bookmarked ? Qt.rgba(WarmPalette.accentTint.r, WarmPalette.accentTint.g, WarmPalette.accentTint.b, 0.6) : "transparent"
        Rectangle {
            id: avatar
            visible: !line.continued
            x: 10
            y: 8
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(line.speakerColor.r, line.speakerColor.g, line.speakerColor.b, 0.15)
            border.width: 1
            border.color: Qt.rgba(line.speakerColor.r, line.speakerColor.g, line.speakerColor.b, 0.3)
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: line.initial
                font: WarmFont.font(11.5, Font.Bold)
                color: line.speakerColor
                Accessible.ignored: true
            }
        }
        Column {
            id: body
            anchors.left: avatar.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: line.topGap
            spacing: 3
            Row {
                visible: !line.continued
                spacing: 6
                Text {
                    width: Math.min(implicitWidth, body.width - 80)
                    text: OutsideText.line(line.name)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: WarmFont.font(12.5, Font.Bold)
                    color: line.speakerColor
                    Accessible.ignored: true
                }
                Text { anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText; text: line.timestamp; font: WarmFont.font(11, Font.Medium); color: WarmPalette.inkFaint; Accessible.ignored: true }
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; visible: line.bookmarked; name: "star.fill"; size: 9; color: WarmPalette.accentBright }
            }
            TextEdit {
                width: parent.width
                text: line.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                font: WarmFont.font(13.5, Font.Medium)
                color: line.failed ? WarmPalette.inkFaint : WarmPalette.ink
                Accessible.ignored: true
            }
        }
    }
}
