import QtQuick
import QtQuick.Layouts
import Orvella.Design

// Every view of the kit in its states. Hover and pressed states are forced through the views'
// state properties, so a still picture shows them.
Item {
    id: root

    property string page: "components"
    // objectNames of views drawn fully transparent, keeping their place (tests show with it
    // that a probe of the picture sees only its own view).
    property var hiddenViews: []

    function shown(name) { return hiddenViews.indexOf(name) < 0 }

    width: 1440
    height: 900

    // Every activation of a control, by pointer or keyboard, as "activated TITLE" on the log.
    function report(title) { console.info("activated " + title) }

    WarmBackdrop {}

    component Caption: Text {
        font: WarmFont.font(11, Font.DemiBold)
        color: WarmPalette.inkFaint
    }

    component Section: ColumnLayout {
        property string title
        spacing: 8
        Caption { text: parent.title.toUpperCase() }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: 24
        sourceComponent: root.page === "components" ? componentsPage : keyboardPage
    }

    Component {
        id: componentsPage

        RowLayout {
            spacing: 28

            // Column 1: buttons, links, back button.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 320
                Layout.maximumWidth: 320
                spacing: 18

                Section {
                    title: "WarmButton"
                    Layout.fillWidth: true
                    Repeater {
                        model: [
                            { style: WarmButton.Dark, name: "Dark" },
                            { style: WarmButton.Light, name: "Light" },
                            { style: WarmButton.Soft, name: "Soft" }
                        ]
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            WarmButton { objectName: "button" + modelData.name; Layout.fillWidth: true; title: modelData.name; style: modelData.style; trailingImage: "arrow.right"; onClicked: root.report(title) }
                            WarmButton { Layout.fillWidth: true; title: modelData.name + " hover"; style: modelData.style; hovering: true; systemImage: "mic.fill"; onClicked: root.report(title) }
                            WarmButton { Layout.fillWidth: true; title: modelData.name + " pressed"; style: modelData.style; pressed: true; hovering: true; onClicked: root.report(title) }
                        }
                    }
                    WarmButton { objectName: "buttonDisabled"; Layout.fillWidth: true; title: "Disabled"; style: WarmButton.Dark; enabled: false; hovering: true; opacity: root.shown(objectName) ? 1 : 0; onClicked: root.report(title) }
                }

                Section {
                    title: "WarmTextButton · WarmBackButton"
                    RowLayout {
                        spacing: 8
                        WarmTextButton { title: "Skip for now"; link: true; font: WarmFont.font(13, Font.DemiBold); color: WarmPalette.inkSoft; hoverColor: WarmPalette.ink; horizontalPadding: 10; verticalPadding: 6; ringRadius: 10; onClicked: root.report(title) }
                        WarmTextButton { title: "Hovered link"; hovering: true; link: true; font: WarmFont.font(13, Font.DemiBold); color: WarmPalette.inkSoft; hoverColor: WarmPalette.ink; horizontalPadding: 10; verticalPadding: 6; ringRadius: 10; onClicked: root.report(title) }
                        WarmBackButton { onClicked: root.report("Back") }
                        WarmBackButton { hovering: true; accessibleName: "Back to language"; onClicked: root.report("Back (hovered)") }
                    }
                }

                Section {
                    title: "KeyChip"
                    RowLayout {
                        spacing: 8
                        KeyChip { label: "control" }
                        KeyChip { label: "super" }
                        KeyChip { label: "alt" }
                        KeyChip { label: "fn" }
                        KeyChip { label: "shift" }
                        KeyChip { label: "" }
                    }
                }

                Section {
                    title: "Enabled state"
                    RowLayout {
                        spacing: 8
                        WarmButton {
                            title: "Switch the next one"; style: WarmButton.Light
                            onClicked: { switched.enabled = !switched.enabled; root.report(title) }
                        }
                        WarmButton { id: switched; title: "Switched"; style: WarmButton.Soft; onClicked: root.report(title) }
                    }
                }
            }

            // Column 2: titles, headline, word by word, logo, dots.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 380
                Layout.maximumWidth: 380
                spacing: 16

                Section {
                    title: "WarmLogo · AppIcon"
                    RowLayout {
                        spacing: 16
                        WarmLogo { size: 48 }
                        WarmLogo { size: 32 }
                        WarmLogo { size: 32; source: "qrc:/orvella/NoSuchLogo.svg" }
                        Image { source: "qrc:/orvella/AppIcon.svg"; sourceSize: Qt.size(48, 48) }
                    }
                }

                Section {
                    title: "WarmTitle · WarmSubtitle"
                    Layout.fillWidth: true
                    WarmTitle { Layout.fillWidth: true; size: 30; text: "Welcome to Orvella" }
                    WarmTitle { Layout.fillWidth: true; size: 22; text: "A longer title that wraps onto a second line" }
                    WarmSubtitle { Layout.fillWidth: true; text: "Hold the key, speak, and let go. Your words appear wherever your cursor is." }
                    WarmTitle { Layout.fillWidth: true; size: 22; text: "Centred title"; alignment: Text.AlignHCenter }
                }

                Section {
                    title: "EditorialHeadline"
                    Layout.fillWidth: true
                    EditorialHeadline {
                        Layout.fillWidth: true
                        lines: ["Speak.", "It types.", "A line far too long to fit the width"]
                        size: 40
                        tracking: -1
                    }
                }

                Section {
                    title: "WordByWordText"
                    Layout.fillWidth: true
                    WordByWordText { Layout.fillWidth: true; text: "Your words, one at a time."; interval: 0.2 }
                }

                Section {
                    title: "StepDots (current/total: -1/5, 0/5, 2/5, 5/5, 0/0)"
                    RowLayout {
                        spacing: 18
                        StepDots { current: -1; total: 5 }
                        StepDots { current: 0; total: 5 }
                        StepDots { current: 2; total: 5 }
                        StepDots { current: 5; total: 5 }
                        StepDots { current: 0; total: 0 }
                    }
                }
            }

            // Column 3: motion and feedback.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 340
                spacing: 16

                Section {
                    title: "WaveformBars (active, resting)"
                    RowLayout {
                        spacing: 20
                        WaveformBars { count: 9; active: true; height: 24; color: WarmPalette.accentBright }
                        WaveformBars { count: 9; active: false; height: 24; color: WarmPalette.ink }
                    }
                }

                Section {
                    title: "WarmProgressRing (-0.5, 0.3, 0.999, 1, 1.5)"
                    RowLayout {
                        objectName: "progressRings"
                        opacity: root.shown(objectName) ? 1 : 0
                        spacing: 12
                        Repeater {
                            model: [-0.5, 0.3, 0.999, 1.0, 1.5]
                            WarmProgressRing { progress: modelData; size: 40; lineWidth: 4 }
                        }
                    }
                }

                Section {
                    title: "DrawnCheckmark · SuccessBadge (10, 40, 64)"
                    RowLayout {
                        spacing: 16
                        DrawnCheckmark { width: 32; height: 32; color: WarmPalette.green; lineWidth: 3 }
                        SuccessBadge { size: 10 }
                        SuccessBadge { size: 40 }
                        SuccessBadge { size: 64 }
                    }
                }

                Section {
                    title: "Reveal (delay 0.3 s, 12 px)"
                    Reveal {
                        delay: 0.3
                        distance: 12
                        width: 260
                        height: 40
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: WarmPalette.card
                            border.color: WarmPalette.line
                            Text { anchors.centerIn: parent; text: "Revealed"; font: WarmFont.font(13, Font.DemiBold); color: WarmPalette.ink }
                        }
                    }
                }

                Section {
                    title: "ConfettiBurst (44; empty after 2 s)"
                    Rectangle {
                        width: 300
                        height: 120
                        radius: 10
                        color: WarmPalette.card
                        border.color: WarmPalette.line
                        ConfettiBurst { anchors.fill: parent; count: 44 }
                    }
                }

                Section {
                    title: "Palette"
                    Flow {
                        Layout.preferredWidth: 340
                        spacing: 4
                        Repeater {
                            model: ["canvas", "card", "fill", "line", "ink", "inkSoft", "inkFaint", "white",
                                    "blueTint", "violetTint", "greenTint", "lilacTint", "accent", "blue",
                                    "accentBright", "accentLight", "accentDeep", "accentAlt", "accentTint",
                                    "green", "greenDeep", "sand", "muted"]
                            Rectangle {
                                width: 24; height: 24; radius: 5
                                color: WarmPalette[modelData]
                                border.color: WarmPalette.line
                            }
                        }
                    }
                }

                Section {
                    title: "Symbols"
                    Flow {
                        Layout.preferredWidth: 340
                        spacing: 6
                        Repeater {
                            model: ["waveform", "mic.fill", "checkmark", "xmark", "chevron.left", "arrow.right",
                                    "sparkles", "globe", "calendar", "clock", "magnifyingglass", "doc.on.doc",
                                    "envelope.fill", "video.fill", "lock.fill", "star.fill", "trash", "plus"]
                            SymbolIcon { name: modelData; size: 18; color: WarmPalette.inkSoft }
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }
        }
    }

    Component {
        id: keyboardPage

        // Every phase (rows) for hotkeys of one keyboard corner (columns), at the width of an
        // onboarding screen, so the key labels read as they will there. Three corners fit the
        // window, so the "fn" corner joins the right-hand keys' page.
        ColumnLayout {
            readonly property var hotkeys: root.page === "keyboard-right" ? ["cmd_r", "option_r", "fn"]
                                                                         : ["shift_l", "cmd_l", "ctrl_l"]
            spacing: 10

            RowLayout {
                spacing: 16
                Repeater {
                    model: parent.parent.hotkeys
                    Caption { Layout.preferredWidth: 440; text: modelData }
                }
            }

            Repeater {
                model: [KeyboardCorner.Idle, KeyboardCorner.Listening, KeyboardCorner.Working, KeyboardCorner.Done]
                RowLayout {
                    id: phaseRow
                    readonly property int phase: modelData
                    spacing: 16
                    Repeater {
                        model: phaseRow.parent.hotkeys
                        KeyboardCorner {
                            objectName: "corner_" + modelData + "_" + phaseRow.phase
                            Layout.preferredWidth: 440
                            Layout.preferredHeight: implicitHeight
                            hotkey: modelData
                            phase: phaseRow.phase
                            gap: 6
                            topRoom: 64
                        }
                    }
                }
            }
        }
    }
}
