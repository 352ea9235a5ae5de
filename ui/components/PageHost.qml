import QtQuick
import Orvella.Ui

// Hosts one page, card, screen or step of a page table (PageEntry.h): load() destroys the
// piece it holds and builds the piece of `source` with the two properties every piece declares,
// `host` (what holds it) and `page` (its own view model, made by C++, or null). With
// `fillItem` the piece fills the holder (pages, screens, steps); otherwise it takes the
// holder's width and the holder takes the piece's implicit height (cards).
//
// By default the piece is built at once, inside load(). With `asynchronous` it is built without
// holding the window up (PageBuilder): its QML compiled off the main thread the first time, its
// objects made in slices between frames; meanwhile the host shows nothing of it (`loading` is
// true) and `item` is null, and the piece appears whole. A later load(), or the end of the host,
// drops a piece still being built.
Item {
    id: pageHost

    property bool fillItem: false
    property bool asynchronous: false
    readonly property bool loading: builder.building
    property Item item: null

    implicitHeight: item ? item.implicitHeight : 0

    function load(source, host, page) {
        builder.cancel()
        if (item) {
            item.visible = false
            item.destroy()
            item = null
        }
        if (source === undefined || source === null || String(source) === "")
            return
        if (asynchronous) {
            builder.build(source, host, page)
            return
        }
        const component = Qt.createComponent(source)
        if (component.status !== Component.Ready) {
            console.error("[Murmo] ERROR: " + source + ": " + component.errorString())
            return
        }
        const piece = component.createObject(pageHost, {host: host, page: page})
        if (!piece) {
            console.error("[Murmo] ERROR: " + source + ": the page was not built (a required property missing?)")
            return
        }
        place(piece)
    }

    function place(piece) {
        piece.parent = pageHost
        if (fillItem) {
            piece.anchors.fill = pageHost
        } else {
            piece.width = Qt.binding(() => pageHost.width)
        }
        item = piece
    }

    // Where a piece waits, hidden, while it is built.
    Item {
        id: building
        anchors.fill: parent
        visible: false
    }

    PageBuilder {
        id: builder
        holder: building
        fill: pageHost.fillItem
        onBuilt: piece => pageHost.place(piece)
    }
}
