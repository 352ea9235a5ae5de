import QtQuick
import Orvella.Design

// The card chrome of the onboarding's steps: `padding` on every side, the full width it is
// given, a white face of `cornerRadius` with a soft ink shadow (5 %, blur 3, 1 px down) and a
// hairline ink border (7 %). The content is one child, laid out at the card's inner width:
//   OnboardingCard { padding: 16; cornerRadius: 12; Column { ... } }
Item {
    id: card

    default property alias content: body.data
    property real padding: 16
    property real cornerRadius: 12

    readonly property Item contentItem: body.children.length > 0 ? body.children[0] : null
    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 2 * padding

    // Where no shader effects run (the software renderer), the shadow is the face's shape 1 px
    // lower in 5 % ink, and the border is drawn with the face. Only the shadow's bottom edge
    // shows under the opaque face, so only its bottom strip is drawn: the software renderer
    // redraws a fading or sliding card every frame, and a full-size shadow and a separate border
    // rectangle made those frames some 30 % longer.
    Rectangle {
        visible: !ShaderEffects.available
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -1
        // Its rounded top corners stay under the face's straight sides.
        height: Math.min(parent.height, 2 * card.cornerRadius + 2)
        radius: card.cornerRadius
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
    }
    Rectangle {
        id: cardFace
        objectName: "cardFace"
        anchors.fill: parent
        radius: card.cornerRadius
        color: WarmPalette.card
        border.width: ShaderEffects.available ? 0 : 1
        // Drawn beside the fill, not over it: the 7 % ink over the face, made opaque.
        border.color: Qt.tint(WarmPalette.card, Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07))
        readonly property var dropShadow: ({
            verticalOffset: 1, radius: 3, samples: 7,
            color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
        })
        layer.enabled: ShaderEffects.available
        layer.effect: ShaderEffects.available ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml", Component.PreferSynchronous, cardFace) : null
    }
    Rectangle {
        visible: ShaderEffects.available
        anchors.fill: parent
        radius: card.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.07)
    }
    Item {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.padding
        onChildrenChanged: if (card.contentItem) card.contentItem.width = Qt.binding(() => body.width)
    }
}
