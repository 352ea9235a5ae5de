/*
 * Holds announced key events in a mutex-guarded queue: expect() appends one, and consume() removes
 * the oldest match by keycode and direction. Nothing is stored while the listener count is zero.
 */
#include "SyntheticKeys.h"

#include <chrono>
#include <algorithm>
#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLifetime = std::chrono::seconds(10);

struct Announcement
{
    quint32 keycode;
    bool press;
    Clock::time_point expires;
};

std::mutex gMutex;
std::deque<Announcement> gPending; // oldest first
int gListeners = 0;

void dropExpired(Clock::time_point now)
{
    while (!gPending.empty() && gPending.front().expires <= now)
        gPending.pop_front();
}

} // namespace

namespace SyntheticKeys {

void listenerStarted()
{
    std::lock_guard lock(gMutex);
    ++gListeners;
    gPending.clear();
}

void listenerStopped()
{
    std::lock_guard lock(gMutex);
    // Without the floor, an unmatched stop would leave -1, and the next start would reach only 0,
    // where expect() stores nothing.
    gListeners = std::max(0, gListeners - 1);
    gPending.clear();
}

void expect(quint32 keycode, bool press)
{
    // Read before locking, so two threads may append slightly out of expiry order; an expired
    // entry behind a live one then just stays a little longer.
    const auto now = Clock::now();
    std::lock_guard lock(gMutex);
    dropExpired(now);
    if (gListeners == 0)
        return;
    gPending.push_back({keycode, press, now + kLifetime});
}

bool consume(quint32 keycode, bool press)
{
    std::lock_guard lock(gMutex);
    dropExpired(Clock::now());
    for (auto it = gPending.begin(); it != gPending.end(); ++it) {
        if (it->keycode == keycode && it->press == press) {
            gPending.erase(it);
            return true;
        }
    }
    return false;
}

void clear()
{
    std::lock_guard lock(gMutex);
    gPending.clear();
}

} // namespace SyntheticKeys
