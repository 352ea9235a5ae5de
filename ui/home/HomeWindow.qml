import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orvella.Design
import Orvella.Ui

// The main window: 880 x 600, fixed, with the window manager's title bar. A fixed light look:
// the Basic style with the kit's colours, so a dark desktop theme changes nothing. The kit's
// pickers, fields and buttons draw themselves; the palette serves the rest of the Basic
// controls (scroll bars, menus, text selection), where a highlighted entry or selected text is
// ink on the accent tint, never white on white. Cut, copy, paste and select-all are the text
// fields' own shortcuts. HomeWindowController shows it.
ApplicationWindow {
    id: root

    required property HomeWindowViewModel model

    title: "Orvella"
    width: 880
    height: 600
    color: Qt.rgba(0.937, 0.929, 0.914, 1)

    palette.window: WarmPalette.canvas
    palette.windowText: WarmPalette.ink
    palette.base: WarmPalette.card
    palette.alternateBase: WarmPalette.fill
    palette.text: WarmPalette.ink
    palette.button: WarmPalette.fill
    palette.buttonText: WarmPalette.ink
    palette.brightText: WarmPalette.white
    palette.highlight: WarmPalette.accentTint
    palette.highlightedText: WarmPalette.ink
    palette.placeholderText: WarmPalette.inkFaint
    palette.toolTipBase: WarmPalette.ink
    palette.toolTipText: WarmPalette.white
    palette.light: WarmPalette.accentTint
    palette.midlight: WarmPalette.sand
    palette.mid: WarmPalette.line
    palette.dark: WarmPalette.inkFaint
    palette.shadow: WarmPalette.ink
    palette.link: WarmPalette.accent

    // A window that comes up with no control focused (opened by the onboarding's last step, the
    // tray or a notice) gives the keyboard to the selected page's row of the sidebar, where Tab
    // and the keys start as the eye does. Whatever holds the focus keeps it: a control, and a
    // text the user selected with the mouse (no Tab stop, but Ctrl+C copies from it), and
    // whatever an open popup holds (the reader of a long text over the page), also when the
    // window comes back from behind another.
    onActiveChanged: if (active) Qt.callLater(root.focusSelectedPage)

    function holdsFocus(item) {
        if (!item)
            return false
        if (item.activeFocusOnTab || item.selectedText !== undefined)
            return true
        for (let above = item.parent; above; above = above.parent) {
            if (above === T.Overlay.overlay)
                return true
        }
        return false
    }
    function focusSelectedPage() {
        if (!active || holdsFocus(activeFocusItem))
            return
        let first = null
        const start = contentItem.nextItemInFocusChain(true)
        let item = start
        for (let i = 0; item && i < 400; ++i) {
            if (item.objectName.startsWith("sidebarRow_")) {
                first = first || item
                if (item.selected) {
                    first = item
                    break
                }
            }
            item = item.nextItemInFocusChain(true)
            if (item === start)
                break
        }
        if (first)
            first.forceActiveFocus(Qt.OtherFocusReason)
    }

    HomeView {
        objectName: "homeView"
        anchors.fill: parent
        model: root.model
    }

    // A notice no desktop notification server took (a reset settings file, say), over the top
    // of the page until the user closes it.
    CardModifier {
        objectName: "homeNotice"
        // Off the accessibility bus while there is no notice, and on it before it shows, so
        // that screen readers hear the alert appear.
        Accessible.ignored: !root.model.hasNotice
        visible: !Accessible.ignored
        width: 560
        // Centred over the page area, right of the 210-wide sidebar.
        x: 210 + (parent.width - 210 - width) / 2
        y: 16
        z: 10
        spacing: 6
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.model.noticeSummary

        Text {
            objectName: "homeNoticeSummary"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.model.noticeSummary
            font: WarmFont.font(13, Font.DemiBold)
            color: HomeColors.textPrimary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "homeNoticeBody"
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.model.noticeBody
            font: WarmFont.font(11, Font.Normal)
            color: HomeColors.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        WarmTextButton {
            objectName: "homeNoticeOk"
            Layout.alignment: Qt.AlignRight
            title: "OK"
            color: HomeColors.accent
            font: WarmFont.font(12, Font.DemiBold)
            horizontalPadding: 6
            verticalPadding: 3
            onClicked: root.model.closeNotice()
        }
    }
}
