#pragma once

#include "CallApp.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

// The programs that have audio streams on the sound server, and which of them belong to a call
// application. A "process object" here is a program's connection to the sound server (a
// sound-server client), the unit that a ProcessTapSource taps.
namespace AudioProcessList {

struct Entry {
    std::uint32_t objectID = 0;   // the sound server's client index
    qint32 pid = 0;               // 0 when the program did not say
    // The program's identifier: its flatpak app id, else the application id it gives, else
    // its executable name ("zoom", "chrome"); empty when none is known.
    QString bundleID;
    bool isRunningInput = false;  // records, not paused
    bool isRunningOutput = false; // plays, not paused
    QString executable;           // its executable name, also matched against the tables
};

// One entry per program with a playback or record stream, in the server's order; empty when
// the server cannot be read. Blocks for at most a few seconds; call it off the main thread or
// accept a short wait (a reachable server answers within milliseconds).
std::vector<Entry> all();

// The object ids of the entries of all() that belong to `app` (CallApps::matchesBundleID on
// the bundle id or the executable name), in list order, whether they play or not.
// `runningBundleIDs` matters only for FaceTime.
std::vector<std::uint32_t> processes(CallApp app, const QSet<QString> &runningBundleIDs);

// The same over a given list.
std::vector<std::uint32_t> processes(const std::vector<Entry> &entries, CallApp app,
                                     const QSet<QString> &runningBundleIDs);

} // namespace AudioProcessList
