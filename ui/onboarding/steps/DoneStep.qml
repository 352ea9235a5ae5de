import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 11: the logo springs in with a success badge and confetti, "You’re all set!", the
// hold-to-talk hint with the hotkey, up to three tips of the user's profession, and
// "Start dictating", which ends the onboarding.
Item {
    id: root

    required property OnboardingState host
    required property DoneStepViewModel page

    property bool appeared: false
    Timer {
        interval: 50
        running: true
        onTriggered: root.appeared = true
    }

    // Behind the content, at its top: the burst, 420 high. Made with the step; it starts when
    // shown, once `appeared`.
    ConfettiBurst {
        objectName: "confetti"
        x: 40
        width: parent.width - 80
        height: 420
        count: 44
        visible: root.appeared
    }

    // On a window lower than the step (a small screen) the window asks for no more than this:
    // the room around the tips closes up.
    implicitHeight: stepLayout.implicitHeight + 30

    ColumnLayout {
        id: stepLayout
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 30
        spacing: 0

        Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 72
            implicitHeight: 72
            WarmLogo {
                size: 72
                scale: root.appeared || ReduceMotion.enabled ? 1 : 0.6
                opacity: root.appeared || ReduceMotion.enabled ? 1 : 0
                Behavior on scale { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.snappy } }
                Behavior on opacity { enabled: !ReduceMotion.enabled; WarmSpringAnimation { spring: WarmAnimation.snappy } }
            }
            SuccessBadge {
                size: 24
                x: 36 + 28 - 12
                y: 36 + 24 - 12
                opacity: root.appeared ? 1 : 0
                Behavior on opacity { WarmSpringAnimation { spring: WarmAnimation.snappy } }
            }
        }
        Reveal {
            Layout.fillWidth: true
            delay: 0.18
            distance: 10
            WarmTitle {
                width: parent.width
                size: 30
                alignment: Text.AlignHCenter
                text: "You’re all set!"
            }
        }
        Reveal {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            delay: 0.24
            distance: 10
            Row {
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: "Hold " + root.page.hotkeyLabel + " anywhere and start talking."
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Hold"
                    font: WarmFont.font(14, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.ignored: true
                }
                KeyChip {
                    objectName: "hotkeyChip"
                    anchors.verticalCenter: parent.verticalCenter
                    label: root.page.hotkeyLabel
                    Accessible.ignored: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "anywhere and start talking."
                    font: WarmFont.font(14, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.ignored: true
                }
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.topMargin: 26
            spacing: 10
            Repeater {
                objectName: "tips"
                model: root.page.tips
                Reveal {
                    required property var modelData
                    required property int index
                    width: parent.width
                    height: implicitHeight
                    delay: 0.06 * (index + 5)
                    distance: 14
                    OnboardingCard {
                        width: parent.width
                        padding: 16
                        cornerRadius: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.title + ". " + modelData.desc
                        Row {
                            spacing: 12
                            Rectangle {
                                y: 7
                                width: 6
                                height: 6
                                radius: 3
                                color: WarmPalette.accentBright
                            }
                            Column {
                                width: parent.width - 18
                                spacing: 3
                                Text {
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: modelData.title
                                    font: WarmFont.font(14, Font.DemiBold)
                                    color: WarmPalette.ink
                                    wrapMode: Text.WordWrap
                                    Accessible.ignored: true
                                }
                                Text {
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: modelData.desc
                                    font: WarmFont.font(13, Font.DemiBold)
                                    color: WarmPalette.inkSoft
                                    wrapMode: Text.WordWrap
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
        Reveal {
            Layout.fillWidth: true
            delay: 0.48
            distance: 10
            WarmButton {
                objectName: "startDictating"
                width: parent.width
                title: "Start dictating"
                trailingImage: "arrow.right"
                style: WarmButton.Dark
                focus: true
                onClicked: root.page.finish()
            }
        }
    }
}
