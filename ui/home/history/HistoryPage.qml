import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// The History page (placeholder until the page is built): its title line.
Item {
    id: root

    required property HomeWindowModel home
    required property QtObject page

    Text {
        x: 30
        y: 26
        text: "History"
        font: WarmFont.font(22, Font.Bold, -0.5)
        color: HomeColors.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
