import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Ui

// The onboarding window: a welcome line and "Get started". OnboardingWindowController shows it.
Window {
    id: root

    required property OnboardingViewModel model

    title: "Orvella"
    width: 480
    height: 160

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Welcome to Orvella. Hold a key, speak, let go: your words appear wherever you’re typing."
        }

        Button {
            objectName: "getStarted"
            text: "Get started"
            highlighted: true
            focus: true
            onClicked: root.model.finish()
            Keys.onReturnPressed: root.model.finish()
            Keys.onEnterPressed: root.model.finish()
        }
    }
}
