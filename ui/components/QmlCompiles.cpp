#include "QmlCompiles.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

struct Compile
{
    QPointer<QQmlEngine> engine;
    QUrl url;
};

// Never destroyed: nothing here may depend on the order of the process's static destructors.
QList<Compile> &compiles()
{
    static auto *list = new QList<Compile>;
    return *list;
}

} // namespace

void QmlCompiles::track(QQmlComponent *component)
{
    if (!component || !component->isLoading() || !component->engine())
        return;
    // The program's main() finishes them before it returns; any other owner of the application
    // object (a test, a demo) has them finished as that object goes.
    static const bool atTheEnd = [] {
        qAddPostRoutine(&QmlCompiles::finishAll);
        return true;
    }();
    Q_UNUSED(atTheEnd);
    compiles().append({component->engine(), component->url()});
    // A component deleted while it loads leaves its entry: the loader thread goes on with the
    // compile regardless, and the end of the program waits for it all the same.
    connect(component, &QQmlComponent::statusChanged, component,
            [component, engine = QPointer<QQmlEngine>(component->engine()), url = component->url()] {
                if (component->isLoading())
                    return;
                QList<Compile> &list = compiles();
                const auto found = std::find_if(list.begin(), list.end(), [&](const Compile &compile) {
                    return compile.engine == engine && compile.url == url;
                });
                if (found != list.end())
                    list.erase(found);
            },
            Qt::SingleShotConnection);
}

QQmlComponent *QmlCompiles::load(const QUrl &url, QObject *parent)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    auto *component = new QQmlComponent(engine, url, QQmlComponent::Asynchronous, parent);
    // Its parent's, not the script's that asked for it.
    QQmlEngine::setObjectOwnership(component, QQmlEngine::CppOwnership);
    track(component);
    return component;
}

void QmlCompiles::finishAll()
{
    for (const Compile &compile : std::exchange(compiles(), {})) {
        if (!compile.engine)
            continue;
        // A synchronous component of a URL whose asynchronous load is under way waits on this
        // thread until the loader thread has finished it (a ready one is taken from the
        // engine's cache at once).
        QQmlComponent finished(compile.engine, compile.url, QQmlComponent::PreferSynchronous);
    }
}

int QmlCompiles::underWay()
{
    return int(compiles().size());
}
