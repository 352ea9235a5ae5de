import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A switch row: title (13 semibold) over subtitle (11), a flexible space, and a switch tinted
// with HomeColors.accent. The switch shows `isOn`; flipping it (click, Space) emits
// toggled(on) and nothing else: the owner writes the field, which does what a change does.
//
//   SettingRow {
//       title: "Play sounds"; subtitle: "..."
//       isOn: page.vm.playSounds
//       onToggled: on => { page.vm.playSounds = on; page.presentToast("Sounds " + (on ? "on" : "off")) }
//   }
//
// For screen readers the switch is a toggle named by the row's title, with its checked state.
RowLayout {
    id: root

    property string title
    property string subtitle
    property bool isOn
    signal toggled(bool on)

    // The switch, for tests and focus order.
    readonly property alias control: toggle

    spacing: 6

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        Text {
            Layout.fillWidth: true
            text: root.title
            font: WarmFont.font(13, Font.DemiBold)
            color: HomeColors.textPrimary
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.subtitle
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }

    Switch {
        id: toggle
        objectName: "settingSwitch"
        Layout.alignment: Qt.AlignVCenter
        checked: root.isOn
        focusPolicy: Qt.StrongFocus
        padding: 0
        // The track is the whole control (no text): without this it would be 0 wide and the
        // track would stick out past the row's edge.
        implicitWidth: indicator.implicitWidth
        implicitHeight: indicator.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.description: root.subtitle
        Accessible.checkable: true
        Accessible.checked: checked
        // A click or Space flips the switch; the owner decides, and the binding comes back.
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => root.isOn)
            root.toggled(wanted)
        }

        indicator: Rectangle {
            implicitWidth: 32
            implicitHeight: 18
            radius: 9
            color: toggle.checked ? HomeColors.accent : "#D8D4CD"
            Behavior on color { ColorAnimation { duration: 120 } }

            Rectangle {
                width: 14
                height: 14
                radius: 7
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
            }
        }
        contentItem: Item {}

        FocusRing { target: toggle; radius: 12 }
        PointingHandCursor {}
    }
}
