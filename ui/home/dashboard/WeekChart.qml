import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design

// Words per day for the last seven days, oldest first; the last bar is today's. `bars` comes
// from DashboardViewModel.bars (height, fill, count, dayLabel, tooltip, today).
Item {
    id: root

    property var bars: []

    Accessible.role: Accessible.Chart
    Accessible.name: "Words per day for the last seven days"
    // What the bars show, a day at a time ("Thursday: 120 words, ...").
    Accessible.description: "Last 7 days: " + root.bars.map(bar => bar.tooltip).join(", ")

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Words per day"
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
            Item { Layout.fillWidth: true }
            Text {
                text: "Last 7 days"
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.ignored: true
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 10

            RowLayout {
                objectName: "barsRow"
                anchors.fill: parent
                spacing: 12

                Repeater {
                    model: root.bars
                    delegate: Item {
                        id: column
                        required property var modelData
                        required property int index
                        objectName: "bar" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true

                        ToolTip.visible: hover.hovered
                        ToolTip.text: modelData.tooltip
                        HoverHandler { id: hover }

                        ColumnLayout {
                            anchors.fill: parent
                            spacing: 4
                            Item { Layout.fillHeight: true }
                            Text {
                                objectName: "count"
                                visible: column.modelData.count !== ""
                                Layout.alignment: Qt.AlignHCenter
                                textFormat: Text.PlainText
                                text: column.modelData.count
                                font: WarmFont.font(11, Font.Bold)
                                color: WarmPalette.ink
                                Accessible.ignored: true
                            }
                            // Top corners rounded 4, bottom square: a rounded rectangle whose
                            // lower corners a plain one covers.
                            Item {
                                objectName: "bar"
                                Layout.alignment: Qt.AlignHCenter
                                Layout.preferredWidth: Math.min(26, column.width)
                                Layout.preferredHeight: column.modelData.height
                                readonly property color fill: column.modelData.fill === "today" ? WarmPalette.accentBright
                                                            : column.modelData.fill === "active" ? "#D8D4CD" : "#F0EEEA"
                                Rectangle {
                                    anchors.fill: parent
                                    radius: Math.min(4, height / 2)
                                    color: parent.fill
                                }
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: parent.height / 2
                                    color: parent.fill
                                }
                            }
                        }
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: "#ECE9E4"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 12
            Repeater {
                model: root.bars
                delegate: Text {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.dayLabel
                    font: WarmFont.font(11, modelData.today ? Font.Bold : Font.Medium)
                    color: modelData.today ? WarmPalette.ink : WarmPalette.inkFaint
                    Accessible.ignored: true
                }
            }
        }
    }
}
