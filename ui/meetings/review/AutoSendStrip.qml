import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The bottom of the review: the e-mail countdown with "Don’t send", or "Notes emailed" once the
// automatic e-mail went out, or nothing.
Item {
    id: root

    required property MeetingReviewViewModel model

    implicitHeight: root.model.bottomSlot === MeetingReviewViewModel.Countdown ? 42 + 16
                  : root.model.bottomSlot === MeetingReviewViewModel.Emailed ? emailed.implicitHeight + 16 : 0
    visible: implicitHeight > 0

    Rectangle {
        objectName: "autoSendStrip"
        visible: root.model.bottomSlot === MeetingReviewViewModel.Countdown
        x: 30
        width: root.width - 60
        height: 42
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.92)
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            SymbolIcon { name: "paperplane"; size: 11; color: WarmPalette.accentBright }
            Text {
                objectName: "countdownText"
                textFormat: Text.PlainText
                text: root.model.countdownText
                font: WarmFont.font(12, Font.DemiBold)
                color: WarmPalette.ink
                Accessible.role: Accessible.StatusBar
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            Text {
                id: dontSend
                objectName: "dontSend"
                text: "Don’t send"
                font: WarmFont.font(12, Font.Bold)
                color: WarmPalette.accentAlt
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: root.model.cancelAutoSend()
                Keys.onPressed: (event) => { if (ring.activates(event.key)) { root.model.cancelAutoSend(); event.accepted = true } }
                FocusRing { id: ring; target: dontSend }
                TapHandler { onTapped: root.model.cancelAutoSend() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    Row {
        id: emailed
        objectName: "notesEmailed"
        visible: root.model.bottomSlot === MeetingReviewViewModel.Emailed
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        SuccessBadge { size: 16; shown: emailed.visible; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: "Notes emailed"
            font: WarmFont.font(12, Font.DemiBold)
            color: WarmPalette.greenDeep
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StatusBar
            Accessible.name: text
        }
    }
}
