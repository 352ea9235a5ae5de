#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The switch of a settings row (SettingRow.qml), as an item of its own so that screen readers
// hear it truthfully: a toggle (check box role) with its name, description, checked state and,
// unlike any Qt Quick item under Qt 6.4, whether it is enabled. Qt 6.4's accessible Qt Quick
// item never reads QQuickItem::isEnabled() and the Accessible attached type has no property
// for it, so this item brings its own accessible interface (installed once, for this class
// only). Name and description come from the item's Accessible attached properties; the toggle
// and press actions call the QML function activate().
class SettingSwitch : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SettingSwitch(QQuickItem *parent = nullptr);
};
