import QtQuick
import QtQuick.Layouts
import Orvella.Ui

// The hairline between two rows of a card: the primary text colour at opacity 0.15.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: HomeColors.textPrimary
    opacity: 0.15
    Accessible.ignored: true
}
