#include "SystemCallEvidence.h"

#include "CallApp.h"
#include "DesktopEntries.h"
#include "X11ClientList.h"

#include <algorithm>

SystemCallEvidence::SystemCallEvidence() : SystemCallEvidence(Environment{}) {}

SystemCallEvidence::SystemCallEvidence(Environment environment) : environment_(std::move(environment))
{
    if (!environment_.windows)
        environment_.windows = &SystemCallEvidence::x11Windows;
}

std::optional<std::vector<SystemCallEvidence::Window>> SystemCallEvidence::x11Windows()
{
    const auto clients = X11ClientList::clients();
    if (!clients)
        return std::nullopt;
    std::vector<Window> windows;
    windows.reserve(clients->size());
    for (const auto &client : *clients) {
        DesktopEntries::Hints hints;
        hints.pid = client.pid;
        hints.wmInstance = client.wmInstance;
        hints.wmClass = client.wmClass;
        windows.push_back({client.pid, DesktopEntries::shared().identify(hints).id, client.title});
    }
    return windows;
}

CallEvidence SystemCallEvidence::gather()
{
    CallEvidence evidence;
    const std::vector<Window> windows = environment_.windows().value_or(std::vector<Window>{});
    for (const Window &window : windows) {
        if (!window.appID.isEmpty())
            evidence.runningAppIDs.insert(window.appID);
    }
    if (environment_.audioProcesses)
        evidence.snapshots = environment_.audioProcesses();

    const bool browserRecords = std::any_of(evidence.snapshots.begin(), evidence.snapshots.end(),
                                            [](const AudioProcessSnapshot &snapshot) {
                                                return snapshot.isRunningInput && CallApps::isMeetBrowser(snapshot.bundleID);
                                            });
    if (!browserRecords)
        return evidence;
    QList<qint64> browserPids;
    for (const Window &window : windows) {
        if (!CallApps::isMeetBrowser(window.appID))
            continue;
        if (!window.title.isEmpty())
            evidence.titles << window.title;
        if (window.pid > 0 && !browserPids.contains(window.pid))
            browserPids << window.pid;
    }
    if (evidence.titles.isEmpty() && !browserPids.isEmpty() && environment_.accessibleTitles)
        evidence.titles = environment_.accessibleTitles(browserPids);
    return evidence;
}
