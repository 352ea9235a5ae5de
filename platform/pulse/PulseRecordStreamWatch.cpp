#include "PulseRecordStreamWatch.h"

#include "PulseConnection.h"

PulseRecordStreamWatch::PulseRecordStreamWatch(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection))
{
}

// The connection stops its mainloop thread before the handler (and what it holds) goes.
PulseRecordStreamWatch::~PulseRecordStreamWatch() = default;

std::unique_ptr<PulseRecordStreamWatch> PulseRecordStreamWatch::open(std::function<void()> onEvent, QString *error)
{
    std::shared_ptr<PulseConnection> connection = PulseConnection::open(error);
    if (!connection)
        return nullptr;
    // Every source-output event counts, whatever its type: a new stream, a stream that was
    // uncorked (its "change"), and one that went. The drop of the connection (-1) too.
    if (!connection->subscribe(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT,
                               [onEvent = std::move(onEvent)](int, std::uint32_t) { onEvent(); })) {
        *error = QStringLiteral("pa_context_subscribe: ") + connection->lastError();
        return nullptr;
    }
    return std::unique_ptr<PulseRecordStreamWatch>(new PulseRecordStreamWatch(std::move(connection)));
}

bool PulseRecordStreamWatch::isAlive() const
{
    return connection_->isAlive();
}
