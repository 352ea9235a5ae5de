import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Ui

// The main window: the tab bar and one page per tab. HomeWindowController shows it.
Window {
    id: root

    required property HomeViewModel model

    title: "Orvella"
    width: 720
    height: 480

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            currentIndex: root.model.currentTab
            onCurrentIndexChanged: root.model.currentTab = currentIndex

            Repeater {
                model: root.model.tabNames
                TabButton {
                    required property string modelData
                    text: modelData
                }
            }
        }

        StackLayout {
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.model.currentTab

            Repeater {
                model: root.model.tabNames
                Item {}
            }
        }
    }
}
