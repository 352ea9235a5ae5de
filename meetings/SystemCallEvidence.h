#pragma once

#include "CallActivityWatch.h"
#include "CallEvidenceSource.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

#include <functional>
#include <memory>

class PulseRecordStreamWatch;

// The call detector's evidence from the running desktop:
// - the running applications: the X11 client windows (`_NET_CLIENT_LIST`), each named by
//   its application identifier (DesktopEntries: desktop-file id, else the executable of
//   `_NET_WM_PID` from /proc/<pid>/exe);
// - who records and who plays: the sound server's audio process list;
// - when a browser records or plays: the titles of the browser windows, from X11 (`_NET_WM_NAME`),
//   else, when no browser window has an X11 title, from the accessibility bus.
// Runs on the detector's worker; every part is bounded (X server round trips, the sound
// server's reply time-out, 300 ms per accessibility call).
class SystemCallEvidence final : public CallEvidenceSource
{
public:
    struct Window
    {
        qint64 pid = 0;
        QString appID;
        QString title;
    };

    // Where the evidence comes from, filled by app/ (EngineServices) with the running
    // desktop's; an empty member means that source is absent (no windows, no audio processes,
    // no accessible titles).
    struct Environment
    {
        std::function<std::optional<std::vector<Window>>()> windows;
        std::function<std::vector<AudioProcessSnapshot>()> audioProcesses;
        std::function<QStringList(const QList<qint64> &pids)> accessibleTitles;
    };

    explicit SystemCallEvidence(Environment environment);

    CallEvidence gather() override;

    // The programs with audio streams on the sound server, one snapshot per identifier.
    static std::vector<AudioProcessSnapshot> soundServerProcesses();

    // The X11 client windows named by their application identifiers; `known` (when given)
    // keeps the identifiers of the last call, keyed by process and window class.
    static std::optional<std::vector<Window>> x11Windows(QHash<QString, QString> *known = nullptr);

private:
    Environment environment_;
};

// The call detector's activity from the running desktop: every record stream that appears,
// is uncorked or goes on the sound server (a call application joining a call opens one), and
// the drop of the server's connection. Without a server there is no activity to watch and
// watch() fails: the detector keeps polling.
class SoundServerCallActivity final : public CallActivityWatch
{
public:
    SoundServerCallActivity();
    ~SoundServerCallActivity() override;

    bool watch() override;
    void unwatch() override;

private:
    void close(); // mutex_ held

    std::mutex mutex_; // watch() and unwatch() may run on two workers at once
    std::unique_ptr<PulseRecordStreamWatch> streams_;
};
