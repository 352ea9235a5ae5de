import QtQuick
import QtQuick.Controls

// The kit's scrolling area, which every scrolling page, sheet and editor of the windows is:
// it scrolls up and down only, its content as wide as the view (a long line wraps, it never
// widens the content), and it has no side scroll bar. Unseen, one lay over the foot of the view
// and took the clicks meant for a control there.
ScrollView {
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
}
