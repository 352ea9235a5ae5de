import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// Step 2: "Pick your language": the Auto-detect card, the search field and the two-column grid
// of languages. Choosing a card stores it and moves on to step 4 after a short pause.
Item {
    id: root

    required property OnboardingState host
    required property LanguageStepViewModel page

    // On a window lower than the step (a small screen) the window asks for no more than this:
    // the list closes up to three rows and scrolls by itself, so the heading stays in sight.
    implicitHeight: top.height + 12 + 3 * grid.cellHeight + 12 + 16

    Column {
        id: top
        x: 40
        width: parent.width - 80
        spacing: 0

        Item { width: 1; height: 22 }
        Reveal {
            width: parent.width
            delay: 0.06
            distance: 10
            WarmTitle { width: parent.width; size: 28; text: "Pick your language" }
        }
        Item { width: 1; height: 8 }
        Reveal {
            width: parent.width
            delay: 0.12
            distance: 10
            WarmSubtitle { width: parent.width; text: "Choose the one you’ll speak. You can change it anytime in Settings." }
        }
        Item { width: 1; height: 20 }
        Reveal {
            width: parent.width
            delay: 0.18
            distance: 10
            LanguageCard {
                objectName: "autoDetectCard"
                width: parent.width
                languageId: "auto"
                label: "Auto-detect"
                nativeName: "Recognizes the language each time you speak"
                wide: true
                isSelected: root.page.selected === "auto"
                onTapped: root.page.select("auto")
            }
        }
        Item { width: 1; height: 12 }
        Reveal {
            width: parent.width
            delay: 0.24
            distance: 10
            Rectangle {
                width: parent.width
                implicitHeight: 40
                height: 40
                radius: 10
                color: WarmPalette.card
                // The focus shows on the box as on the kit's text fields, not by the caret alone.
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? WarmPalette.accentBright : WarmPalette.line
                Row {
                    x: 14
                    width: parent.width - 28
                    height: parent.height
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        size: 13
                        color: WarmPalette.inkSoft
                    }
                    TextField {
                        id: search
                        objectName: "languageSearch"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 21
                        background: null
                        padding: 0
                        placeholderText: "Search 19 languages"
                        placeholderTextColor: WarmPalette.inkFaint
                        color: WarmPalette.ink
                        font: WarmFont.font(15, Font.DemiBold)
                        Accessible.name: "Search 19 languages"
                        text: root.page.query
                        onTextEdited: root.page.query = text
                    }
                }
            }
        }
    }

    Item {
        id: listArea
        x: 40
        y: top.height
        width: parent.width - 80
        height: parent.height - top.height - 16
        layer.enabled: ShaderEffects.available
        layer.effect: ShaderEffects.available ? Qt.createComponent("LanguageListFade.qml", Component.PreferSynchronous, listArea) : null

        GridView {
            id: grid
            objectName: "languageGrid"
            ListReadingOrder { target: grid.contentItem }
            anchors.fill: parent
            // Room for the focus ring around the cards of either column.
            leftMargin: 4
            rightMargin: 4
            topMargin: 12
            bottomMargin: 12
            clip: true
            cellWidth: (width - 8) / 2
            cellHeight: 54 + 10
            boundsBehavior: Flickable.StopAtBounds
            model: root.page.languages
            // One stop of Tab and Shift+Tab, either way: the focus goes to the current card, which
            // the grid scrolls into sight; the arrow keys move between cards, Enter or Space
            // chooses. A card chosen with the pointer becomes the current one.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            onActiveFocusChanged: if (activeFocus) grid.positionViewAtIndex(grid.currentIndex, GridView.Contain)
            // The language in effect is the current card and in sight, however far down it is:
            // made current once, as soon as the grid has its size, and brought into sight again
            // while the grid's height settles (the window and the step's head take their sizes
            // in the frames after; on a low screen the first height is taller than the last).
            property bool chosenPlaced: false
            function placeChosen() {
                if (height <= 0 || width <= 0 || count === 0)
                    return
                if (chosenPlaced) {
                    if (currentIndex >= 0 && !moving)
                        positionViewAtIndex(currentIndex, GridView.Contain)
                    return
                }
                chosenPlaced = true
                const row = root.page.languages.rowOf(root.page.selected)
                if (row >= 0) {
                    currentIndex = row
                    positionViewAtIndex(row, GridView.Contain)
                }
            }
            Component.onCompleted: placeChosen()
            onHeightChanged: Qt.callLater(placeChosen)
            onWidthChanged: Qt.callLater(placeChosen)
            onCountChanged: if (!chosenPlaced) placeChosen()
            delegate: FocusScope {
                id: cell
                required property int index
                required property string languageId
                required property string label
                required property string nativeName
                required property string badge
                width: grid.cellWidth
                height: grid.cellHeight
                // The card is built in the frames after the cell, in the window's idle time, so
                // a screenful of cards does not hold up the step's first frame: the cards are
                // hidden until their reveal (0.3 s on). With reduce motion on they show at once
                // and are built with the cell. The Loader passes the cell's focus to the card.
                Reveal {
                    anchors.fill: parent
                    delay: 0.06 * (Math.floor(Math.min(cell.index, 10) / 2) + 4) + 0.06
                    distance: 10
                    Loader {
                        focus: true
                        x: cell.index % 2 === 0 ? 0 : 5
                        width: grid.cellWidth - 5
                        height: 54
                        asynchronous: !ReduceMotion.enabled
                        // A cell the grid drops (a search, the step going) before its card is
                        // built: the build stops here, before the cell's context goes.
                        Component.onDestruction: active = false
                        sourceComponent: LanguageCard {
                            objectName: "language_" + cell.languageId
                            focus: true
                            activeFocusOnTab: false
                            languageId: cell.languageId
                            label: cell.label
                            nativeName: cell.nativeName
                            badge: cell.badge
                            isSelected: root.page.selected === cell.languageId
                            onTapped: {
                                grid.currentIndex = cell.index
                                root.page.select(cell.languageId)
                            }
                        }
                    }
                }
            }
        }
        Text {
            objectName: "noMatch"
            visible: root.page.noMatch
            y: 12 + 8
            width: parent.width
            wrapMode: Text.WordWrap
            text: "No match. Try Auto-detect, it handles most languages."
            font: WarmFont.font(14, Font.DemiBold)
            color: WarmPalette.inkSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
