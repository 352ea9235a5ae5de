import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The recording screen of the meetings tab: the recording pill, the line that says what is
// recorded, and the live transcript card.
MeetingLiveView {
    id: root

    required property MeetingTabViewModel host
    readonly property MeetingTabViewModel tab: host
    required property MeetingLiveViewModel page
    // The control that takes the keyboard when the screen comes (MeetingTab): what the user
    // wants next.
    readonly property string firstFocusName: "pillStop"

    model: page
    pill: Component { MeetingRecordingPill { tab: root.tab } }
    recordingLine: Component {
        Row {
            spacing: 6
            Text {
                visible: root.tab.bannerStatus.length > 0
                textFormat: Text.PlainText
                text: root.tab.bannerStatus
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                visible: root.tab.bannerStatus.length > 0
                text: "·"
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkFaint
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                text: root.tab.bannerReminder
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
