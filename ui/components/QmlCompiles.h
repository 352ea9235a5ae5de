#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QUrl;

// The QML the engine compiles on its loader thread for a component made with
// Component.Asynchronous (a page built without holding the window up, an onboarding step
// loaded ahead). The engine lives as long as the process, and so does its loader thread: a
// compile still under way when the program ends goes on while the process's static data is
// destroyed, finds its types gone ("… is not a type") and crashes the process on its way out,
// which a quit right after a screen change on a busy machine met (SIGTERM at a meeting's
// review). So every such component is tracked until its compile ends, and the end of the
// program finishes what is left before it returns from main().
//
// Main thread only.
class QmlCompiles final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Tracks `component` while it is loading (nothing once it is ready or failed).
    static void track(QQmlComponent *component);
    // Waits for every tracked compile to end, on the loader thread; the components themselves
    // may be gone. Quick when nothing is under way.
    static void finishAll();
    // How many compiles are tracked now.
    static int underWay();

    // For QML, the one way it makes such a component: the component of `url`, compiled on the
    // loader thread and tracked until its compile ends; `parent` owns it.
    Q_INVOKABLE QQmlComponent *load(const QUrl &url, QObject *parent);

    static QmlCompiles *create(QQmlEngine *, QJSEngine *) { return new QmlCompiles; }

private:
    explicit QmlCompiles(QObject *parent = nullptr) : QObject(parent) {}
};
