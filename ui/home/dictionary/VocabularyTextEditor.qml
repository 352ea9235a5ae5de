import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A multi-line editor 72 high on a rounded fill with a hairline border, as the vocabulary card
// and the snippet form use it. `editingFinished` fires when it loses the keyboard focus. Tab and
// Shift+Tab move the focus on, as in a one-line field: a tab character has no place in a
// vocabulary list or a snippet, and the keyboard must be able to leave the editor.
Rectangle {
    id: root

    property alias text: area.text
    property string accessibleName
    property color fill: HomeColors.bg
    property color borderColor: HomeColors.hairline
    signal edited(string text)
    signal editingFinished()

    function moveFocus(from, forward, event) {
        const next = from.nextItemInFocusChain(forward)
        if (next && next !== from)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        event.accepted = true
    }

    Layout.fillWidth: true
    implicitHeight: 72
    radius: 8
    color: root.fill
    border.color: root.borderColor
    border.width: 1

    // The text wraps at the editor's width.
    WarmScrollView {
        anchors.fill: parent
        anchors.margins: 8

        TextArea {
            id: area
            objectName: root.objectName + "Area"
            font: WarmFont.font(12, Font.Normal)
            color: HomeColors.textPrimary
            wrapMode: TextEdit.Wrap
            padding: 0
            background: null
            selectByMouse: true
            Accessible.name: root.accessibleName
            onTextChanged: root.edited(text)
            onActiveFocusChanged: if (!activeFocus) root.editingFinished()
            Keys.onTabPressed: event => root.moveFocus(area, true, event)
            Keys.onBacktabPressed: event => root.moveFocus(area, false, event)
        }
    }
}
