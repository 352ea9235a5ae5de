#pragma once

#include "CallEvidenceSource.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

#include <functional>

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

    // Each member may be replaced (tests, benchmarks); empty means the real one.
    struct Environment
    {
        std::function<std::optional<std::vector<Window>>()> windows;
        std::function<std::vector<AudioProcessSnapshot>()> audioProcesses;
        std::function<QStringList(const QList<qint64> &pids)> accessibleTitles;
    };

    SystemCallEvidence();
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
