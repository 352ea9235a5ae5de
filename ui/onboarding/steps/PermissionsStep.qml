import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Step 4: the microphone and Accessibility, live, each with "Turn on", and Continue once both
// are granted. The poll runs while the step is on screen (PermissionsStepViewModel).
Item {
    id: root

    required property OnboardingState host
    required property PermissionsStepViewModel page
    readonly property var t: page.texts

    Component.onCompleted: page.requestAndPoll()
    // A "Turn on" that goes (its permission is on) hands the focus on to Continue once that is
    // enabled; otherwise the step area gives it to the first "Turn on" left.
    function focusAfterLoss() {
        if (!continueButton.enabled)
            return false
        continueButton.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    // The step area disables a step as it starts to leave.
    onEnabledChanged: if (!enabled) page.stopPolling()

    // On a window lower than the step (a small screen) the window asks for no more than this:
    // the room above the help line closes up, so the title and Continue fit together.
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
            Layout.topMargin: 22
            delay: 0.06
            distance: 10
            WarmTitle {
                width: parent.width
                size: 28
                text: root.t.permissionsTitle
            }
        }
        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 8
            delay: 0.12
            distance: 10
            WarmSubtitle {
                width: parent.width
                text: root.t.permissionsSubtitle
            }
        }

        Column {
            id: cardList
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 12
            // The cards bind to `cardList`: as the step goes, its list goes before the cards, and
            // the Repeater takes them out (parent null) while their bindings still run.
            Repeater {
                model: root.page.cards
                Reveal {
                    id: cardReveal
                    required property int index
                    required property string name
                    required property string desc
                    required property string icon
                    required property bool granted
                    required property string note
                    required property string accessibleName
                    width: cardList.width
                    delay: 0.06 * (index + 2) + 0.06
                    distance: 14
                    PermissionCard {
                        width: parent.width
                        objectName: "permissionCard" + cardReveal.index
                        name: cardReveal.name
                        desc: cardReveal.desc
                        icon: cardReveal.icon
                        granted: cardReveal.granted
                        note: cardReveal.note
                        accessibleName: cardReveal.accessibleName
                        onText: root.t.on
                        turnOnText: root.t.turnOn
                        onTurnOn: root.page.turnOn(cardReveal.index)
                    }
                }
            }
        }

        Reveal {
            Layout.fillWidth: true
            Layout.topMargin: 14
            delay: 0.3
            distance: 10
            Rectangle {
                width: parent.width
                implicitHeight: privacyRow.implicitHeight + 28
                radius: 12
                color: "#EEF5F0"
                Row {
                    id: privacyRow
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 12
                    Rectangle {
                        width: 32
                        height: 32
                        radius: 16
                        color: Qt.rgba(1, 1, 1, 0.7)
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "lock.fill"
                            size: 15
                            font.weight: Font.Bold
                            color: WarmPalette.greenDeep
                        }
                    }
                    Column {
                        width: parent.width - 44
                        spacing: 3
                        Text {
                            textFormat: Text.PlainText
                            text: root.t.privacyTitle
                            font: WarmFont.font(14, Font.DemiBold)
                            color: WarmPalette.ink
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: root.t.privacyText
                            font: WarmFont.font(12, Font.Medium)
                            color: WarmPalette.inkSoft
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: privacyMetrics.height + 2
                            FontMetrics { id: privacyMetrics; font: WarmFont.font(12, Font.Medium) }
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        // Selectable, not a link: the address can be copied.
        TextEdit {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            readOnly: true
            selectByMouse: true
            horizontalAlignment: TextEdit.AlignHCenter
            textFormat: TextEdit.RichText
            text: root.t.needHelp + "<span style=\"font-weight:800\">" + root.t.supportEmail + "</span>"
            font: WarmFont.font(13, Font.DemiBold)
            color: WarmPalette.inkSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: root.t.needHelp + root.t.supportEmail
        }

        WarmButton {
            id: continueButton
            objectName: "continueButton"
            Layout.fillWidth: true
            title: root.page.continueTitle
            trailingImage: root.page.continueSymbol
            style: WarmButton.Dark
            enabled: root.page.canContinue
            onClicked: root.page.continueToPractice()
        }
    }
}
