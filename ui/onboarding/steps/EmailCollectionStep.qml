import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// Step 10: an optional contact address. "Continue" (or Return in the field) checks and stores
// it; "Skip" goes on without. The step leaves at once when an address is known already.
Item {
    id: root

    required property OnboardingState host
    required property EmailCollectionStepViewModel page

    Component.onCompleted: root.page.appear()

    // On a window lower than the step the window asks for no more than this: the column stays
    // centred in what there is.
    implicitHeight: content.height + 48

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 0

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "envelope.fill"
            size: 36
            color: WarmPalette.ink
        }
        Item { width: 1; height: 16 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Stay in the loop"
            font: WarmFont.font(24, Font.Bold)
            color: WarmPalette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Get tips, updates, and your usage summary.\nWe'll never spam you."
            font: WarmFont.font(13, Font.Medium)
            color: WarmPalette.inkSoft
            lineHeightMode: Text.FixedHeight
            lineHeight: metrics.height + 4
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics { id: metrics; font: WarmFont.font(13, Font.Medium) }
        }
        Item { width: 1; height: 28 }
        TextField {
            id: field
            objectName: "emailField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            padding: 12
            focus: true
            placeholderText: "you@example.com"
            placeholderTextColor: WarmPalette.inkFaint
            color: WarmPalette.ink
            font: WarmFont.font(15, Font.Medium)
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.page.email
            onTextEdited: root.page.email = text
            onAccepted: root.page.submit()
            Accessible.name: "Email"
            background: Rectangle {
                radius: 10
                color: WarmPalette.card
                border.width: 1
                border.color: field.activeFocus ? WarmPalette.accentBright : WarmPalette.line
            }
        }
        Text {
            objectName: "emailError"
            anchors.horizontalCenter: parent.horizontalCenter
            // Off the accessibility bus while it says nothing, and on it before it shows, so
            // that screen readers hear the alert appear.
            Accessible.ignored: root.page.errorMessage === ""
            visible: !Accessible.ignored
            topPadding: 8
            textFormat: Text.PlainText
            text: root.page.errorMessage
            font: WarmFont.font(12, Font.Medium)
            color: Qt.rgba(0.85, 0.19, 0.15, 0.8)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { width: 1; height: 20 }
        PillButton {
            objectName: "emailContinue"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Continue"
            style: PillButton.Primary
            onClicked: root.page.submit()
        }
        Item { width: 1; height: 12 }
        WarmTextButton {
            objectName: "emailSkip"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Skip"
            link: true
            font: WarmFont.font(13, Font.DemiBold)
            color: WarmPalette.inkSoft
            hoverColor: WarmPalette.ink
            horizontalPadding: 10
            verticalPadding: 6
            ringRadius: 10
            onClicked: root.page.skip()
        }
    }
}
