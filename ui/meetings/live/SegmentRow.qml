import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One transcript line of a meeting: avatar, speaker name, time, the bookmark star and the
// text, on the accent tint while bookmarked. Used by the live list and the review.
Rectangle {
    id: root

    required property string segmentId
    required property int segmentIndex
    required property string timeText
    required property string text
    required property string speakerName
    required property string speakerInitial
    required property color speakerTint
    required property bool bookmarked
    required property bool failed
    // False takes the row off the accessibility bus: a list's row waiting for reuse keeps its
    // last line where it was drawn, and a screen reader must not hear it (hidden items stay on
    // the bus, only ignored ones leave it).
    property bool heard: true
    // False takes the row's controls out of the Tab order: a list's row other than its Tab stop
    // (ListRows), reached with the arrows.
    property bool tabStop: true

    signal bookmarkToggled(int segmentIndex)

    implicitHeight: row.implicitHeight + 16
    radius: 10
    color: bookmarked ? Qt.rgba(WarmPalette.accentTint.r, WarmPalette.accentTint.g, WarmPalette.accentTint.b, 0.6)
                      : "transparent"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        SpeakerAvatar {
            size: 26
            initial: root.speakerInitial
            tint: root.speakerTint
            Layout.alignment: Qt.AlignTop
        }

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            RowLayout {
                spacing: 6
                Layout.fillWidth: true

                Text {
                    text: OutsideText.line(root.speakerName)
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                    font: WarmFont.font(12.5, Font.Bold)
                    color: root.speakerTint
                    textFormat: Text.PlainText
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.timeText
                    font: WarmFont.font(11, Font.Medium)
                    color: WarmPalette.inkFaint
                }
                Item { Layout.fillWidth: true }

                Item {
                    id: star
                    objectName: "bookmark"
                    implicitWidth: 18
                    implicitHeight: 18
                    activeFocusOnTab: root.tabStop || activeFocus
                    Accessible.role: Accessible.CheckBox
                    Accessible.ignored: !root.heard
                    Accessible.name: root.bookmarked ? "Remove bookmark" : "Bookmark this moment"
                    Accessible.checkable: true
                    Accessible.checked: root.bookmarked
                    Accessible.onPressAction: root.bookmarkToggled(root.segmentIndex)
                    Accessible.onToggleAction: root.bookmarkToggled(root.segmentIndex)
                    Keys.onSpacePressed: root.bookmarkToggled(root.segmentIndex)
                    Keys.onReturnPressed: root.bookmarkToggled(root.segmentIndex)

                    SymbolIcon {
                        anchors.centerIn: parent
                        name: root.bookmarked ? "star.fill" : "star"
                        size: 10
                        color: root.bookmarked ? WarmPalette.accentBright : WarmPalette.inkFaint
                    }
                    FocusRing { target: star }
                    TapHandler { onTapped: root.bookmarkToggled(root.segmentIndex) }
                    HoverHandler { id: starHover; cursorShape: Qt.PointingHandCursor }
                    ToolTip.visible: starHover.hovered
                    ToolTip.text: Accessible.name
                    ToolTip.delay: 500
                }
            }

            LongText {
                id: body
                text: root.text
                title: OutsideText.line(root.speakerName) + ", " + root.timeText
                font: WarmFont.font(13.5, Font.Medium)
                color: root.failed ? WarmPalette.inkFaint : WarmPalette.ink
                Layout.fillWidth: true
                accessibleName: OutsideText.line(root.speakerName) + ", " + root.timeText + ": " + shown
                heard: root.heard
                tabStop: root.tabStop
            }
        }
    }
}
