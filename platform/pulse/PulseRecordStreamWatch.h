#pragma once

#include <QString>

#include <functional>
#include <memory>

class PulseConnection;

// Tells when a record stream (a source-output) appears on the sound server, changes (corked,
// uncorked, moved) or goes away: a subscription to the server's events on a connection of its
// own, so that nothing runs while no program starts or stops recording.
//
//   auto watch = PulseRecordStreamWatch::open([] { somethingChanged(); }, &error);
//
// `onEvent` runs on the connection's thread, once per event and once when the connection
// drops; keep it short and never call the watch from it. It is not called after the watch
// is destroyed.
class PulseRecordStreamWatch final
{
public:
    // Connects and subscribes; any thread except a libpulse callback, blocks for at most a
    // few reply times. Null, with the reason in `error`, when the server cannot be reached or
    // refused the subscription.
    static std::unique_ptr<PulseRecordStreamWatch> open(std::function<void()> onEvent, QString *error);

    ~PulseRecordStreamWatch();
    PulseRecordStreamWatch(const PulseRecordStreamWatch &) = delete;
    PulseRecordStreamWatch &operator=(const PulseRecordStreamWatch &) = delete;

    // False once the connection has dropped (the server stopped or restarted): open a new one.
    bool isAlive() const;

private:
    explicit PulseRecordStreamWatch(std::shared_ptr<PulseConnection> connection);

    std::shared_ptr<PulseConnection> connection_;
};
