#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>
#include <vector>

// The program's notification centre: string names (Notifications.h), an optional object, and
// observers that are always called on the main thread.
//
// post() may be called from any thread. On the main thread the observers run before post()
// returns; from another thread they run later, queued to the main thread. An observer is
// removed with removeObserver() or when its context object is destroyed.
class NotificationCenter final
{
public:
    using Observer = std::function<void(const QVariant &object)>;

    static NotificationCenter &shared();

    // Returns a token for removeObserver(). `context` (not null) must live on the main thread.
    int addObserver(const QString &name, QObject *context, Observer observer);
    void removeObserver(int token);

    void post(const QString &name, const QVariant &object = {});

private:
    struct Entry {
        int token = 0;
        QString name;
        QPointer<QObject> context;
        Observer observer;
    };

    void deliver(const QString &name, const QVariant &object);

    std::mutex mutex_;
    std::vector<Entry> entries_;
    int nextToken_ = 1;
};
