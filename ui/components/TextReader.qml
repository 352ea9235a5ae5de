import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// The whole of a long text from outside, over the window that shows its head (LongText's
// "Show all"): its heading, Close (or Escape, or a click beside it), and the text as a list of
// its blocks, selectable and scrolled by the keys. Made when asked for and destroyed once
// closed. A dialog named by its heading: the element that opens with the focus is what a screen
// reader names first.
Dialog {
    id: root

    // The heading (a text from outside); a text without one is the "Whole text".
    property string heading
    property string text
    property font textFont: WarmFont.font(13, Font.Medium)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 760) : 600
    height: parent ? parent.height - 48 : 500
    modal: true
    focus: true
    padding: 0
    // The heading and Close are drawn in the content; the dialog's own title names it.
    header: null
    footer: null
    title: root.heading !== "" ? OutsideText.line(root.heading) : "Whole text"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: blocks.forceActiveFocus()
    onClosed: destroy()

    background: Rectangle {
        radius: 14
        color: WarmPalette.card
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.08)
    }

    contentItem: Item {
        Text {
            id: headingText
            objectName: "readerTitle"
            anchors.left: parent.left
            anchors.leftMargin: 22
            anchors.right: close.left
            anchors.rightMargin: 12
            y: 18
            textFormat: Text.PlainText
            text: OutsideText.line(root.heading)
            elide: Text.ElideRight
            font: WarmFont.font(15, Font.Bold)
            color: WarmPalette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        WarmTextButton {
            id: close
            objectName: "readerClose"
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.verticalCenter: headingText.verticalCenter
            title: "Close"
            font: WarmFont.font(12.5, Font.Bold)
            color: WarmPalette.accentAlt
            onClicked: root.close()
        }
        Rectangle {
            id: rule
            y: headingText.y + headingText.height + 14
            width: parent.width
            height: 1
            color: WarmPalette.line
        }
        BlockTextView {
            id: blocks
            objectName: "readerBlocks"
            anchors.top: rule.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            topMargin: 12
            bottomMargin: 16
            leftMargin: 22
            rightMargin: 22
            text: root.text
            font: root.textFont
        }
    }
}
