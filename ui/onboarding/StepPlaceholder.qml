import QtQuick
import Orvella.Design
import Orvella.Ui

// A step not built yet: its name on a card and "Continue" to the step after it (`next`; -1
// ends the run), so the flow can be walked through.
Item {
    id: root

    required property OnboardingState state
    property string title
    property int next: -1

    OnboardingCard {
        anchors.centerIn: parent
        width: parent.width - 80
        padding: 20
        cornerRadius: 12
        Column {
            spacing: 16
            WarmTitle {
                width: parent.width
                size: 24
                text: root.title
            }
            PillButton {
                objectName: "placeholderContinue"
                title: "Continue"
                onClicked: root.next >= 0 ? root.state.step = root.next : root.state.finish()
            }
        }
    }
}
