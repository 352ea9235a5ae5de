#include "PulseAudioProcesses.h"

#include "PulseConnection.h"
#include "PulseProperties.h"

#include <pulse/introspect.h>

#include <map>
#include <mutex>
#include <type_traits>

namespace {

struct Listing {
    const PulseConnection *connection = nullptr;
    std::map<std::uint32_t, PulseAudioProcess> byClient;
};

// The first stream of a client fills in its identity; the client's own properties are copied
// into every stream's by the server.
PulseAudioProcess &entryFor(Listing &listing, std::uint32_t client, const pa_proplist *props)
{
    auto [it, fresh] = listing.byClient.try_emplace(client);
    PulseAudioProcess &entry = it->second;
    if (fresh) {
        entry.client = client;
        entry.pid = pulseProperty(props, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
        entry.binary = pulseProperty(props, PA_PROP_APPLICATION_PROCESS_BINARY);
        entry.applicationId = pulseProperty(props, PA_PROP_APPLICATION_ID);
        entry.portalAppId = pulseProperty(props, "pipewire.access.portal.app_id");
        entry.applicationName = pulseProperty(props, PA_PROP_APPLICATION_NAME);
    }
    return entry;
}

// One stream of a listing, a playback stream (sink-input) or a record stream (source-output).
template<typename Info>
void streamListed(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (info && eol == 0 && info->client != PA_INVALID_INDEX) {
        PulseAudioProcess &entry = entryFor(*listing, info->client, info->proplist);
        if constexpr (std::is_same_v<Info, pa_sink_input_info>) {
            entry.sinkInputs.push_back(info->index);
            entry.isRunningOutput = entry.isRunningOutput || !info->corked;
        } else {
            entry.isRunningInput = entry.isRunningInput || !info->corked;
        }
    }
    if (eol != 0)
        listing->connection->signal();
}

// One connection for every listing, opened again when it has dropped: the list is read every
// few seconds during a meeting.
std::shared_ptr<PulseConnection> sharedConnection()
{
    static std::mutex mutex;
    static std::shared_ptr<PulseConnection> connection;
    std::lock_guard lock(mutex);
    if (!connection || !connection->isAlive()) {
        QString error;
        connection = PulseConnection::open(&error);
    }
    return connection;
}

} // namespace

namespace PulseAudioProcesses {

std::vector<PulseAudioProcess> list()
{
    const std::shared_ptr<PulseConnection> connection = sharedConnection();
    if (!connection)
        return {};
    Listing listing{connection.get(), {}};
    {
        PulseConnection::Lock lock(*connection);
        pa_context *context = connection->context();
        if (!connection->waitFor(pa_context_get_sink_input_info_list(context, &streamListed<pa_sink_input_info>, &listing))
            || !connection->waitFor(
                pa_context_get_source_output_info_list(context, &streamListed<pa_source_output_info>, &listing)))
            return {};
    }
    std::vector<PulseAudioProcess> processes;
    processes.reserve(listing.byClient.size());
    for (auto &[client, entry] : listing.byClient)
        processes.push_back(std::move(entry));
    return processes;
}

} // namespace PulseAudioProcesses
