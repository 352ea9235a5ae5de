import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 5 (the first step of the run that records the voice profile again): why the built-in
// microphone, and a switch for an external one. Continue stores the choice; Back stores nothing.
Item {
    id: root

    required property OnboardingState host
    required property MicModeStepViewModel page
    readonly property var t: page.texts
    readonly property color teal: Qt.rgba(0.18, 0.62, 0.58, 1)
    readonly property color navy: WarmPalette.ink

    // On a window too low for the whole step (a small screen) the drawing of the two
    // microphones gives way, so the headline and Continue fit together; the benefits below
    // say the same. The window asks for no more than the step without it.
    implicitHeight: stepLayout.heightWithout

    component Benefit: Rectangle {
        id: benefit
        property string symbol
        property color tint
        property string title
        property string detail
        width: parent.width
        implicitHeight: benefitRow.implicitHeight + 20
        radius: 10
        color: WarmPalette.card
        border.width: 1
        border.color: WarmPalette.line
        Accessible.role: Accessible.StaticText
        Accessible.name: title + ". " + detail
        Row {
            id: benefitRow
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 12
            Rectangle {
                width: 32
                height: 32
                radius: 8
                color: Qt.rgba(benefit.tint.r, benefit.tint.g, benefit.tint.b, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: benefit.symbol
                    size: 15
                    font.weight: Font.DemiBold
                    color: benefit.tint
                }
            }
            Column {
                width: parent.width - 44
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: benefit.title
                    font: WarmFont.font(13, Font.DemiBold)
                    color: WarmPalette.ink
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: benefit.detail
                    font: WarmFont.font(11, Font.Medium)
                    color: WarmPalette.inkSoft
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }
        }
    }

    component DeviceColumn: Column {
        id: device
        property string symbol
        property color tint
        property real tintOpacity: 0.12
        property string title
        property string caption
        property bool musicBadge: false
        spacing: 6
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            Rectangle {
                anchors.fill: parent
                radius: 32
                color: Qt.rgba(device.tint.r, device.tint.g, device.tint.b, device.tintOpacity)
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: device.symbol
                size: 28
                font.weight: Font.DemiBold
                color: device.tint
            }
            Rectangle {
                visible: device.musicBadge
                width: 18
                height: 18
                radius: 9
                x: 32 + 22 - 9
                y: 32 - 22 - 9
                color: Qt.rgba(0.3, 0.68, 0.38, 1)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "music.note"
                    size: 10
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: OutsideText.line(device.title)
            font: WarmFont.font(11, Font.DemiBold)
            color: WarmPalette.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: OutsideText.line(device.caption)
            font: WarmFont.font(10, Font.Medium)
            color: WarmPalette.inkSoft
        }
    }

    StepColumn {
        id: stepLayout
        anchors.fill: parent
        spacing: 0
        givesWay: illustration

        // Back: to the permissions step, or out of the voice-profile run; nothing stored.
        PressableStyle {
            objectName: "backButton"
            Layout.leftMargin: 20
            Layout.topMargin: 12
            pressScale: 1
            lift: false
            implicitWidth: backRow.implicitWidth
            implicitHeight: backRow.implicitHeight
            Accessible.name: root.t.back
            onClicked: root.page.back()
            Row {
                id: backRow
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.left"
                    size: 12
                    font.weight: Font.DemiBold
                    color: WarmPalette.inkSoft
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: root.t.back
                    font: WarmFont.font(13, Font.Medium)
                    color: WarmPalette.inkSoft
                }
            }
        }

        EditorialHeadline {
            Layout.topMargin: 12
            Layout.leftMargin: 36
            Layout.rightMargin: 36
            Layout.fillWidth: true
            lines: [root.t.micHeadline1, root.t.micHeadline2]
            size: 40
            italicLineIndices: [1]
            tracking: -1.4
        }

        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.t.micLead
            font: WarmFont.font(14, Font.Normal)
            color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.55)
            horizontalAlignment: Text.AlignHCenter
            lineHeightMode: Text.FixedHeight
            lineHeight: leadMetrics.height + 3
            FontMetrics { id: leadMetrics; font: WarmFont.font(14, Font.Normal) }
        }

        // The two microphones, side by side, with a "plus" between them.
        Item {
            id: illustration
            visible: root.height + 0.5 >= stepLayout.heightWithout + implicitHeight + 28 + 22
            Layout.topMargin: 28
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 22
            Layout.fillWidth: true
            implicitHeight: Math.max(builtIn.implicitHeight, external.implicitHeight)
            DeviceColumn {
                id: builtIn
                x: 0
                width: (parent.width - 28) / 2
                symbol: "laptopcomputer"
                tint: root.teal
                title: root.t.builtInMic
                caption: root.t.recordsYourVoice
            }
            Rectangle {
                x: (parent.width - 28) / 2
                y: 32 - 14
                width: 28
                height: 28
                radius: 14
                color: WarmPalette.card
                border.width: 1
                border.color: WarmPalette.line
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "plus"
                    size: 12
                    font.weight: Font.Black
                    color: WarmPalette.inkSoft
                }
            }
            DeviceColumn {
                id: external
                x: (parent.width + 28) / 2
                width: (parent.width - 28) / 2
                symbol: "airpodspro"
                tint: root.navy
                tintOpacity: 0.1
                title: root.t.airPods
                caption: root.t.keepPlayingMusic
                musicBadge: true
            }
        }

        Column {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 18
            Layout.fillWidth: true
            spacing: 10
            Benefit { symbol: "music.note"; tint: root.teal; title: root.t.benefitMusicTitle; detail: root.t.benefitMusicDetail }
            Benefit { symbol: "waveform.badge.mic"; tint: root.navy; title: root.t.benefitAccuracyTitle; detail: root.t.benefitAccuracyDetail }
            Benefit { symbol: "bolt.fill"; tint: WarmPalette.accentBright; title: root.t.benefitInstantTitle; detail: root.t.benefitInstantDetail }
        }

        // The choice.
        Rectangle {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            implicitHeight: choiceRow.implicitHeight + 24
            radius: 12
            color: WarmPalette.card
            border.width: 1
            border.color: WarmPalette.line
            RowLayout {
                id: choiceRow
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 12
                SymbolIcon {
                    Layout.preferredWidth: 28
                    name: "airpodspro"
                    size: 16
                    font.weight: Font.DemiBold
                    color: WarmPalette.inkSoft
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: root.t.useExternalMic
                        font: WarmFont.font(13, Font.DemiBold)
                        color: WarmPalette.ink
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: root.t.useExternalMicDetail
                        font: WarmFont.font(11, Font.Medium)
                        color: WarmPalette.inkSoft
                        wrapMode: Text.WordWrap
                    }
                }
                StepSwitch {
                    objectName: "externalMicSwitch"
                    scale: 0.85
                    checked: root.page.useExternalMic
                    accessibleName: root.t.useExternalMic
                    onToggled: root.page.useExternalMic = !root.page.useExternalMic
                }
            }
        }

        Item { Layout.fillHeight: true }

        // The step's own action has the focus as it arrives.
        PillButton {
            objectName: "continueButton"
            focus: true
            Layout.alignment: Qt.AlignHCenter
            title: root.t.continueTitle
            style: PillButton.Primary
            size: PillButton.Regular
            onClicked: root.page.saveAndContinue()
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 24
            textFormat: Text.PlainText
            text: root.t.changeAnytime
            font: WarmFont.font(11, Font.Medium)
            color: WarmPalette.inkFaint
        }
    }
}
