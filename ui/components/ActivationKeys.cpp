#include "ActivationKeys.h"

#include <Qt>

bool ActivationKeys::activates(int qtKey)
{
    return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter || qtKey == Qt::Key_Space || qtKey == Qt::Key_Escape;
}

bool ActivationKeys::navigates(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool ActivationKeys::modifier(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The server's clock is 32 bits wide and wraps: the difference tells which came first.
bool ActivationKeys::before(std::uint32_t time, std::uint32_t limit) const
{
    return std::int32_t(time - limit) < 0;
}

void ActivationKeys::input(std::uint64_t timestamp, bool navigation)
{
    if (timestamp == 0)
        return;
    lastInput_ = std::uint32_t(timestamp);
    lastWasNavigation_ = navigation;
    if (navigation)
        lastPressed_ = 0; // a click; a key's press sets its own
    if (arriving_ && !before(lastInput_, arriveAt_))
        arriving_ = false;
}

void ActivationKeys::arrive()
{
    arriveAt_ = lastInput_ + arrivalMs;
    arriving_ = true;
    arrivedByEscape_ = lastPressed_ == Qt::Key_Escape;
    stale_ += down_;
}

void ActivationKeys::focusMoved()
{
    if (!lastWasNavigation_)
        arrive();
}

void ActivationKeys::windowChanged()
{
    arrive();
}

const char *ActivationKeys::said(Drop reason)
{
    switch (reason) {
    case Drop::None: return "kept";
    case Drop::Repeat: return "a repeat";
    case Drop::DownSinceArrival: return "the key was down since something arrived";
    case Drop::TooSoonAfterArrival: return "pressed too soon after the focus moved";
    }
    return "";
}

ActivationKeys::Drop ActivationKeys::drop(const KeyEvent &event)
{
    const int key = event.qtKey;
    if (!activates(key)) {
        if (event.autoRepeat)
            return Drop::None;
        input(event.timestamp, event.pressed && navigates(key));
        if (event.pressed)
            lastPressed_ = key;
        // Another key pressed since (typing into the field that came, Tab): the user acts on
        // what arrived, and so may the next Return. A modifier alone says nothing.
        if (event.pressed && event.timestamp != 0 && !modifier(key))
            arriving_ = false;
        return Drop::None;
    }
    const auto time = std::uint32_t(event.timestamp);
    // Where a repeat types rather than acts.
    const bool types = event.textEntry && (key == Qt::Key_Space || (event.multiLine && key != Qt::Key_Escape));

    if (!event.pressed) {
        if (event.autoRepeat) // the release half of a flagged repeat: its press follows
            return repeated(key, types);
        down_.remove(key);
        if (event.timestamp != 0)
            released_.insert(key, time);
        input(event.timestamp, false);
        // A stale key stays stale: this may be the release half of a repeat that Qt did not
        // flag, which only its press tells.
        return stale_.contains(key) ? Drop::DownSinceArrival : Drop::None;
    }

    const auto release = released_.constFind(key);
    const bool repeat = event.autoRepeat
                        || (event.timestamp != 0 && release != released_.constEnd() && *release == time);
    if (event.autoRepeat && !down_.contains(key))
        stale_.insert(key); // held down since before the program's window had the keyboard
    down_.insert(key);
    if (repeat)
        return repeated(key, types);

    // A new press.
    stale_.remove(key);
    const bool typing = event.textEntry && key == Qt::Key_Space;
    const bool dismisses = key == Qt::Key_Escape && !arrivedByEscape_;
    const bool early = arriving_ && event.timestamp != 0 && before(time, arriveAt_);
    input(event.timestamp, false);
    lastPressed_ = key;
    if (early && !typing && !dismisses) {
        stale_.insert(key);
        return Drop::TooSoonAfterArrival;
    }
    return Drop::None;
}

// A repeat (or its release half) of `key`: it acts on nothing, and types only where the key
// types.
ActivationKeys::Drop ActivationKeys::repeated(int key, bool types) const
{
    if (stale_.contains(key))
        return Drop::DownSinceArrival;
    return types ? Drop::None : Drop::Repeat;
}
