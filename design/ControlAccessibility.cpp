#include "ControlAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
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

// Whether Qt Quick puts the item on the bus: it has `Accessible` properties and is not ignored.
bool onTheBus(const QQuickItem *item)
{
    const QObject *attached = attachedOf(item);
    return attached && !attached->property("ignored").toBool();
}

// QObject::isSignalConnected is protected; a pointer to it, taken through a class of our own,
// may be called on any object.
struct SignalProbe : QObject {
    static bool connected(const QObject *object, const char *signal)
    {
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfSignal(signal);
        return index >= 0 && (object->*(&SignalProbe::isSignalConnected))(meta->method(index));
    }
};

// What a control does when no `Accessible` handler answers a press.
enum class Kind { Kit, Button, ComboBox };

// A click on an AbstractButton, as the pointer makes it: a checkable button changes its state
// first (an exclusive one that is checked stays checked) and says so, then `clicked` fires.
void click(QQuickItem *button)
{
    const QPointer<QQuickItem> alive(button);
    if (button->property("checkable").toBool()) {
        const bool was = button->property("checked").toBool();
        if (!(was && button->property("autoExclusive").toBool())) {
            QMetaObject::invokeMethod(button, "toggle");
            if (alive && button->property("checked").toBool() != was)
                QMetaObject::invokeMethod(button, "toggled");
        }
    }
    if (alive)
        QMetaObject::invokeMethod(button, "clicked");
}

// A click on a ComboBox: its list opens, or closes when open.
void openOrClose(QQuickItem *combo)
{
    if (QObject *popup = combo->property("popup").value<QObject *>())
        QMetaObject::invokeMethod(popup, popup->property("visible").toBool() ? "close" : "open");
}

// A screen reader's press or toggle: the item's own handler answers first, as in Qt Quick's
// accessibles (a toggle falls back to the press handler); without one an AbstractButton is
// clicked and a ComboBox opens or closes its list.
void press(QQuickItem *item, Kind kind, bool toggle)
{
    QObject *attached = attachedOf(item);
    if (attached && toggle && SignalProbe::connected(attached, "toggleAction()"))
        QMetaObject::invokeMethod(attached, "toggleAction");
    else if (attached && SignalProbe::connected(attached, "pressAction()"))
        QMetaObject::invokeMethod(attached, "pressAction");
    else if (kind == Kind::Button)
        click(item);
    else if (kind == Kind::ComboBox)
        openOrClose(item);
}

class PressableAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    PressableAccessible(QQuickItem *item, Kind kind) : QAccessibleObject(item), kind_(kind)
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

    // The nearest ancestor on the bus, as Qt Quick's own items answer; the window for an item
    // directly in its content.
    QAccessibleInterface *parent() const override
    {
        QQuickWindow *win = item()->window();
        for (QQuickItem *p = item()->parentItem(); p; p = p->parentItem()) {
            if (win && p == win->contentItem())
                return QAccessible::queryAccessibleInterface(win);
            if (onTheBus(p))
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
        case QAccessible::Name: {
            const QString name = attached->property("name").toString();
            return name.isEmpty() && kind_ == Kind::Button ? item()->property("text").toString() : name;
        }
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
        if (role)
            return QAccessible::Role(role);
        return kind_ == Kind::ComboBox ? QAccessible::ComboBox : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QQuickItem *it = item();
        const QQuickWindow *win = it->window();
        const QObject *attached = attachedOf(it);
        if (!win || !win->isVisible() || !it->isVisible() || qFuzzyIsNull(it->opacity()))
            s.invisible = true;
        // Scrolled out of the window: not showing, as Qt Quick says of its own items.
        else if (!QRect(win->mapToGlobal(QPoint(0, 0)), win->size()).intersects(rect()))
            s.offscreen = true;
        if (!it->isEnabled()) {
            s.disabled = true;
        } else {
            s.focusable = it->activeFocusOnTab() || (attached && attached->property("focusable").toBool());
            s.focused = it->hasActiveFocus();
        }
        s.checkable = checkable();
        s.checked = s.checkable && ((attached && attached->property("checked").toBool())
                                    || (kind_ == Kind::Button && it->property("checked").toBool()));
        if (attached) {
            s.selectable = attached->property("selectable").toBool();
            s.selected = attached->property("selected").toBool();
        }
        if (kind_ == Kind::ComboBox) {
            s.expandable = true;
            const QObject *popup = it->property("popup").value<QObject *>();
            s.expanded = popup && popup->property("visible").toBool();
        }
        return s;
    }

    QRect rect() const override
    {
        const QQuickItem *it = item();
        const QQuickWindow *win = it->window();
        if (!win || !it->isVisible() || qFuzzyIsNull(it->opacity()))
            return {};
        const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        return QRect(win->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QStringList actionNames() const override
    {
        if (!item()->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (checkable())
            names.append(toggleAction());
        if (state().focusable)
            names.append(setFocusAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        QQuickItem *it = item();
        if (!it->isEnabled())
            return;
        if (name == setFocusAction()) {
            it->forceActiveFocus(Qt::OtherFocusReason);
            return;
        }
        if (name != pressAction() && name != toggleAction())
            return;
        // After the screen reader has its answer: a press that opens a modal dialog (a file
        // chooser) runs a nested event loop until the dialog closes, and the reader's call
        // would wait for it all along.
        const bool toggle = name == toggleAction();
        QMetaObject::invokeMethod(it, [item = QPointer<QQuickItem>(it), kind = kind_, toggle] {
            if (item && item->isEnabled())
                press(item, kind, toggle);
        }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Read out as a check box, radio button or checkable entry (Accessible.checkable, or a
    // checkable AbstractButton).
    bool checkable() const
    {
        const QObject *attached = attachedOf(item());
        return (attached && attached->property("checkable").toBool())
            || (kind_ == Kind::Button && item()->property("checkable").toBool());
    }

    Kind kind_;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // The kit's own: the QML type's class, "PressableStyle_QMLTYPE_<n>" (WarmButton and other
    // controls built on it reach it further up their class chain) or
    // "WarmTextButton_QMLTYPE_<n>", or AccessibleControl. Then Qt Quick Controls' buttons and
    // drop-downs, whatever QML type is built on them; an item that is not on the bus (no
    // `Accessible` properties yet, or ignored) is left to Qt Quick, which leaves it out, and
    // asked for again when it comes on.
    Kind kind;
    if (className.startsWith(u"PressableStyle_QMLTYPE"_s) || className.startsWith(u"WarmTextButton_QMLTYPE"_s)
        || className == u"AccessibleControl"_s)
        kind = Kind::Kit;
    else if (object->inherits("QQuickAbstractButton"))
        kind = Kind::Button;
    else if (object->inherits("QQuickComboBox"))
        kind = Kind::ComboBox;
    else
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || (kind != Kind::Kit && !onTheBus(item)))
        return nullptr;
    return new PressableAccessible(item, kind);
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
