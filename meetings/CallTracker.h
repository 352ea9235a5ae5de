#pragma once

#include "CallApp.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// What one running process does with audio, as the call detector sees it: its application
// identifier (desktop-file id, else executable name) and whether it records or plays.
struct AudioProcessSnapshot
{
    QString bundleID;
    bool isRunningInput = false;  // records (a source-output)
    bool isRunningOutput = false; // plays (a sink-input)
    bool operator==(const AudioProcessSnapshot &) const = default;
};

// The evidence of one detector poll.
struct CallEvidence
{
    std::vector<AudioProcessSnapshot> snapshots;
    QStringList titles;          // browser window titles, read only when a browser records or plays
    QSet<QString> runningAppIDs; // identifiers of the running applications (the FaceTime rule)
};

// Debounces detections into call starts and ends: a call counts as started once the same
// application has been seen for `confirmAfterSeconds`, and as ended after `endAfterSeconds`
// without evidence. A plain value; the detector keeps one on the main thread.
struct CallTracker
{
    struct Candidate
    {
        CallApp app;
        QDateTime since;
    };

    struct Transition
    {
        enum class Kind { started, ended };
        Kind kind;
        CallApp app;
        bool operator==(const Transition &) const = default;
    };

    double confirmAfterSeconds = 4.0;
    double endAfterSeconds = 15.0;
    std::optional<CallApp> current;
    std::optional<Candidate> candidate;
    std::optional<QDateTime> lastLive;

    // One poll's detection at `now`; a transition when a call started or ended. While a call
    // is current another application is ignored (it does not even become a candidate).
    std::optional<Transition> update(std::optional<CallApp> detected, const QDateTime &now, const CallEvidence &evidence);

    // Some process of `app` records or plays: a muted call that still plays stays live. A Meet
    // call also needs a Meet window among the browser titles: a browser that plays another
    // tab's sound after the call's window has gone is no call.
    static bool isStillLive(CallApp app, const CallEvidence &evidence);

    // A browser window title that names a Google Meet call ("Meet - abc-defg-hij", "… Google
    // Meet", the Meet host).
    static bool isMeetWindowTitle(const QString &title);
};
