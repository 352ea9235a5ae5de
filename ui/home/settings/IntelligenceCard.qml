import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Intelligence: the rewrite and its style, first-word capitals, the transcription algorithm,
// the rewrite model (a developer setting), the app name in the pill, and offline mode with its
// set-up progress.
CardModifier {
    id: root

    required property SettingsTab host
    required property WritingSettingsViewModel page
    readonly property HomeViewModel vm: host.vm

    SectionHeader { title: "Intelligence" }

    SettingRow {
        objectName: "smartRewriteRow"
        Layout.fillWidth: true
        title: "Smart Rewrite"
        subtitle: "Polish text based on app context and tone"
        isOn: root.vm.smartRewrite
        onToggled: on => root.page.setSetting("smartRewrite", on)
    }
    SettingRow {
        objectName: "autoCapitalizeRow"
        Layout.fillWidth: true
        title: "Capitalize first word"
        subtitle: "Force-cap the first word of each dictation. Proper nouns and new sentences are always capitalized regardless."
        isOn: root.vm.autoCapitalize
        onToggled: on => root.page.setSetting("autoCapitalize", on)
    }
    SettingsPickerRow {
        objectName: "rewriteStyleRow"
        Layout.fillWidth: true
        visible: root.vm.smartRewrite
        title: "Rewrite style"
        subtitle: "Full polishes tone & grammar; Minimal only fixes misheard words"
        pickerWidth: 150
        readonly property var picker: root.page.picker("smartRewriteStyle", root.vm.smartRewriteStyle)
        model: picker.labels
        currentIndex: picker.index
        onActivated: index => root.page.choose("smartRewriteStyle", root.vm.smartRewriteStyle, index)
    }
    SettingsDivider {}
    SettingsPickerRow {
        objectName: "engineRow"
        Layout.fillWidth: true
        title: "Algo"
        subtitle: "Which transcription algorithm to use"
        pickerWidth: 180
        readonly property var picker: root.page.picker("sttEngine", root.vm.sttEngine)
        model: picker.labels
        currentIndex: picker.index
        onActivated: index => root.page.choose("sttEngine", root.vm.sttEngine, index)
    }
    SettingsDivider { visible: root.page.rewriteModelRowVisible }
    SettingsPickerRow {
        objectName: "rewriteModelRow"
        Layout.fillWidth: true
        visible: root.page.rewriteModelRowVisible
        title: "Rewrite model"
        subtitle: "AI model for Smart Rewrite"
        pickerWidth: 150
        readonly property var picker: root.page.picker("smartRewriteModel", root.vm.smartRewriteModel)
        model: picker.labels
        currentIndex: picker.index
        onActivated: index => root.page.choose("smartRewriteModel", root.vm.smartRewriteModel, index)
    }
    SettingsDivider {}
    SettingRow {
        objectName: "showAppInPillRow"
        Layout.fillWidth: true
        title: "Show app in pill"
        subtitle: "Display active app name in overlay"
        isOn: root.vm.showAppInPill
        onToggled: on => root.page.setSetting("showAppInPill", on)
    }
    SettingsDivider {}

    // The offline row: a switch, or a spinner while the set-up runs.
    Item {
        objectName: "offlineRow"
        Layout.fillWidth: true
        implicitHeight: Math.max(offlineSwitch.implicitHeight, settingUpRow.implicitHeight)
        opacity: root.page.offlineSupported ? 1.0 : 0.6

        SettingRow {
            id: offlineSwitch
            objectName: "offlineSwitchRow"
            width: parent.width
            visible: !root.vm.isSettingUpOffline
            enabled: root.page.offlineSupported
            title: "Offline mode"
            subtitle: root.page.offlineSubtitle(root.vm.isSettingUpOffline, root.vm.offlineMode)
            isOn: root.vm.offlineMode
            onToggled: on => root.page.setOfflineMode(on)
        }
        RowLayout {
            id: settingUpRow
            width: parent.width
            visible: root.vm.isSettingUpOffline
            spacing: 6
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "Offline mode"
                    font: WarmFont.font(13, Font.DemiBold)
                    color: HomeColors.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.page.offlineSubtitle(root.vm.isSettingUpOffline, root.vm.offlineMode)
                    font: WarmFont.font(11, Font.Normal)
                    color: HomeColors.textSecondary
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }
            WarmSpinner {
                objectName: "offlineSpinner"
                running: root.vm.isSettingUpOffline
                scale: 0.7
                implicitWidth: 32
                implicitHeight: 32
                Accessible.name: "Setting up offline mode"
            }
        }
    }

    ColumnLayout {
        objectName: "offlineProgress"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.vm.isSettingUpOffline
        spacing: 6
        ProgressBar {
            id: offlineBar
            Layout.fillWidth: true
            from: 0
            to: 1
            value: root.vm.offlineSetupProgress
            Accessible.name: "Offline set-up"
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: WarmPalette.fill
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: parent.width * offlineBar.visualPosition
                    height: parent.height
                    radius: 3
                    color: HomeColors.accent
                }
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: root.vm.offlineSetupStatus
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Connections {
        target: root.vm
        function onSmartRewriteChanged() { root.page.announceSwitch("Smart Rewrite", root.vm.smartRewrite) }
        function onAutoCapitalizeChanged() { root.page.announceSwitch("First-word cap", root.vm.autoCapitalize) }
        function onShowAppInPillChanged() { root.page.announceSwitch("App in pill", root.vm.showAppInPill) }
        function onSmartRewriteStyleChanged() { root.page.announceRewriteStyle(root.vm.smartRewriteStyle) }
        function onSmartRewriteModelChanged() { root.page.announceRewriteModel(root.vm.smartRewriteModel) }
        function onSttEngineChanged() { root.page.announceEngine(root.vm.sttEngine) }
        function onIsSettingUpOfflineChanged() {
            if (!root.vm.isSettingUpOffline)
                root.page.offlineSetupEnded(root.vm.offlineMode)
        }
    }
}
