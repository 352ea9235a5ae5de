import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One permission of the permissions step: icon tile, name and explanation, and either the green
// badge with "On" or the "Turn on" button; a note below explains a "Turn on" that cannot help.
OnboardingCard {
    id: card

    property string name
    property string desc
    property string icon
    property bool granted: false
    property string note
    property string accessibleName
    property string onText: "On"
    property string turnOnText: "Turn on"
    signal turnOn()

    padding: 16
    cornerRadius: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: accessibleName
    // What the permission is for, read with the card's name.
    Accessible.description: desc

    Column {
        spacing: 10
        RowLayout {
            width: parent.width
            spacing: 14

            Rectangle {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 9
                color: WarmPalette.fill
                SymbolIcon {
                    anchors.centerIn: parent
                    name: card.icon
                    size: 15
                    font.weight: Font.DemiBold
                    color: WarmPalette.accentBright
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    text: card.name
                    font: WarmFont.font(14, Font.DemiBold)
                    color: WarmPalette.ink
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.desc
                    font: WarmFont.font(13, Font.DemiBold)
                    color: WarmPalette.inkSoft
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: descMetrics.height + 2
                    FontMetrics { id: descMetrics; font: WarmFont.font(13, Font.DemiBold) }
                }
            }
            Item {
                Layout.minimumWidth: 8
                Layout.preferredWidth: 8
            }
            Item {
                id: trailing
                Layout.preferredWidth: Math.max(onRow.implicitWidth, turnOnButton.implicitWidth)
                Layout.preferredHeight: 28

                Row {
                    id: onRow
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    visible: opacity > 0
                    opacity: card.granted ? 1 : 0
                    scale: card.granted ? 1 : 0.6
                    Behavior on opacity { WarmSpringAnimation { spring: WarmAnimation.snappy } }
                    Behavior on scale { WarmSpringAnimation { spring: WarmAnimation.snappy } }
                    SuccessBadge {
                        Accessible.ignored: true // the card's name says "on"
                        size: 20
                        shown: card.granted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: card.onText
                        font: WarmFont.font(13, Font.DemiBold)
                        color: WarmPalette.greenDeep
                    }
                }

                PressableStyle {
                    id: turnOnButton
                    objectName: "turnOn"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    pressScale: 0.97
                    lift: true
                    visible: opacity > 0
                    enabled: !card.granted
                    opacity: card.granted ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                    implicitWidth: turnOnLabel.implicitWidth + 24
                    implicitHeight: 28
                    width: implicitWidth
                    height: implicitHeight
                    Accessible.name: card.turnOnText + " " + card.name
                    Accessible.ignored: card.granted
                    onClicked: card.turnOn()
                    Rectangle {
                        width: turnOnButton.width
                        height: 28
                        radius: 7
                        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, turnOnButton.hovering ? 0.85 : 1)
                        Text {
                            id: turnOnLabel
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: card.turnOnText
                            font: WarmFont.font(13, Font.DemiBold)
                            color: WarmPalette.white
                        }
                    }
                }
            }
        }
        Text {
            objectName: "cardNote"
            width: parent.width
            visible: card.note !== ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            textFormat: Text.PlainText
            text: card.note
            font: WarmFont.font(12, Font.Medium)
            color: WarmPalette.accentAlt
            wrapMode: Text.WordWrap
        }
    }
}
