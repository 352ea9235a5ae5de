import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// A switch row: title (13 semibold) over subtitle (11), a flexible space, and a switch tinted
// with HomeColors.accent. The switch shows `isOn`; flipping it (click, Space) emits
// toggled(on) and nothing else: the card's model changes the setting, which does what a change
// does.
//
//   SettingRow {
//       title: "Play sounds"; subtitle: "..."
//       isOn: root.vm.playSounds
//       onToggled: on => root.page.setSetting("playSounds", on)
//   }
//
// For screen readers the switch is a toggle named by the row's title, with its checked and
// enabled states: a check box, since Qt's AT-SPI bridge has no toggle-button role and does not
// report a push button as checkable (the kit's AccessibleControl says whether it is enabled).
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
            Accessible.ignored: true
        }
    }

    AccessibleControl {
        id: toggle
        objectName: "settingSwitch"

        readonly property bool checked: root.isOn
        function activate() { root.toggled(!root.isOn) }

        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 32
        implicitHeight: 18
        activeFocusOnTab: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.title
        Accessible.description: root.subtitle
        Accessible.focusable: true
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.onPressAction: activate()
        Accessible.onToggleAction: activate()
        Keys.onPressed: event => {
            if (!event.isAutoRepeat && focusRing.activates(event.key)) {
                event.accepted = true
                activate()
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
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

        FocusRing { id: focusRing; target: toggle; radius: 12 }
        PointingHandCursor {}
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: toggle.activate()
        }
    }
}
