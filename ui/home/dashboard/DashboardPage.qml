import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The Home page: the date and greeting with the ready pill, the week's hero card, the newest
// dictations and the learned terms, and the support footer. Everything it shows comes from
// `page`; it only binds and forwards clicks (the links select other tabs through the page).
Item {
    id: root

    required property HomeWindowViewModel host
    required property DashboardViewModel page

    Component.onCompleted: root.page.appear()

    // The dashboard's cards: the card surface (CardModifier without padding) behind content
    // that places itself.
    component CardSurface: Item {
        CardModifier {
            anchors.fill: parent
            padding: 0
        }
    }

    FocusFollower { flickable: scroll.contentItem }

    WarmScrollView {
        id: scroll
        anchors.fill: parent
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        contentHeight: column.implicitHeight + 26 + 24

        ColumnLayout {
            id: column
            x: 30
            y: 26
            width: scroll.availableWidth - 60
            spacing: 14

            // Header row.
            RowLayout {
                Layout.fillWidth: true
                // The greeting takes what the pill leaves, and a long name is cut at its end.
                ColumnLayout {
                    Layout.alignment: Qt.AlignBottom
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        objectName: "date"
                        textFormat: Text.PlainText
                        text: root.page.dateText
                        font: WarmFont.font(12, Font.Medium)
                        color: WarmPalette.inkSoft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        objectName: "greeting"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: OutsideText.line(root.page.greeting)
                        font: WarmFont.font(22, Font.Bold, -0.5)
                        color: WarmPalette.ink
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                Rectangle {
                    objectName: "readyPill"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: pill.implicitWidth + 16
                    implicitHeight: 30
                    radius: 8
                    color: WarmPalette.card
                    border.width: 1
                    border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Ready. Hold " + root.page.hotkeyLabel
                    RowLayout {
                        id: pill
                        anchors.verticalCenter: parent.verticalCenter
                        x: 11
                        spacing: 7
                        Rectangle { width: 6; height: 6; radius: 3; color: WarmPalette.green }
                        Text {
                            text: "Ready. Hold"
                            font: WarmFont.font(12, Font.DemiBold)
                            color: WarmPalette.inkSoft
                            Accessible.ignored: true
                        }
                        KeyChip { label: root.page.hotkeyLabel; Accessible.ignored: true }
                    }
                }
            }

            // Hero card: time saved and the tiles, a divider, the week chart.
            CardSurface {
                objectName: "heroCard"
                Layout.fillWidth: true
                Layout.preferredHeight: 196
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    ColumnLayout {
                        Layout.preferredWidth: 240
                        Layout.fillHeight: true
                        Layout.margins: 20
                        spacing: 0
                        Text {
                            text: "Time saved this week"
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkSoft
                            Accessible.ignored: true
                        }
                        // The caption and the figure are read as one: "Time saved this week: 1h 5m".
                        Text {
                            objectName: "timeSaved"
                            Layout.topMargin: 4
                            textFormat: Text.PlainText
                            text: root.page.timeSavedText
                            font: WarmFont.font(36, Font.Bold, -1.2)
                            color: WarmPalette.ink
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Time saved this week: " + text
                        }
                        Text {
                            objectName: "subtitle"
                            Layout.topMargin: 4
                            textFormat: Text.PlainText
                            text: root.page.subtitle
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkSoft
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
                        RowLayout {
                            spacing: 24
                            Repeater {
                                model: [{ label: "Today", value: root.page.todayText, name: "todayTile" },
                                        { label: "Streak", value: root.page.streakText, name: "streakTile" }]
                                delegate: ColumnLayout {
                                    required property var modelData
                                    objectName: modelData.name
                                    spacing: 2
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + ": " + modelData.value
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.label
                                        font: WarmFont.font(11.5, Font.Medium)
                                        color: WarmPalette.inkSoft
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "value"
                                        textFormat: Text.PlainText
                                        text: modelData.value
                                        font: WarmFont.font(15, Font.Bold)
                                        color: WarmPalette.ink
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                    Rectangle {
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        color: "#EFECE7"
                    }
                    WeekChart {
                        objectName: "weekChart"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 20
                        Layout.rightMargin: 20
                        Layout.topMargin: 18
                        Layout.bottomMargin: 18
                        bars: root.page.bars
                    }
                }
            }

            // Cards row: Recent (the rest of the width) and Learned (230).
            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                CardSurface {
                    objectName: "recentCard"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: recentColumn.implicitHeight + 22
                    ColumnLayout {
                        id: recentColumn
                        x: 8
                        y: 14
                        width: parent.width - 16
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            Layout.rightMargin: 10
                            Layout.bottomMargin: 6
                            Text {
                                Layout.alignment: Qt.AlignBaseline
                                text: "Recent"
                                font: WarmFont.font(13, Font.Bold)
                                color: WarmPalette.ink
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            Item { Layout.fillWidth: true }
                            WarmTextButton {
                                objectName: "viewAll"
                                Layout.alignment: Qt.AlignBaseline
                                title: "View all"
                                onClicked: root.page.viewAll()
                            }
                        }
                        Repeater {
                            model: root.page.recent
                            delegate: RecentRow {
                                required property int index
                                required property var model
                                objectName: "recentRow" + index
                                Layout.fillWidth: true
                                timeText: model.timeText
                                preview: model.preview
                                onActivated: root.page.openRecent(index)
                            }
                        }
                        Text {
                            objectName: "recentEmpty"
                            visible: root.page.recent.count === 0
                            Layout.leftMargin: 10
                            Layout.rightMargin: 10
                            Layout.topMargin: 12
                            Layout.bottomMargin: 12
                            textFormat: Text.PlainText
                            text: root.page.recentEmptyText
                            font: WarmFont.font(12.5, Font.Medium)
                            color: WarmPalette.inkSoft
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                        }
                    }
                }

                CardSurface {
                    objectName: "learnedCard"
                    Layout.preferredWidth: 230
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: Math.max(190, learnedColumn.implicitHeight + 32)
                    ColumnLayout {
                        id: learnedColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        height: parent.height - 32
                        spacing: 0
                        RowLayout {
                            spacing: 7
                            SymbolIcon {
                                name: "sparkle"
                                size: 12
                                color: WarmPalette.accentBright
                            }
                            Text {
                                text: "Learned for you"
                                font: WarmFont.font(13, Font.Bold)
                                color: WarmPalette.ink
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                        }
                        Text {
                            objectName: "learnedText"
                            Layout.fillWidth: true
                            Layout.topMargin: 5
                            textFormat: Text.PlainText
                            text: root.page.learnedText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: font.pixelSize * 1.2 + 2
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkSoft
                        }
                        ChipFlow {
                            id: learnedChips
                            objectName: "learnedChips"
                            visible: root.page.learned.length > 0
                            Layout.fillWidth: true
                            Layout.topMargin: 12
                            Layout.preferredHeight: implicitHeight
                            spacing: 6
                            Repeater {
                                model: root.page.learned
                                // A chip is never wider than the card: a long term is cut at
                                // its end, on one line.
                                delegate: Rectangle {
                                    required property string modelData
                                    implicitWidth: Math.min(chipText.implicitWidth + 18, learnedChips.width)
                                    implicitHeight: 24
                                    radius: 6
                                    color: "#F3F1ED"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: chipText.text
                                    Text {
                                        id: chipText
                                        anchors.centerIn: parent
                                        width: Math.min(implicitWidth, parent.width - 18)
                                        text: OutsideText.line(parent.modelData)
                                        textFormat: Text.PlainText
                                        font: WarmFont.font(12, Font.DemiBold)
                                        color: WarmPalette.ink
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }
                        WarmTextButton {
                            objectName: "openDictionary"
                            title: "Open dictionary"
                            font: WarmFont.font(12, Font.Bold)
                            color: WarmPalette.accentAlt
                            onClicked: root.page.openDictionary()
                        }
                    }
                }
            }

            // Footer: selectable, no link.
            TextEdit {
                objectName: "footer"
                Layout.topMargin: 2
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                text: "Need help? <b>" + root.page.supportEmail + "</b>"
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: "Need help? " + root.page.supportEmail
            }
        }
    }
}
