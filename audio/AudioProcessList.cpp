/*
 * Turns the sound server's client list into entries and picks out the client indexes that belong
 * to one call application, keeping nothing between calls.
 */
#include "AudioProcessList.h"

#include "SoundServer.h"

namespace AudioProcessList {

std::vector<Entry> all()
{
    std::vector<Entry> entries;
    for (const SoundServerClient &process : SoundServer::backend()->clients()) {
        Entry entry;
        entry.objectID = process.client;
        entry.pid = qint32(process.pid);
        entry.bundleID = !process.portalAppId.isEmpty() ? process.portalAppId
            : !process.applicationId.isEmpty()          ? process.applicationId
                                                        : process.binary;
        entry.isRunningInput = process.isRunningInput;
        entry.isRunningOutput = process.isRunningOutput;
        entry.executable = process.binary;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::uint32_t> processes(CallApp app, const QSet<QString> &runningBundleIDs)
{
    // Asks the backend for the client list on every call; to check several applications against
    // the same list, call all() once and pass it to the overload below.
    return processes(all(), app, runningBundleIDs);
}

std::vector<std::uint32_t> processes(const std::vector<Entry> &entries, CallApp app,
                                     const QSet<QString> &runningBundleIDs)
{
    std::vector<std::uint32_t> ids;
    for (const Entry &entry : entries) {
        // An application id that matches nothing still leaves the executable name to try. Where
        // bundleID fell back to the binary, both strings are equal and the second lookup is
        // skipped.
        if (CallApps::matchesBundleID(app, entry.bundleID, runningBundleIDs)
            || (entry.executable != entry.bundleID && CallApps::matchesBundleID(app, entry.executable, runningBundleIDs)))
            ids.push_back(entry.objectID);
    }
    return ids;
}

} // namespace AudioProcessList
