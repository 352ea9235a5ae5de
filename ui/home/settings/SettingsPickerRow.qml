import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A picker row: title (13 semibold) over subtitle (11), a flexible space and a drop-down of a
// fixed width. `activated(index)` comes only from the user; the owner writes the setting and the
// binding of `currentIndex` brings the picker back to what is stored. For screen readers the
// drop-down is a combo box named by the row, its value the chosen entry.
RowLayout {
    id: root

    property string title
    property string subtitle
    property alias model: combo.model
    property int currentIndex: -1
    property real pickerWidth: 150
    property bool pickerEnabled: true
    signal activated(int index)

    readonly property alias control: combo

    spacing: 6

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.title
            font: WarmFont.font(13, Font.DemiBold)
            color: HomeColors.textPrimary
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.subtitle
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            wrapMode: Text.WordWrap
            // The picker says its entry; this line is read after its name.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text === ""
        }
    }

    WarmPicker {
        id: combo
        objectName: "settingPicker"
        Layout.preferredWidth: root.pickerWidth
        Layout.alignment: Qt.AlignVCenter
        enabled: root.pickerEnabled
        currentIndex: root.currentIndex
        accessibleName: root.title
        onActivated: index => {
            currentIndex = Qt.binding(() => root.currentIndex)
            root.activated(index)
        }
    }
}
