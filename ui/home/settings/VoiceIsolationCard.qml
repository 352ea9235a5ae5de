import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Voice isolation: the switch (on needs a voice profile; off always works), then the stored
// profile's summary with "Re-record", or the button that records one.
CardModifier {
    id: root

    required property SettingsTab host
    required property VoiceSettingsViewModel page
    readonly property HomeViewModel vm: host.vm

    // The first profile replaces "Set up voice profile" with its summary and "Re-record": the
    // focus the opener had goes to "Re-record", not to the sidebar. Pressed by a screen reader
    // (the focus elsewhere), the focus stays where it is.
    property bool openerHadFocus: false
    function openSetup() {
        root.openerHadFocus = setUpButton.activeFocus
        root.page.openVoiceProfileSetup()
    }

    SectionHeader { title: "Voice isolation" }

    SettingRow {
        objectName: "voiceIsolationRow"
        Layout.fillWidth: true
        title: "Filter background voices"
        subtitle: root.page.isolationSubtitle
        isOn: root.vm.voiceIsolation
        enabled: root.page.isolationSwitchEnabled(root.vm.voiceIsolation)
        opacity: root.page.profileExists ? 1.0 : 0.6
        onToggled: on => root.page.setVoiceIsolation(on)
    }

    Rectangle {
        objectName: "profileSummary"
        Layout.fillWidth: true
        visible: root.page.profileReadable
        implicitHeight: summaryRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(HomeColors.success.r, HomeColors.success.g, HomeColors.success.b, 0.08)

        RowLayout {
            id: summaryRow
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10
            SymbolIcon {
                name: "checkmark.circle.fill"
                size: 14
                color: HomeColors.success
            }
            Text {
                objectName: "profileLine"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.page.profileLine
                font: WarmFont.font(11, Font.Medium)
                color: HomeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            WarmTextButton {
                id: reRecord
                objectName: "reRecord"
                title: "Re-record"
                font: WarmFont.font(11, Font.DemiBold)
                color: HomeColors.accent
                horizontalPadding: 4
                verticalPadding: 3
                onClicked: root.page.openVoiceProfileSetup()
            }
        }
    }

    Rectangle {
        id: setUpButton
        objectName: "setUpVoiceProfile"
        Layout.fillWidth: true
        visible: !root.page.profileExists
        implicitHeight: setUpRow.implicitHeight + 20
        radius: 8
        color: HomeColors.accent
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: "Set up voice profile"
        Accessible.focusable: true
        Accessible.onPressAction: root.openSetup()

        Row {
            id: setUpRow
            anchors.centerIn: parent
            spacing: 10
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "mic.badge.plus"
                size: 14
                color: HomeColors.onAccent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Set up voice profile"
                font: WarmFont.font(12, Font.DemiBold)
                color: HomeColors.onAccent
                Accessible.ignored: true
            }
        }
        Keys.onPressed: event => {
            if (!event.isAutoRepeat && setUpRing.activates(event.key)) {
                event.accepted = true
                root.openSetup()
            }
        }
        FocusRing { id: setUpRing; target: setUpButton; radius: 10 }
        PointingHandCursor {}
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: root.openSetup()
        }
    }

    Connections {
        target: root.page
        function onProfileChanged() {
            if (root.openerHadFocus && root.page.profileReadable)
                reRecord.forceActiveFocus(Qt.OtherFocusReason)
            root.openerHadFocus = false
        }
    }

    Connections {
        target: root.vm
        function onVoiceIsolationChanged() { root.page.announceIsolation(root.vm.voiceIsolation) }
    }
}
