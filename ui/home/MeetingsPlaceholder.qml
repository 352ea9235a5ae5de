import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The Meetings tab until the meetings page is plugged in (HomePages.cpp): two buttons that
// start and stop meeting mode through the application delegate.
Item {
    id: root

    required property HomeWindowModel home
    required property QtObject page

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        anchors.topMargin: 26
        anchors.bottomMargin: 24
        spacing: 14

        Text {
            text: "Meetings"
            font: WarmFont.font(22, Font.Bold, -0.5)
            color: HomeColors.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowLayout {
            spacing: 10
            WarmButton {
                objectName: "startMeeting"
                title: "Start recording"
                style: WarmButton.Dark
                onClicked: root.home.startMeeting()
            }
            WarmButton {
                objectName: "stopMeeting"
                title: "Stop"
                style: WarmButton.Light
                onClicked: root.home.stopMeeting()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
