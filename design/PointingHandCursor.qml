import QtQuick
import Orvella.Design

// Shows the pointing hand while the pointer is over the parent item. A disabled handler (or one
// inside a disabled item) leaves the surrounding cursor alone; leaving the item or removing it
// restores the cursor, so the hand never sticks. `hovered` tells whether the pointer is over it.
HoverHandler {
    cursorShape: Qt.PointingHandCursor
}
