/*
 * Gives the switch its own accessible interface, so that assistive technology can read its state
 * and operate it. The first SettingSwitch constructed installs a factory with Qt; when Qt asks for
 * an item's interface, the factory wraps it in an object that keeps no copy of its state and reads
 * the item on each query. Actions travel the other way, into the item's QML function, and a change
 * of the enabled state is announced by an event.
 */
#include "SettingSwitch.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>

namespace {

class SettingSwitchAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit SettingSwitchAccessible(QQuickItem *item)
        : QAccessibleObject(item)
    {
    }

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    // Qt finds the actions only through this cast: without the ActionInterface branch the switch
    // would be read out but could not be operated.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QWindow *window() const override { return item()->window(); }

    QAccessibleInterface *parent() const override
    {
        // The nearest ancestor that is itself accessible, else the window.
        for (QQuickItem *ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            // The content item stands for the whole window, so the walk stops there and the
            // window's own interface becomes the parent.
            if (ancestor == item()->window()->contentItem())
                break;
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ancestor))
                return iface;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    // The switch is a leaf: items inside it are drawing only and are not reported.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return attached("Accessible.name");
        if (t == QAccessible::Description)
            return attached("Accessible.description");
        return QString();
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        QQuickItem *it = item();
        state.checkable = true;
        // `checked` is declared in QML, so it is read by name; an item without that property reads
        // as unchecked.
        state.checked = it->property("checked").toBool();
        state.disabled = !it->isEnabled();
        // A disabled switch is not focusable either, which is why the announcement in the
        // constructor names both flags.
        state.focusable = it->activeFocusOnTab() && it->isEnabled();
        state.focused = it->hasActiveFocus();
        // isVisible() already covers hidden ancestors, while opacity() is the item's own value.
        if (!it->window() || !it->window()->isVisible() || !it->isVisible() || qFuzzyIsNull(it->opacity()))
            state.invisible = true;
        return state;
    }

    QRect rect() const override
    {
        QQuickItem *it = item();
        if (!it->window())
            return QRect();
        // Mapping the whole rectangle, not just its corner, carries any scaling into the size.
        // Accessibility wants screen coordinates, hence the second step through the window.
        const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        const QPoint topLeft = it->window()->mapToGlobal(scene.topLeft().toPoint());
        return QRect(topLeft, scene.size().toSize());
    }

    QStringList actionNames() const override
    {
        if (!item()->isEnabled())
            return {};
        return {toggleAction(), pressAction()};
    }
    void doAction(const QString &name) override
    {
        // Checked again here because a client may call an action by a name it got before the
        // switch was disabled. The call goes by name, since activate() exists only in the QML type
        // built on this class.
        if (item()->isEnabled() && (name == toggleAction() || name == pressAction()))
            QMetaObject::invokeMethod(item(), "activate");
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QString attached(const char *name) const
    {
        // An attached property such as "Accessible.name" is resolved through the imports of the
        // item's QML context; an item without a context gives an empty text.
        QQmlContext *context = QQmlEngine::contextForObject(item());
        return context ? QQmlProperty(item(), QString::fromLatin1(name), context).read().toString() : QString();
    }
};

QAccessibleInterface *settingSwitchFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a type
    // derived in QML still arrives here as "SettingSwitch". Null leaves other classes to the other
    // factories.
    if (className == QLatin1String("SettingSwitch"))
        return new SettingSwitchAccessible(static_cast<SettingSwitch *>(object));
    return nullptr;
}

} // namespace

SettingSwitch::SettingSwitch(QQuickItem *parent)
    : QQuickItem(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(settingSwitchFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // A screen reader hears the change as it happens.
    auto announce = [this] {
        if (!QAccessible::isActive())
            return;
        // In this event a set flag means "this state changed", not its new value; the reader
        // fetches that from state().
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    };
    // The signal also comes when an ancestor is enabled or disabled, because isEnabled() depends
    // on the ancestors.
    connect(this, &QQuickItem::enabledChanged, this, announce);
}
