#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Accessibility of every pressable control of the windows. Qt Quick 6.4 reports every item as
// enabled to assistive technology, whatever its `enabled`, so a disabled WarmButton would be read
// out as a working button; and a Qt Quick Controls button or drop-down answers a screen reader's
// press with nothing at all (its click is never run), while an item with a role of its own offers
// "SetFocus" or "Toggle" before its "Press". The factory installed here gives these controls an
// accessible of their own:
//   - the kit's pressable views (PressableStyle and the views built on it, WarmTextButton) and
//     `AccessibleControl`, a plain item for controls drawn by hand (a settings switch, a page
//     tab of the sidebar);
//   - every AbstractButton of Qt Quick Controls (Button, MenuItem, ItemDelegate, a bare
//     AbstractButton) and every ComboBox.
// That accessible reports the disabled state, drops the focus and the actions while disabled,
// and offers "Press" first (then "Toggle" for a checkable control, then "SetFocus"). Press and
// Toggle run the item's `Accessible.onPressAction` / `Accessible.onToggleAction` when it has one
// (Toggle falls back to the press handler); otherwise an AbstractButton is clicked as the pointer
// clicks it (toggled when checkable, then `clicked`) and a ComboBox opens or closes its list. So
// a screen reader's press is a click, and a button needs no handler of its own for it. The press
// runs once the reader has its answer: one that opens a modal dialog (a file chooser) would
// otherwise keep the reader waiting until the dialog closed. Role,
// name, description and the checkable, checked, selectable and selected states come from the
// item's `Accessible` properties (an AbstractButton's own checkable and checked too).
//
// The factory is installed when the library loads; QML reads `installed` so that the type is
// linked in wherever the controls are used.
class ControlAccessibility final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool installed READ installed CONSTANT)

public:
    using QObject::QObject;

    // Installs the accessible factory once; returns true.
    static bool install();
    bool installed() const { return install(); }
};

// An item that screen readers hear as a control with its enabled state (see above).
class AccessibleControl : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    using QQuickItem::QQuickItem;
};
