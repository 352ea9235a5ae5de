import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Who gets the notes e-mail, in the review's recipients card and in a saved meeting's e-mail
// panel: the account, the Hide My Email note, the extra addresses with a remove button each,
// the add field and "Use these every time". In the review (`collapsible`) a header with the
// summary opens and closes the editor; the detail's panel is the editor alone, with its Send
// button placed beside "Use these every time" (`actions`).
//
// The owner's view model holds the list and the rule (MeetingRecipients): the section shows
// what it is given and reports what the user does.
Column {
    id: root

    property bool collapsible: true
    property bool open: true
    property string summary
    property string accountEmail
    property bool showHideMyEmailNote: false
    property var recipients: []
    property string newRecipient
    property bool canAdd: false
    // Controls on the right of "Use these every time" (the detail's Send).
    property alias actions: actionSlot.data

    signal toggle()
    signal newRecipientEdited(string text)
    signal add()
    signal remove(string address)
    signal saveAsDefault()

    spacing: 10

    Item {
        id: header
        objectName: "recipientsHeader"
        visible: root.collapsible
        width: root.width
        height: 22
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: "Email to " + root.summary
        Accessible.onPressAction: root.toggle()
        Keys.onPressed: (event) => { if (headerRing.activates(event.key)) { root.toggle(); event.accepted = true } }
        FocusRing { id: headerRing; target: header }
        TapHandler { onTapped: root.toggle() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }

        RowLayout {
            anchors.fill: parent
            spacing: 8
            MeetingSectionLabel { title: "Email to"; icon: "envelope" }
            Text {
                objectName: "recipientsSummary"
                textFormat: Text.PlainText
                text: OutsideText.line(root.summary)
                font: WarmFont.font(12, Font.Medium)
                color: WarmPalette.inkSoft
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            SymbolIcon {
                name: "chevron.down"
                size: 10
                color: WarmPalette.inkSoft
                rotation: root.open ? 180 : 0
            }
        }
    }

    Column {
        objectName: "recipientsEditor"
        visible: !root.collapsible || root.open
        width: root.width
        spacing: 8

        AccountRow {
            email: root.accountEmail
        }
        Text {
            visible: root.showHideMyEmailNote
            width: root.width
            text: "This is an Apple Hide My Email address. If emails don’t arrive, add a direct address below."
            wrapMode: Text.Wrap
            font: WarmFont.font(11.5, Font.Medium)
            color: WarmPalette.inkSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: root.recipients
            RecipientRow {
                required property string modelData
                width: root.width
                address: modelData
                onRemove: root.remove(modelData)
            }
        }
        RowLayout {
            width: root.width
            spacing: 8
            TextField {
                objectName: "addRecipientField"
                placeholderText: "Add an email"
                text: root.newRecipient
                maximumLength: OutsideText.lineChars
                onTextEdited: root.newRecipientEdited(text)
                onAccepted: root.add()
                font: WarmFont.font(12.5, Font.Medium)
                leftPadding: 10
                rightPadding: 10
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                Accessible.name: "Add an email"
                background: Rectangle { radius: 8; color: WarmPalette.canvas }
            }
            WarmTextButton {
                objectName: "addRecipient"
                title: "Add"
                enabled: root.canAdd
                color: enabled ? WarmPalette.accentAlt : WarmPalette.inkFaint
                font: WarmFont.font(12, Font.Bold)
                horizontalPadding: 4
                verticalPadding: 3
                minimumHeight: 22
                onClicked: root.add()
            }
        }
        Item {
            width: root.width
            height: Math.max(useEveryTime.implicitHeight, actionSlot.childrenRect.height)
            WarmTextButton {
                id: useEveryTime
                objectName: "useEveryTime"
                anchors.left: parent.left
                anchors.leftMargin: -4 // the text, not the button's padding, lines up with the rows
                anchors.verticalCenter: parent.verticalCenter
                title: "Use these every time"
                font: WarmFont.font(11.5, Font.Bold)
                color: WarmPalette.accentAlt
                horizontalPadding: 4
                verticalPadding: 3
                minimumHeight: 22
                onClicked: root.saveAsDefault()
            }
            Item {
                id: actionSlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
    }
}
