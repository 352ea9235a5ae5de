import QtQuick
import Orvella.Design

// A slice of a card that a list draws in pieces (the review's transcript card around its lazily
// built rows): the top slice has the rounded top, the bottom slice the rounded bottom, a middle
// slice only the side borders; a whole one is the card itself. Content goes inside as children.
Item {
    id: root

    enum Part { Whole, Top, Middle, Bottom }
    property int part: CardPiece.Middle
    default property alias content: holder.data

    clip: true

    Rectangle {
        x: 0
        y: root.part === CardPiece.Top || root.part === CardPiece.Whole ? 0 : -20
        width: root.width
        height: root.height + (root.part === CardPiece.Middle ? 40 : root.part === CardPiece.Whole ? 0 : 20)
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.94)
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.06)
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
