#include "SystemCallEvidence.h"

#include "AudioProcessList.h"
#include "CallApp.h"
#include "DesktopEntries.h"
#include "PulseRecordStreamWatch.h"
#include "X11ClientList.h"

#include <QHash>

#include <algorithm>
#include <memory>

SystemCallEvidence::SystemCallEvidence(Environment environment) : environment_(std::move(environment)) {}

std::optional<std::vector<SystemCallEvidence::Window>> SystemCallEvidence::x11Windows(QHash<QString, QString> *known)
{
    const auto clients = X11ClientList::clients();
    if (!clients)
        return std::nullopt;
    std::vector<Window> windows;
    windows.reserve(clients->size());
    QHash<QString, QString> seen;
    for (const auto &client : *clients) {
        const QString key = QString::number(client.pid) + u'|' + client.wmClass + u'|' + client.wmInstance;
        QString id = known ? known->value(key) : QString();
        if (id.isEmpty()) {
            DesktopEntries::Hints hints;
            hints.pid = client.pid;
            hints.wmInstance = client.wmInstance;
            hints.wmClass = client.wmClass;
            id = DesktopEntries::shared().identify(hints).id;
        }
        seen.insert(key, id);
        windows.push_back({client.pid, id, client.title});
    }
    if (known)
        *known = std::move(seen); // programs that closed every window are forgotten
    return windows;
}

std::vector<AudioProcessSnapshot> SystemCallEvidence::soundServerProcesses()
{
    std::vector<AudioProcessSnapshot> snapshots;
    for (const AudioProcessList::Entry &entry : AudioProcessList::all()) {
        snapshots.push_back({entry.bundleID, entry.isRunningInput, entry.isRunningOutput});
        // A program is matched by its executable too (a browser that names itself "Firefox"
        // still runs "firefox-esr"): a second snapshot with the same flags.
        if (!entry.executable.isEmpty() && entry.executable != entry.bundleID)
            snapshots.push_back({entry.executable, entry.isRunningInput, entry.isRunningOutput});
    }
    return snapshots;
}

CallEvidence SystemCallEvidence::gather()
{
    CallEvidence evidence;
    const std::vector<Window> windows =
        environment_.windows ? environment_.windows().value_or(std::vector<Window>{}) : std::vector<Window>{};
    for (const Window &window : windows) {
        if (!window.appID.isEmpty())
            evidence.runningAppIDs.insert(window.appID);
    }
    if (environment_.audioProcesses)
        evidence.snapshots = environment_.audioProcesses();

    // A browser that records may be starting a Meet call; one that only plays may be in one
    // (muted), and only its windows tell whether the call is still there.
    const bool browserHasAudio = std::any_of(evidence.snapshots.begin(), evidence.snapshots.end(),
                                             [](const AudioProcessSnapshot &snapshot) {
                                                 return (snapshot.isRunningInput || snapshot.isRunningOutput)
                                                     && CallApps::isMeetBrowser(snapshot.bundleID);
                                             });
    if (!browserHasAudio)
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

SoundServerCallActivity::SoundServerCallActivity() = default;

SoundServerCallActivity::~SoundServerCallActivity() = default;

bool SoundServerCallActivity::watch()
{
    std::lock_guard lock(mutex_);
    if (!wanted()) {
        close();
        return false;
    }
    if (streams_ && streams_->isAlive())
        return true;
    // A dropped connection noted its drop as activity; what happened while no subscription
    // was live shows in the evidence the caller gathers after this.
    streams_.reset();
    QString error;
    // The handler runs on the watch's own thread, which ends before streams_ is destroyed,
    // and streams_ goes before this object.
    streams_ = PulseRecordStreamWatch::open([this] { noteActivity(); }, &error);
    return streams_ != nullptr;
}

void SoundServerCallActivity::unwatch()
{
    std::lock_guard lock(mutex_);
    if (!wanted())
        close();
}

void SoundServerCallActivity::close()
{
    if (!streams_)
        return;
    streams_.reset();
    // Whatever comes now goes unseen: a poll that read the generation before must not rest.
    noteActivity();
}
