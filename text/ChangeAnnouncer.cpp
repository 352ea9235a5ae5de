#include "ChangeAnnouncer.h"

#include "Tasks.h"

#include <QCoreApplication>

ChangeAnnouncer::ChangeAnnouncer(QObject *owner, std::function<void()> emitChange)
    : owner_(owner)
    , emitChange_(std::move(emitChange))
{
}

void ChangeAnnouncer::announce()
{
    if (!QCoreApplication::instance() || Tasks::isMainThread()) {
        emitChange_();
        return;
    }
    if (queued_.exchange(true))
        return;
    // Through Tasks, whose hand-over the thread sanitizer can follow. The flag is lowered before
    // the signal goes out, so a change made while listeners read the store is announced again.
    Tasks::onMain([this, owner = QPointer<QObject>(owner_)] {
        if (!owner)
            return;
        queued_ = false;
        emitChange_();
    }, true);
}
