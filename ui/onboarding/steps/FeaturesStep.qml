import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 8: six features in a two-column grid of cards under "Everything you need", then
// "Continue" to the contact e-mail step. Title, subtitle, cards and button are revealed one
// after another (0.06 s apart).
Item {
    id: root

    required property OnboardingState host
    required property QtObject page   // none: the step has no logic of its own

    readonly property var features: [
        {icon: "wand.and.stars", name: "Smart Rewrite", desc: "Fixes punctuation and matches the app you’re in"},
        {icon: "globe", name: "Any language", desc: "Speak any language, or mix them"},
        {icon: "person.wave.2.fill", name: "Voice isolation", desc: "Tunes out other voices around you"},
        {icon: "clock.arrow.circlepath", name: "History & recall", desc: "Find anything you dictated before"},
        {icon: "repeat", name: "Continuous mode", desc: "Tap once to talk for as long as you like"},
        {icon: "sparkles", name: "AI commands", desc: "Hold the key, press space, and ask for an edit"}
    ]

    // On a window lower than the step (a small screen), the window asks for no more than
    // this: the room above the button closes up, so the title and the button fit together.
    implicitHeight: stepLayout.implicitHeight + 30

    ColumnLayout {
        id: stepLayout
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 30
        spacing: 0

        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 40
            delay: 0.06
            distance: 10
            WarmTitle { width: parent.width; size: 28; text: "Everything you need" }
        }
        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 8
            delay: 0.12
            distance: 10
            WarmSubtitle { width: parent.width; text: "Here’s what’s working behind the scenes." }
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 24
            columns: 2
            columnSpacing: 12
            rowSpacing: 12

            Repeater {
                model: root.features
                Reveal {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10   // equal columns, whatever the texts
                    Layout.minimumHeight: 96
                    Layout.preferredHeight: Math.max(96, implicitHeight)
                    delay: (index + 2) * 0.06 + 0.06
                    distance: 14
                    OnboardingCard {
                        width: parent.width
                        height: parent.height
                        padding: 16
                        cornerRadius: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.name + ". " + modelData.desc
                        Column {
                            spacing: 10
                            Rectangle {
                                width: 32
                                height: 32
                                radius: 9
                                color: WarmPalette.fill
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: modelData.icon
                                    size: 14
                                    color: WarmPalette.accentBright
                                }
                            }
                            Column {
                                width: parent.width
                                spacing: 3
                                Text {
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: modelData.name
                                    font: WarmFont.font(14, Font.DemiBold)
                                    color: WarmPalette.ink
                                    elide: Text.ElideRight
                                    Accessible.ignored: true
                                }
                                Text {
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: modelData.desc
                                    font: WarmFont.font(13, Font.DemiBold)
                                    color: WarmPalette.inkSoft
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }
        Reveal {
            Layout.fillWidth: true
            delay: 0.54
            distance: 10
            WarmButton {
                objectName: "featuresContinue"
                width: parent.width
                title: "Continue"
                trailingImage: "arrow.right"
                style: WarmButton.Dark
                focus: true
                onClicked: root.host.step = 10
            }
        }
    }
}
