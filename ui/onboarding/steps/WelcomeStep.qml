import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 1: "Talk, and it types.", the subtitle with the hotkey, the demonstration card (an
// application, a listening waveform, then a sentence typed out), "Let’s go" and "or press
// <key>". The hotkey pressed in this window moves on like the button.
Item {
    id: root

    required property OnboardingState host
    required property WelcomeStepViewModel page

    // The demonstration runs only while it can be seen.
    Binding {
        target: root.page
        property: "onScreen"
        value: root.visible && root.Window.visibility !== Window.Minimized && root.Window.visibility !== Window.Hidden
    }

    // Keys the focused button does not take come up to here; the hotkey moves on, releases
    // are not looked at.
    Keys.onPressed: event => {
        if (root.page.keyPressed(event.key))
            event.accepted = true
    }

    // On a window lower than the step (a small screen, a panel) the window asks for no more
    // than this: the flexible spaces close up, and "or press" stays in sight under the button.
    implicitHeight: column.contentHeight + 8 + 24 + column.anchors.bottomMargin

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 30
        spacing: 0

        // Three flexible spaces share the free height alike: one above the logo (at least 8),
        // two between the card and "Let's go". Qt's layout would not share it evenly between
        // spacers of different minimums, so the top one is sized here from the laid-out items and
        // the two below fill.
        readonly property real contentHeight: logoReveal.height + titleReveal.height + 10
                                              + subtitleReveal.height + 30 + demoReveal.height
                                              + letsGoReveal.height + 14 + pressHintReveal.height
        Item {
            Layout.preferredHeight: Math.max(8, (column.height - column.contentHeight) / 3)
            Layout.minimumHeight: 8
        }
        Reveal {
            id: logoReveal
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 76
            Layout.preferredHeight: 76
            delay: 0.06
            distance: 10
            WarmLogo { size: 76 }
        }
        Reveal {
            id: titleReveal
            Layout.fillWidth: true
            delay: 0.12
            distance: 10
            WarmTitle { width: parent.width; size: 30; alignment: Text.AlignHCenter; text: "Talk, and it types." }
        }
        Reveal {
            id: subtitleReveal
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 390
            Layout.topMargin: 10
            delay: 0.18
            distance: 10
            WarmSubtitle { width: 390; alignment: Text.AlignHCenter; text: root.page.subtitle }
        }
        Reveal {
            id: demoReveal
            Layout.fillWidth: true
            Layout.topMargin: 30
            delay: 0.24
            distance: 16
            Item {
                width: parent.width
                implicitHeight: card.implicitHeight
                OnboardingCard {
                    id: card
                    objectName: "demoCard"
                    width: parent.width
                    padding: 20
                    cornerRadius: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.page.appName + ": " + (root.page.showText ? root.page.typedText : "listening")
                    Column {
                        spacing: 14
                        Row {
                            spacing: 10
                            Item {
                                width: 24
                                height: 24
                                anchors.verticalCenter: parent.verticalCenter
                                Image {
                                    anchors.fill: parent
                                    visible: root.page.appIcon !== ""
                                    source: root.page.appIcon
                                    sourceSize: Qt.size(48, 48)
                                    smooth: true
                                }
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    visible: root.page.appIcon === ""
                                    name: root.page.appSymbol
                                    boxSize: 24 * 0.7 * 4 / 3
                                    color: root.page.appSymbolColor
                                }
                            }
                            Text {
                                objectName: "demoApp"
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: root.page.appName
                                font: WarmFont.font(13, Font.DemiBold)
                                color: WarmPalette.ink
                                Accessible.ignored: true
                            }
                        }
                        Item {
                            width: parent.width
                            height: 28
                            WaveformBars {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !root.page.showText
                                color: WarmPalette.accentBright
                                count: 22
                                height: 24
                                active: root.page.listening
                            }
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.page.showText
                                spacing: 1
                                Text {
                                    objectName: "demoText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: root.page.typedText
                                    font: WarmFont.font(16, Font.Medium)
                                    color: WarmPalette.ink
                                    Accessible.ignored: true
                                }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 2.5
                                    height: 22
                                    radius: 1.5
                                    color: WarmPalette.accentBright
                                    opacity: root.page.caretVisible ? 1 : 0
                                }
                            }
                        }
                    }
                }
                // The status badge over the card's top-trailing corner.
                Rectangle {
                    x: card.width - width - 14
                    y: 14
                    width: badgeRow.implicitWidth + 16
                    height: badgeRow.implicitHeight + 8
                    radius: 6
                    color: root.page.showText ? WarmPalette.green : WarmPalette.accentBright
                    Accessible.ignored: true
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.page.showText ? "checkmark" : "mic.fill"
                            size: 10
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: root.page.showText ? "typed" : "listening"
                            font: WarmFont.font(11, Font.DemiBold)
                            color: "white"
                        }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        Item { Layout.fillHeight: true }
        Reveal {
            id: letsGoReveal
            Layout.fillWidth: true
            delay: 0.36
            distance: 10
            WarmButton {
                objectName: "letsGo"
                width: parent.width
                title: "Let’s go"
                trailingImage: "arrow.right"
                style: WarmButton.Dark
                focus: true
                onClicked: root.page.advance()
            }
        }
        Reveal {
            id: pressHintReveal
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            delay: 0.42
            distance: 10
            Row {
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: "or press " + root.page.hotkeyLabel
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "or press"
                    font: WarmFont.font(13, Font.Medium)
                    color: WarmPalette.inkSoft
                    Accessible.ignored: true
                }
                KeyChip {
                    anchors.verticalCenter: parent.verticalCenter
                    label: root.page.hotkeyLabel
                    Accessible.ignored: true
                }
            }
        }
    }
}
