#include "PulseAudioDevices.h"

#include "PulseConnection.h"
#include "PulseInputEngine.h"
#include "PulseProperties.h"

#include <pulse/introspect.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "Tasks.h"

namespace {

constexpr int reconnectIntervalMs = 1000;

struct ServerReply {
    pa_threaded_mainloop *mainloop = nullptr;
    QString defaultSource;
};

struct SourceReply {
    pa_threaded_mainloop *mainloop = nullptr;
    bool answered = false; // the server answered (found or not)
    bool found = false;
    QString description;
    PulseAudioDevices::SourceTraits traits;
    QString masterDevice;
    double rate = 0;
    int channels = 0;
    pa_channel_map channelMap{};
};

// The server's default source ("" when it has none), or nothing when it did not answer.
std::optional<QString> askDefaultSource(const PulseConnection &connection)
{
    ServerReply reply{connection.mainloop(), {}};
    PulseConnection::Lock lock(connection);
    const bool answered = connection.waitFor(pa_context_get_server_info(connection.context(), [](pa_context *, const pa_server_info *info, void *userdata) {
        auto *r = static_cast<ServerReply *>(userdata);
        if (info && info->default_source_name)
            r->defaultSource = QString::fromUtf8(info->default_source_name);
        pa_threaded_mainloop_signal(r->mainloop, 0);
    }, &reply));
    if (!answered)
        return std::nullopt;
    return reply.defaultSource;
}

QString defaultSourceName(const PulseConnection &connection)
{
    return askDefaultSource(connection).value_or(QString());
}

SourceReply sourceInfo(const PulseConnection &connection, const QString &name)
{
    SourceReply reply;
    reply.mainloop = connection.mainloop();
    const QByteArray utf8 = name.toUtf8();
    PulseConnection::Lock lock(connection);
    reply.answered = connection.waitFor(pa_context_get_source_info_by_name(connection.context(), utf8.constData(),
                                                          [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
        auto *r = static_cast<SourceReply *>(userdata);
        if (info && eol == 0) {
            r->found = true;
            r->description = QString::fromUtf8(info->description ? info->description : info->name);
            r->traits.bus = pulseProperty(info->proplist, PA_PROP_DEVICE_BUS);
            r->traits.formFactor = pulseProperty(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
            r->traits.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX
                || pulseProperty(info->proplist, PA_PROP_DEVICE_CLASS) == QLatin1String("monitor");
            r->masterDevice = pulseProperty(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
            r->rate = info->sample_spec.rate;
            r->channels = info->sample_spec.channels;
            r->channelMap = info->channel_map;
        }
        pa_threaded_mainloop_signal(r->mainloop, 0);
    }, &reply));
    return reply;
}

// What the server said of a source.
std::optional<AudioInputDevices::DeviceInfo> describe(const PulseConnection &c, const SourceReply &source)
{
    if (!source.found)
        return std::nullopt;
    AudioInputDevices::DeviceInfo info{source.description, PulseAudioDevices::isExternal(source.traits), source.traits.isMonitor};
    // A filter source takes its master's place; follow a short chain of them.
    SourceReply current = source;
    for (int depth = 0; depth < 4 && !current.traits.isMonitor && current.traits.bus.isEmpty()
         && current.traits.formFactor.isEmpty() && !current.masterDevice.isEmpty(); ++depth) {
        current = sourceInfo(c, current.masterDevice);
        if (!current.found)
            break;
        info.external = PulseAudioDevices::isExternal(current.traits);
    }
    return info;
}

} // namespace

std::shared_ptr<PulseAudioDevices> PulseAudioDevices::shared()
{
    static const std::shared_ptr<PulseAudioDevices> instance = std::make_shared<PulseAudioDevices>();
    return instance;
}

PulseAudioDevices::PulseAudioDevices() = default;

PulseAudioDevices::~PulseAudioDevices() = default;

std::shared_ptr<PulseConnection> PulseAudioDevices::connection()
{
    std::lock_guard lock(mutex_);
    if (connection_ && connection_->isAlive())
        return connection_;
    // A server that did not answer a moment ago is not asked again at once: each try may take
    // up to a second, and queries come in bursts, some of them on the main thread.
    const auto now = std::chrono::steady_clock::now();
    if (lastFailedOpen_ && now - *lastFailedOpen_ < reopenBackoff)
        return nullptr;
    QString error;
    connection_ = PulseConnection::open(&error);
    if (!connection_) {
        lastFailedOpen_ = now;
        return nullptr;
    }
    lastFailedOpen_.reset();
    ++eventGeneration_;
    // Server events (the default source changed) and sources that come and go. Source
    // "change" events are left out: they fire for every volume or state change, including
    // our own streams starting.
    connection_->subscribe(pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                           [this](int event, uint32_t) {
        ++eventGeneration_;
        if (event >= 0) {
            const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_CHANGE)
                return;
        }
        // One delivery for a burst of events.
        if (deliveryPending_.exchange(true))
            return;
        auto *app = QCoreApplication::instance();
        if (!app) {
            deliveryPending_ = false;
            return;
        }
        std::weak_ptr<PulseAudioDevices> weak = weak_from_this();
        QMetaObject::invokeMethod(app, [weak] {
            if (auto self = weak.lock())
                self->deliverEvents();
        }, Qt::QueuedConnection);
    });
    return connection_;
}

void PulseAudioDevices::deliverEvents()
{
    deliveryPending_ = false;
    readDefaultInBackground();
}

// The server's answer is waited for on a task (a server that stalls would hold up the main
// thread for the whole reply time); the listeners hear of it on the main thread. Answers are
// taken in the order they were asked for: one that comes after a newer one is dropped.
void PulseAudioDevices::readDefaultInBackground()
{
    const quint64 ticket = ++readsAsked_;
    std::weak_ptr<PulseAudioDevices> weak = weak_from_this();
    Tasks::run([weak, ticket] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Asked of the server itself, not the kept name: the name is kept only by callers who
        // asked after the events (PipeWire tells of a change before its answers show it).
        const auto c = self->connection();
        const bool connected = c != nullptr;
        QString current = connected ? defaultSourceName(*c) : QString();
        Tasks::onMain([weak, ticket, connected, current = std::move(current)] {
            if (const auto self = weak.lock())
                self->takeDefault(ticket, connected, current);
        });
    });
}

