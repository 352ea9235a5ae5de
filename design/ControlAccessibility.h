#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Accessibility of the kit's pressable controls (PressableStyle and the views built on it).
// Qt Quick reports every item as enabled to assistive technology, whatever its `enabled`; a
// disabled WarmButton would be read out as a working button. The factory installed here gives
// those controls an accessible of their own that reports the disabled state, drops the focus
// and the Press action while disabled, and otherwise answers as Qt Quick's own does (role,
// name, description and the checkable and checked states from the item's `Accessible`
// properties).
//
// The same accessible serves `AccessibleControl`, a plain item for controls drawn by hand
// outside PressableStyle (a settings switch): it sets the same `Accessible` properties and
// answers `Accessible.onPressAction`.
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
