import QtQuick
import Orvella.Design

// The card of the review and the detail over transcript lines whose audio was kept
// untranscribed: how many, that the audio is kept (or that a new try failed), and "Transcribe
// again", which the page answers. Hidden while there are none.
MeetingCard {
    id: root

    property int count: 0
    property string title
    property string note
    property string action
    property bool busy: false
    signal transcribeAgain()

    visible: count > 0

    Item {
        width: parent.width
        height: Math.max(badge.height, texts.implicitHeight, retry.height)
        Rectangle {
            id: badge
            width: 36
            height: 36
            radius: 18
            anchors.verticalCenter: parent.verticalCenter
            color: WarmPalette.accentTint
            SymbolIcon { anchors.centerIn: parent; name: "waveform"; size: 15; font.weight: Font.DemiBold; color: WarmPalette.accentBright }
        }
        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: 14
            anchors.right: retry.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "keptAudioTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: root.title
                wrapMode: Text.Wrap
                font: WarmFont.font(14, Font.Bold)
                color: WarmPalette.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "keptAudioNote"
                width: parent.width
                textFormat: Text.PlainText
                text: root.note
                wrapMode: Text.Wrap
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                // Said as it changes: a new try that failed is news.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        DarkPillLabel {
            id: retry
            objectName: "transcribeAgain"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: root.action
            horizontalPadding: 14
            enabled: !root.busy
            opacity: enabled ? 1 : 0.6
            Accessible.description: root.title
            onClicked: root.transcribeAgain()
        }
    }
}
