#include "ControlAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// The `Accessible` attached object Qt Quick gives an item that sets any Accessible property.
QObject *attachedOf(const QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

class PressableAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit PressableAccessible(QQuickItem *item) : QAccessibleObject(item)
    {
        // A control that becomes disabled (or enabled again) is announced at once: screen
        // readers hear of it through AT-SPI's "enabled" and "sensitive" state events (Qt Quick
        // sends none for these items). Focusable changes with it. Qt may make more than one
        // accessible for an item over its life, so the item is watched only once.
        static const char *watched = "_orvellaAccessibleStateWatched";
        if (item->property(watched).toBool())
            return;
        item->setProperty(watched, true);
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QWindow *window() const override { return item()->window(); }

    // The nearest ancestor that is itself accessible, as Qt Quick's own items answer; the
    // window for an item directly in its content.
    QAccessibleInterface *parent() const override
    {
        QQuickWindow *win = item()->window();
        for (QQuickItem *p = item()->parentItem(); p; p = p->parentItem()) {
            if (win && p == win->contentItem())
                return QAccessible::queryAccessibleInterface(win);
            if (attachedOf(p))
                return QAccessible::queryAccessibleInterface(p);
        }
        return win ? QAccessible::queryAccessibleInterface(win) : nullptr;
    }

    // The label inside is not read out on its own: the control's name says it.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const QObject *attached = attachedOf(item());
        if (!attached)
            return {};
        switch (t) {
        case QAccessible::Name:
            return attached->property("name").toString();
        case QAccessible::Description:
            return attached->property("description").toString();
        default:
            return {};
        }
    }

    QAccessible::Role role() const override
    {
        const QObject *attached = attachedOf(item());
        const int role = attached ? attached->property("role").toInt() : 0;
        return role ? QAccessible::Role(role) : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QQuickItem *it = item();
        const QQuickWindow *win = it->window();
        if (!win || !win->isVisible() || !it->isVisible() || qFuzzyIsNull(it->opacity()))
            s.invisible = true;
        if (!it->isEnabled()) {
            s.disabled = true;
        } else {
            s.focusable = true;
            s.focused = it->hasActiveFocus();
        }
        // A control read out as a check box or radio button (Accessible.checkable, .checked).
        if (const QObject *attached = attachedOf(it)) {
            s.checkable = attached->property("checkable").toBool();
            s.checked = attached->property("checked").toBool();
        }
        return s;
    }

    QRect rect() const override
    {
        const QQuickItem *it = item();
        const QQuickWindow *win = it->window();
        if (!win)
            return {};
        const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        return QRect(win->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QStringList actionNames() const override
    {
        if (!item()->isEnabled())
            return {};
        return {pressAction(), setFocusAction()};
    }

    void doAction(const QString &name) override
    {
        if (!item()->isEnabled())
            return;
        if (name == pressAction()) {
            if (QObject *attached = attachedOf(item()))
                QMetaObject::invokeMethod(attached, "pressAction");
        } else if (name == setFocusAction()) {
            item()->forceActiveFocus(Qt::OtherFocusReason);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // The QML type's own class: "PressableStyle_QMLTYPE_<n>" (WarmButton and other controls
    // built on it reach it further up their class chain), or AccessibleControl.
    if (!className.startsWith(u"PressableStyle_QMLTYPE"_s) && className != u"AccessibleControl"_s)
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    return item ? new PressableAccessible(item) : nullptr;
}

void installAtLoad()
{
    ControlAccessibility::install();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installAtLoad)

bool ControlAccessibility::install()
{
    static const bool done = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    return done;
}
