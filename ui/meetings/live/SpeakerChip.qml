import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// One speaker chip of the live transcript's header: the avatar and the name; a click (or Enter
// with the keyboard) opens the name field, Return in the field stores it. Leaving the field in
// any other way keeps it open and unsaved.
RowLayout {
    id: root

    required property MeetingLiveViewModel live
    required property int speakerId
    required property string name
    required property string initial
    required property color tint

    readonly property bool editing: live.editingSpeakerId === speakerId

    spacing: 6

    SpeakerAvatar {
        size: 22
        initial: root.initial
        tint: root.tint
    }

    Text {
        id: label
        objectName: "speakerChip"
        visible: !root.editing
        text: OutsideText.line(root.name)
        textFormat: Text.PlainText
        // A name is cut at the chip's end, which keeps the header's other chips and Copy in place.
        Layout.maximumWidth: 160
        elide: Text.ElideRight
        font: WarmFont.font(11, Font.Medium)
        color: WarmPalette.ink
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Rename " + label.text
        Accessible.onPressAction: root.begin()
        Keys.onReturnPressed: root.begin()
        Keys.onEnterPressed: root.begin()
        FocusRing { target: label }
        TapHandler { onTapped: root.begin() }
        HoverHandler { id: labelHover; cursorShape: Qt.PointingHandCursor }
        // A name cut at the chip's end shows whole while the pointer rests on it or it has the
        // focus.
        ToolTip.visible: truncated && (labelHover.hovered || activeFocus)
        ToolTip.text: text
        ToolTip.delay: 500
    }

    TextField {
        id: field
        objectName: "speakerNameField"
        visible: root.editing
        placeholderText: "Name"
        text: root.live.editingSpeakerName
        maximumLength: OutsideText.lineChars
        onTextEdited: root.live.editingSpeakerName = text
        onAccepted: root.live.commitSpeakerRename(root.speakerId)
        font: WarmFont.font(11, Font.Medium)
        implicitWidth: 70
        leftPadding: 4
        rightPadding: 4
        topPadding: 2
        bottomPadding: 2
        Accessible.name: "Name of " + label.text
        background: Rectangle {
            radius: 4
            color: WarmPalette.card
            border.width: 1
            border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.3)
        }
    }

    function begin() {
        live.beginSpeakerRename(speakerId)
        field.forceActiveFocus()
    }
}
