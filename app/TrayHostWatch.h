#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class XEmbedTrayWatch;

// Whether the desktop shows tray icons, and the moment it starts to: a StatusNotifierWatcher on
// the session bus with a host registered (the panels of KDE, Xfce, LXQt, GNOME's AppIndicator
// extension), or an XEmbed tray on the X screen. At login the session starts the panel beside
// the programs started with it, so the host may come a few seconds after this program.
//
// The tests are the ones Qt makes when the first tray icon is created, and Qt makes them once
// per process: the icon is created after a host is known, or it may never show in a host of
// the other kind that comes later.
//
// Nothing here blocks: the watcher's answer comes back over D-Bus, the XEmbed tray announces
// itself on the X connection. Main thread only.
class TrayHostWatch final : public QObject
{
    Q_OBJECT
public:
    explicit TrayHostWatch(QObject *parent = nullptr);
    ~TrayHostWatch() override;

    // A host has been seen (it stays true: a host that restarts is Qt's to follow).
    bool present() const { return present_; }

    // When "none" is told: when `bound` is reached (a panel starting at login may come within
    // it), or already when the desktop has answered that it has no host (a program started by
    // hand: the panel would be there already).
    enum class Settle { AtTheBound, AtFirstAnswer };

    // Calls `known` once on the main thread: with true as soon as a host is there (perhaps
    // before this returns), with false when none came as `when` says, at the latest at
    // `bound`. A later call replaces an earlier one still waiting. A host that comes later
    // still emits appeared().
    void whenKnown(std::chrono::milliseconds bound, std::function<void(bool)> known,
                   Settle when = Settle::AtTheBound);

Q_SIGNALS:
    // The first host was seen.
    void appeared();

private Q_SLOTS:
    void hostRegistered();

private:
    void askWatcher();
    void watcherAnswered();
    void setPresent();
    void settle(bool shown);

    XEmbedTrayWatch *xembed_ = nullptr;
    bool present_ = false;
    std::function<void(bool)> known_;
    bool settleAtAnswer_ = false; // the waiting call takes the first "no host" answer
    bool answered_ = false;       // the session bus's watcher (or its absence) has answered
    int waits_ = 0; // numbers the whenKnown calls: only the latest one's bound acts
};