void PulseAudioDevices::takeDefault(quint64 ticket, bool connected, const QString &current)
{
    if (ticket < readsTaken_)
        return;
    readsTaken_ = ticket;
    if (!connected)
        retryWhileDisconnected();
    std::vector<int> tokens;
    {
        std::lock_guard lock(listenersMutex_);
        if (current == lastDefault_)
            return;
        lastDefault_ = current;
        for (const auto &entry : listeners_)
            tokens.push_back(entry.first);
    }
    // A listener may remove itself or others; look each one up again before calling it.
    for (int token : tokens) {
        std::function<void()> listener;
        {
            std::lock_guard lock(listenersMutex_);
            const auto it = listeners_.find(token);
            if (it == listeners_.end())
                continue;
            listener = it->second;
        }
        listener();
    }
}

// With the server gone (restarting, or a PipeWire update) there is no subscription to tell
// us when it is back, so while anyone listens the connection is tried again every second;
// the first delivery after it succeeds reports the default source of the new server.
void PulseAudioDevices::retryWhileDisconnected()
{
    {
        std::lock_guard lock(listenersMutex_);
        if (listeners_.empty())
            return;
    }
    auto *app = QCoreApplication::instance();
    if (!app || deliveryPending_.exchange(true))
        return;
    std::weak_ptr<PulseAudioDevices> weak = weak_from_this();
    QTimer::singleShot(reconnectIntervalMs, app, [weak] {
        if (auto self = weak.lock())
            self->deliverEvents();
    });
}

