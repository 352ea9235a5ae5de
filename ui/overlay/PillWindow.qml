import QtQuick
import QtQuick.Window
import Orvella.Ui

// The overlay pill's window. It never takes the keyboard focus, floats above other windows,
// and lets clicks through to the application below until `clickable` is set (a slow
// dictation that can be stopped). OverlayWindow sizes and places it.
Window {
    id: root

    property bool clickable: false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
           | (clickable ? 0 : Qt.WindowTransparentForInput)
    color: "transparent"
    title: "Orvella pill"

    PillContentView {
        objectName: "content"
        x: 0
        y: 0
    }
}
