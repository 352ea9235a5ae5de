import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The sidebar: 210 wide on the fill colour with a 1 px line at its right edge; the name, one
// row per tab (Dictionary with the first group, Settings under "Preferences") and the account
// footer at the bottom, signed in (avatar, name, e-mail) or signed out ("Sign in"). Where the
// desktop shows no tray icon, "Quit Orvella" (also Ctrl+Q) stands above the footer.
Rectangle {
    id: root

    required property TabNavigation nav
    required property HomeSidebarViewModel account

    width: 210
    color: WarmPalette.fill

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: WarmPalette.line
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 12
        spacing: 2

        RowLayout {
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 44
            Layout.bottomMargin: 16
            spacing: 8

            WarmLogo { size: 24 }
            Text {
                text: "Orvella"
                font: WarmFont.font(13, Font.Bold, -0.2)
                color: WarmPalette.ink
                Accessible.ignored: true
            }
        }

        Item {
            // The tab rows, one page tab list for screen readers.
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight
            Accessible.role: Accessible.PageTabList
            Accessible.name: "Pages"

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 2

                SidebarItem { nav: root.nav; tab: HomeTab.Dashboard; symbol: "house" }
                SidebarItem { nav: root.nav; tab: HomeTab.History; symbol: "clock" }
                SidebarItem { nav: root.nav; tab: HomeTab.Meeting; symbol: "calendar" }
                SidebarItem { nav: root.nav; tab: HomeTab.Dictionary; symbol: "book.closed" }

                Text {
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.topMargin: 16
                    Layout.bottomMargin: 4
                    text: "Preferences"
                    font: WarmFont.font(11, Font.Bold)
                    color: WarmPalette.inkFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                SidebarItem { nav: root.nav; tab: HomeTab.Settings; symbol: "slider.horizontal.3" }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 12
        }

        // The tray menu's last item, for a desktop without a tray.
        Item {
            id: quitRow
            objectName: "quitRow"
            visible: root.account.quitOffered
            Layout.fillWidth: true
            implicitHeight: 32
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: "Quit Orvella"
            Accessible.focusable: true
            Accessible.ignored: !visible
            Accessible.onPressAction: root.account.quit()
            Keys.onPressed: event => {
                if (!event.isAutoRepeat && quitRing.activates(event.key)) {
                    event.accepted = true
                    root.account.quit()
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: quitCursor.hovered ? Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
                                          : "transparent"
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 10

                SymbolIcon {
                    Layout.preferredWidth: 18
                    name: "power"
                    size: 13
                    color: WarmPalette.inkSoft
                }
                Text {
                    Layout.fillWidth: true
                    text: "Quit Orvella"
                    font: WarmFont.font(13, Font.DemiBold)
                    color: WarmPalette.inkSoft
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
            FocusRing { id: quitRing; target: quitRow; radius: 10 }
            PointingHandCursor { id: quitCursor }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.account.quit()
            }
        }

        Shortcut {
            sequence: "Ctrl+Q"
            enabled: root.account.quitOffered
            onActivated: root.account.quit()
        }

        // The account footer.
        Item {
            objectName: "accountFooter"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.topMargin: 6
            implicitHeight: Math.max(signedInRow.visible ? signedInRow.implicitHeight : 0,
                                     signedOutRow.visible ? signedOutRow.implicitHeight : 0)

            RowLayout {
                id: signedInRow
                objectName: "signedInFooter"
                visible: root.account.signedIn
                width: parent.width
                spacing: 9

                Rectangle {
                    objectName: "avatar"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    radius: 13
                    color: "#E5E2DC"
                    Accessible.ignored: true

                    Text {
                        objectName: "avatarInitial"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: root.account.initial
                        font: WarmFont.font(11.5, Font.Bold)
                        color: "#4A4640"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Text {
                        objectName: "accountName"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: OutsideText.line(root.account.displayName)
                        font: WarmFont.font(12, Font.Bold)
                        color: WarmPalette.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !root.account.signedIn
                    }
                    Text {
                        objectName: "accountEmail"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: OutsideText.line(root.account.email)
                        font: WarmFont.font(11, Font.Medium)
                        color: WarmPalette.inkSoft
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !root.account.signedIn || text === ""
                    }
                }
            }

            RowLayout {
                id: signedOutRow
                objectName: "signedOutFooter"
                visible: !root.account.signedIn
                width: parent.width
                spacing: 9

                Item {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26

                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "person.crop.circle"
                        size: 20
                        color: WarmPalette.inkFaint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Text {
                        Layout.fillWidth: true
                        text: "Not signed in"
                        font: WarmFont.font(12, Font.Bold)
                        color: WarmPalette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: root.account.signedIn
                    }
                    Item {
                        id: signIn
                        objectName: "signInButton"
                        implicitWidth: signInLabel.implicitWidth
                        implicitHeight: signInLabel.implicitHeight
                        activeFocusOnTab: signedOutRow.visible
                        Accessible.role: Accessible.Button
                        Accessible.name: "Sign in"
                        Accessible.ignored: root.account.signedIn
                        Accessible.focusable: true
                        Accessible.onPressAction: root.account.requestSignIn()
                        Keys.onPressed: event => {
                            if (!event.isAutoRepeat && signInRing.activates(event.key)) {
                                event.accepted = true
                                root.account.requestSignIn()
                            }
                        }

                        Text {
                            id: signInLabel
                            text: "Sign in"
                            font: WarmFont.font(11.5, Font.Bold)
                            color: WarmPalette.accentAlt
                            Accessible.ignored: true
                        }
                        FocusRing { id: signInRing; target: signIn; radius: 6 }
                        PointingHandCursor {}
                        TapHandler {
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            onTapped: root.account.requestSignIn()
                        }
                    }
                }
            }
        }
    }
}
