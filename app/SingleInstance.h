#pragma once

#include <QObject>

#include <functional>

// One running copy per desktop session: the first copy owns the session-bus name
// "com.orvella.Orvella" and serves `Activate` on "/com/orvella/Orvella"; a later copy finds
// the name taken, calls the first one's `Activate` (which re-opens it) and leaves.
namespace SingleInstance {

inline constexpr const char *serviceName = "com.orvella.Orvella";
inline constexpr const char *objectPath = "/com/orvella/Orvella";
inline constexpr const char *interfaceName = "com.orvella.Orvella";

// True when this process now owns the name (or there is no session bus to tell), and then
// `onActivate` runs on the main thread for every later `Activate` call. False when another
// copy owns it: that copy has been asked to re-open (waiting at most 2 s for its answer),
// unless `reopen` is false (a copy the login entry started leaves the running one alone).
bool claim(std::function<void()> onActivate, bool reopen = true);

} // namespace SingleInstance

// The object served on the bus (internal).
class SingleInstanceService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvella.Orvella")
public:
    explicit SingleInstanceService(std::function<void()> onActivate, QObject *parent = nullptr)
        : QObject(parent), onActivate_(std::move(onActivate)) {}
public slots:
    void Activate();
private:
    std::function<void()> onActivate_;
};
