#include "SetAsideFiles.h"

#include "Tasks.h"

#include <deque>
#include <mutex>
#include <vector>

namespace SetAsideFiles {

namespace {

struct Registry {
    std::mutex mutex;
    std::function<void(const Notice &)> listener;
    std::deque<Notice> waiting;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The listener installed now; with none, the notice is kept for the next one instead.
std::function<void(const Notice &)> listenerOrKeep(const Notice &notice)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.listener) {
        r.waiting.push_back(notice);
        while (r.waiting.size() > size_t(kMaxWaiting))
            r.waiting.pop_front();
    }
    return r.listener;
}

thread_local int deferrals = 0;
thread_local std::vector<Notice> *deferred = nullptr;

} // namespace

Deferral::Deferral()
{
    ++deferrals;
}

Deferral::~Deferral()
{
    if (--deferrals > 0 || !deferred)
        return;
    std::vector<Notice> held;
    held.swap(*deferred);
    delete deferred;
    deferred = nullptr;
    for (const Notice &notice : held)
        report(notice);
}

void report(const Notice &notice)
{
    if (deferrals > 0) {
        if (!deferred)
            deferred = new std::vector<Notice>;
        deferred->push_back(notice);
        return;
    }
    // With nobody to tell yet, no trip through the main thread, which may not run an event
    // loop at all (a tool, a test).
    const auto listener = listenerOrKeep(notice);
    if (!listener)
        return;
    if (Tasks::isMainThread()) {
        listener(notice);
        return;
    }
    Tasks::onMain([notice] {
        if (const auto current = listenerOrKeep(notice))
            current(notice);
    }, true);
}

void setListener(std::function<void(const Notice &)> listener)
{
    Registry &r = registry();
    std::deque<Notice> waiting;
    {
        std::lock_guard lock(r.mutex);
        r.listener = listener;
        if (listener)
            waiting.swap(r.waiting);
    }
    for (const Notice &notice : waiting)
        listener(notice);
}

} // namespace SetAsideFiles
