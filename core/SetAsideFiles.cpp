#include "SetAsideFiles.h"

#include "Tasks.h"

#include <deque>
#include <mutex>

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

} // namespace

void report(const Notice &notice)
{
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
