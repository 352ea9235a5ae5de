import QtQuick
import Orvella.Design
import Orvella.Ui

// The link under a text shown in part: opens the whole text (`readText()`, asked for only
// then) in a TextReader headed `readerTitle`, over the window.
WarmTextButton {
    id: root

    property string readerTitle
    property var readText: () => ""
    property font readerFont: WarmFont.font(13, Font.Medium)

    objectName: "showAll"
    link: true
    font: WarmFont.font(12, Font.Bold)
    color: WarmPalette.accentAlt
    verticalPadding: 2
    onClicked: reader.createObject(root, {heading: root.readerTitle, text: root.readText(), textFont: root.readerFont}).open()

    Component {
        id: reader
        TextReader {}
    }
}
