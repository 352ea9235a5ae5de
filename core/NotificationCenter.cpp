/*
 * Keeps observers in one list and calls those whose name matches on the main thread. post() hands
 * deliver() to Tasks::onMain. A mutex guards the list and the token counter, but is released
 * before observers run.
 */
#include "NotificationCenter.h"

#include "Tasks.h"

#include <algorithm>

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

int NotificationCenter::addObserver(const QString &name, QObject *context, Observer observer)
{
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    entries_.push_back({token, name, QPointer<QObject>(context), std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    Tasks::onMain([this, name, object] { deliver(name, object); });
}

void NotificationCenter::deliver(const QString &name, const QVariant &object)
{
    // Copy the matching observers first: an observer may add or remove observers.
    std::vector<std::pair<QPointer<QObject>, Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        // Nothing removes an entry when its context dies, so dead ones of every name are dropped
        // at the next delivery.
        std::erase_if(entries_, [](const Entry &e) { return e.context.isNull(); });
        for (const Entry &e : entries_) {
            if (e.name == name)
                targets.emplace_back(e.context, e.observer);
        }
    }
    for (auto &[context, observer] : targets) {
        // Tested again here, since an observer called earlier in this loop may have destroyed this
        // context.
        if (context)
            observer(object);
    }
}
