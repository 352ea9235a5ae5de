import QtQuick

// Holds one piece built from a QML file at run time: a page of the page table or a card of
// the card table. load() destroys the piece it holds and builds the new one with the given
// required properties. With `fillItem` the piece fills the holder (pages); otherwise it takes
// the holder's width and the holder takes the piece's implicit height (cards).
Item {
    id: host

    property bool fillItem: false
    property Item item: null

    implicitHeight: item ? item.implicitHeight : 0

    function load(source, properties) {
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
        const piece = component.createObject(host, properties)
        if (!piece) {
            console.error("[Murmo] ERROR: " + source + ": the piece was not built (a required property missing?)")
            return
        }
        if (fillItem) {
            piece.anchors.fill = host
        } else {
            piece.width = Qt.binding(() => host.width)
        }
        item = piece
    }
}