QString PulseAudioDevices::defaultInputDevice()
{
    const auto c = connection();
    if (!c)
        return QString();
    {
        std::lock_guard lock(cacheMutex_);
        if (cacheValid_ && cachedGeneration_ == eventGeneration_.load())
            return cachedDefault_;
    }
    const quint64 generation = eventGeneration_.load();
    const QString name = defaultSourceName(*c);
    // Kept only when no event came in meanwhile; a server that did not answer is asked again.
    if (!name.isEmpty() && generation == eventGeneration_.load()) {
        std::lock_guard lock(cacheMutex_);
        cachedDefault_ = name;
        cachedGeneration_ = generation;
        cacheValid_ = true;
    }
    return name;
}

std::optional<AudioInputDevices::DeviceInfo> PulseAudioDevices::deviceInfo(const QString &deviceId)
{
    const auto c = connection();
    if (!c || deviceId.isEmpty())
        return std::nullopt;
    return describe(*c, sourceInfo(*c, deviceId));
}

std::optional<AudioInputDevices::DefaultInput> PulseAudioDevices::askDefaultInput()
{
    const auto c = connection();
    if (!c)
        return std::nullopt;
    const std::optional<QString> name = askDefaultSource(*c);
    if (!name)
        return std::nullopt;
    DefaultInput input{*name, std::nullopt};
    if (name->isEmpty())
        return input;
    const SourceReply source = sourceInfo(*c, *name);
    if (!source.answered)
        return std::nullopt;
    input.info = describe(*c, source);
    return input;
}


std::shared_ptr<AudioInputEngine> PulseAudioDevices::makeEngine()
{
    // A server that cannot be reached or does not answer in time says nothing of a microphone:
    // the engine is Unanswered, and only the server's own answer gives None.
    using Kind = AudioInputEngine::InputKind;
    const auto c = connection();
    if (!c)
        return std::make_shared<PulseInputEngine>(nullptr, QString(), AudioInputEngine::Format{}, pa_channel_map{},
                                                  Kind::Unanswered);
    const std::optional<QString> name = askDefaultSource(*c);
    if (!name)
        return std::make_shared<PulseInputEngine>(c, QString(), AudioInputEngine::Format{}, pa_channel_map{},
                                                  Kind::Unanswered);
    if (name->isEmpty())
        return std::make_shared<PulseInputEngine>(c, QString(), AudioInputEngine::Format{});
    const SourceReply source = sourceInfo(*c, *name);
    if (!source.found)
        return std::make_shared<PulseInputEngine>(c, *name, AudioInputEngine::Format{}, pa_channel_map{},
                                                  source.answered ? Kind::None : Kind::Unanswered);
    return std::make_shared<PulseInputEngine>(c, *name, AudioInputEngine::Format{source.rate, source.channels},
                                              source.channelMap,
                                              source.traits.isMonitor ? AudioInputEngine::InputKind::Monitor
                                                                      : AudioInputEngine::InputKind::Microphone);
}

int PulseAudioDevices::addListener(std::function<void()> listener)
{
    int token = 0;
    bool first = false;
    {
        std::lock_guard lock(listenersMutex_);
        token = nextToken_++;
        first = listeners_.empty();
        listeners_.emplace(token, std::move(listener));
    }
    // Connecting subscribes, so that events flow from now on; the default found then is what
    // the listeners are told changes against.
    if (first) {
        const QString current = defaultInputDevice();
        std::lock_guard lock(listenersMutex_);
        lastDefault_ = current;
    } else {
        connection();
    }
    return token;
}

void PulseAudioDevices::removeListener(int token)
{
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(token);
}

bool PulseAudioDevices::isExternal(const SourceTraits &traits)
{
    if (traits.isMonitor)
        return false;
    const QString bus = traits.bus.toLower();
    if (bus == QLatin1String("usb") || bus == QLatin1String("bluetooth"))
        return true;
    const QString form = traits.formFactor.toLower();
    return form == QLatin1String("headset") || form == QLatin1String("headphone")
        || form == QLatin1String("webcam");
}
