import QtQuick
import Orvella.Design
import Orvella.Ui

// The wrap-up review screen of the meetings tab.
MeetingReviewView {
    required property MeetingTabViewModel host
    readonly property MeetingTabViewModel tab: host
    required property MeetingReviewViewModel page

    model: page
}
