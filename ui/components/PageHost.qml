import QtQuick

// Hosts one page, card, screen or step of a page table (PageEntry.h): load() destroys the
// piece it holds and builds the piece of `source` with the two properties every piece declares,
// `host` (what holds it) and `page` (its own view model, made by C++, or null). With
// `fillItem` the piece fills the holder (pages, screens, steps); otherwise it takes the
// holder's width and the holder takes the piece's implicit height (cards).
Item {
    id: pageHost

    property bool fillItem: false
    property Item item: null

    implicitHeight: item ? item.implicitHeight : 0

    function load(source, host, page) {
        if (item) {
            item.visible = false
            item.destroy()
            item = null
        }
        if (source === undefined || source === null || String(source) === "")
            return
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
        if (fillItem) {
            piece.anchors.fill = pageHost
        } else {
            piece.width = Qt.binding(() => pageHost.width)
        }
        item = piece
    }
}
