import QtQuick
import Orvella.Design
import Orvella.Ui

// A section title: 12 semibold, secondary text colour; no padding of its own.
Text {
    property string title

    textFormat: Text.PlainText
    text: title
    font: WarmFont.font(12, Font.DemiBold)
    color: HomeColors.textSecondary
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
