import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A multi-line editor 72 high on a rounded fill with a hairline border, as the vocabulary card
// and the snippet form use it. `editingFinished` fires when it loses the keyboard focus.
Rectangle {
    id: root

    property alias text: area.text
    property string accessibleName
    property color fill: HomeColors.bg
    property color borderColor: HomeColors.hairline
    signal edited(string text)
    signal editingFinished()

    Layout.fillWidth: true
    implicitHeight: 72
    radius: 8
    color: root.fill
    border.color: root.borderColor
    border.width: 1

    ScrollView {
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
        }
    }
}
