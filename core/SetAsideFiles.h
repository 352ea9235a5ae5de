#pragma once

#include <QString>

#include <functional>

// The user's files that the program set aside because it could not use them as they were, so
// that the user hears of each one once. AtomicFile reports every file it moves aside or keeps a
// copy of (moveAside, keepCopy); the program's composition root installs the one listener that
// tells the user. Nothing below the composition root shows anything itself.
//
//   SetAsideFiles::setListener([](const SetAsideFiles::Notice &notice) { show(notice); });
namespace SetAsideFiles {

// What the program still uses of the file's contents after setting it aside.
enum class StillUsed {
    Invalid,
    Nothing,          // the store started again empty, or with its defaults
    TheReadableRest,  // only what could not be read was dropped
};

// Why the file was set aside.
enum class Cause {
    Unreadable,               // it could not be read, or not used as it was
    ContinuesAnotherVersion,  // changes recorded over a file that has been replaced since
};

struct Notice {
    QString path;     // the store's file
    QString keptAt;   // where its old contents are kept: path + ".bad", ".bad.1", ...
    StillUsed stillUsed = StillUsed::Invalid;
    Cause cause = Cause::Unreadable;
};

// At most this many notices wait for a listener; older ones are dropped (the log keeps them).
inline constexpr int kMaxWaiting = 32;

// Any thread. The listener receives the notice on the main thread: at once when this is the
// main thread, else queued to it. With no listener installed the notice waits for one.
void report(const Notice &notice);

// Main thread. Installs the listener and hands it, in order, every notice that waited. An
// empty function removes the listener; notices reported afterwards wait again.
void setListener(std::function<void(const Notice &)> listener);

// While one lives on a thread, what that thread reports is held and reported when the outermost
// one goes. A store that sets a file aside while it holds its own lock makes one first, so that
// the listener (called at once on the main thread) never runs while the store is locked: what
// it shows may read the store again.
class Deferral final
{
public:
    Deferral();
    ~Deferral();
    Deferral(const Deferral &) = delete;
    Deferral &operator=(const Deferral &) = delete;
};

} // namespace SetAsideFiles
