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

    Rectangle {
        visible: !ShaderEffects.available
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: card.cornerRadius
        color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
    }
    Rectangle {
        id: cardFace
        objectName: "cardFace"
        anchors.fill: parent
        radius: card.cornerRadius
        color: WarmPalette.card
        readonly property var dropShadow: ({
            verticalOffset: 1, radius: 3, samples: 7,
            color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.05)
        })
        layer.enabled: ShaderEffects.available
        layer.effect: ShaderEffects.available ? Qt.createComponent("qrc:/qt-project.org/imports/Orvella/Design/LayerDropShadow.qml", Component.PreferSynchronous, cardFace) : null
    }
    Rectangle {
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
