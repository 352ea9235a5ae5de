import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Who gets the notes e-mail: a header with the summary that opens the editor (the account, the
// Hide My Email note, the extra addresses with a remove button each, the add field and "Use
// these every time").
Column {
    id: root

    required property MeetingReviewViewModel model

    spacing: 10

    Item {
        id: header
        objectName: "recipientsHeader"
        width: root.width
        height: 22
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Email to " + root.model.recipientsSummary
        Accessible.onPressAction: root.model.toggleRecipients()
        Keys.onPressed: (event) => { if (headerRing.activates(event.key)) { root.model.toggleRecipients(); event.accepted = true } }
        FocusRing { id: headerRing; target: header }
        TapHandler { onTapped: root.model.toggleRecipients() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }

        RowLayout {
            anchors.fill: parent
            spacing: 8
            MeetingSectionLabel { title: "Email to"; icon: "envelope" }
            Text {
                objectName: "recipientsSummary"
                textFormat: Text.PlainText
                text: root.model.recipientsSummary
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
                rotation: root.model.recipientsOpen ? 180 : 0
            }
        }
    }

    Column {
        objectName: "recipientsEditor"
        visible: root.model.recipientsOpen
        width: root.width
        spacing: 8

        AccountRow {
            email: root.model.accountEmail
        }
        Text {
            visible: root.model.showHideMyEmailNote
            width: root.width
            text: "This is an Apple Hide My Email address. If emails don’t arrive, add a direct address below."
            wrapMode: Text.Wrap
            font: WarmFont.font(11.5, Font.Medium)
            color: WarmPalette.inkSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: root.model.recipients
            RecipientRow {
                required property string modelData
                width: root.width
                address: modelData
                onRemove: root.model.removeRecipient(modelData)
            }
        }
        RowLayout {
            width: root.width
            spacing: 8
            TextField {
                objectName: "addRecipientField"
                placeholderText: "Add an email"
                text: root.model.newRecipient
                onTextEdited: root.model.newRecipient = text
                onAccepted: root.model.addRecipient()
                font: WarmFont.font(12.5, Font.Medium)
                leftPadding: 10
                rightPadding: 10
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                Accessible.name: "Add an email"
                background: Rectangle { radius: 8; color: WarmPalette.canvas }
            }
            Text {
                id: add
                objectName: "addRecipient"
                text: "Add"
                enabled: root.model.canAddRecipient
                font: WarmFont.font(12, Font.Bold)
                color: enabled ? WarmPalette.accentAlt : WarmPalette.inkFaint
                activeFocusOnTab: enabled
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: root.model.addRecipient()
                Keys.onPressed: (event) => { if (addRing.activates(event.key)) { root.model.addRecipient(); event.accepted = true } }
                FocusRing { id: addRing; target: add }
                TapHandler { onTapped: root.model.addRecipient() }
                HoverHandler { cursorShape: add.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
        }
        Text {
            id: useEveryTime
            objectName: "useEveryTime"
            text: "Use these every time"
            font: WarmFont.font(11.5, Font.Bold)
            color: WarmPalette.accentAlt
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: root.model.saveRecipientsAsDefault()
            Keys.onPressed: (event) => { if (everyRing.activates(event.key)) { root.model.saveRecipientsAsDefault(); event.accepted = true } }
            FocusRing { id: everyRing; target: useEveryTime }
            TapHandler { onTapped: root.model.saveRecipientsAsDefault() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
