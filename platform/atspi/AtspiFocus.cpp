#include "AtspiFocus.h"

#include "AtspiBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>
#include <QMetaType>
#include <QMutex>

#include <atspi/atspi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// A query that took this long did not come back by itself: it gave up.
constexpr qint64 hungAfterMs = AtspiFocus::callTimeoutMs * 8 / 10;
// Bounds of the walk for the focused object, for applications with huge trees.
constexpr int walkMaxNodes = 3000;
constexpr int walkMaxChildren = 400;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString collectionInterface = QStringLiteral("org.a11y.atspi.Collection");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString connectionName = QStringLiteral("orvella-atspi-focus");

using Reference = AtspiBus::Reference;

// The rule of Collection.GetMatches, as libatspi marshals it: "(aiia{ss}iaiiasib)".
struct MatchRule
{
    QList<int> states{0, 0};
    int stateMatch = ATSPI_Collection_MATCH_ALL;
    QMap<QString, QString> attributes;
    int attributeMatch = ATSPI_Collection_MATCH_ALL;
    QList<int> roles{0, 0, 0, 0};
    int roleMatch = ATSPI_Collection_MATCH_ALL;
    QStringList interfaces;
    int interfaceMatch = ATSPI_Collection_MATCH_ALL;
    bool invert = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const MatchRule &rule)
{
    argument.beginStructure();
    argument << rule.states << rule.stateMatch << rule.attributes << rule.attributeMatch << rule.roles
             << rule.roleMatch << rule.interfaces << rule.interfaceMatch << rule.invert;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MatchRule &rule)
{
    argument.beginStructure();
    argument >> rule.states >> rule.stateMatch >> rule.attributes >> rule.attributeMatch >> rule.roles
        >> rule.roleMatch >> rule.interfaces >> rule.interfaceMatch >> rule.invert;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(MatchRule)

namespace {

qsizetype codePoints(const QString &s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()))
            ++n;
    }
    return n;
}

bool readReference(const QVariant &value, Reference *out)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(so)"))
        return false;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> out->service >> path;
    argument.endStructure();
    out->path = path.path();
    return true;
}

// The accessibility bus: its address from the session bus's org.a11y.Bus, connected once
// and shared by every thread.
std::optional<QDBusConnection> accessibilityBus()
{
    return AtspiBus::connect(connectionName, AtspiFocus::callTimeoutMs);
}

// One read: every query goes through call(), which notices a query that gave up (or a read
// past its budget), after which nothing more is asked.
struct Session
{
    explicit Session(QDBusConnection connection) : bus(std::move(connection)) { total.start(); }

    QDBusConnection bus;
    bool hung = false;
    QElapsedTimer total;

    // The reply's arguments, or nothing for an error or a query that gave up.
    std::optional<QList<QVariant>> call(const Reference &of, const QString &interface, const QString &method,
                                        const QList<QVariant> &arguments = {})
    {
        if (hung)
            return std::nullopt;
        QDBusMessage message = QDBusMessage::createMethodCall(of.service, of.path, interface, method);
        message.setArguments(arguments);
        QElapsedTimer timer;
        timer.start();
        const QDBusMessage reply = bus.call(message, QDBus::Block, AtspiFocus::callTimeoutMs);
        if (timer.elapsed() >= hungAfterMs || total.elapsed() >= AtspiFocus::readBudgetMs)
            hung = true;
        if (hung || reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply.arguments();
    }

    std::optional<QVariant> property(const Reference &of, const QString &interface, const QString &name)
    {
        const auto reply = call(of, propertiesInterface, QStringLiteral("Get"), {interface, name});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->constFirst().value<QDBusVariant>().variant();
    }

    // The object's states as AT-SPI's two 32-bit words.
    std::optional<quint64> states(const Reference &of)
    {
        const auto reply = call(of, accessibleInterface, QStringLiteral("GetState"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply->constFirst());
        if (words.size() < 2)
            return std::nullopt;
        return quint64(words[0]) | (quint64(words[1]) << 32);
    }

    static bool has(quint64 states, AtspiStateType state) { return (states >> int(state)) & 1; }

    bool hasState(const Reference &of, AtspiStateType state)
    {
        const auto set = states(of);
        return set && has(*set, state);
    }

    qint64 pidOf(const Reference &of)
    {
        const auto reply = call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                                {of.service});
        return reply && !reply->isEmpty() ? qint64(reply->constFirst().toUInt()) : 0;
    }

    int childCount(const Reference &of)
    {
        const auto count = property(of, accessibleInterface, QStringLiteral("ChildCount"));
        return count ? count->toInt() : 0;
    }

    Reference childAt(const Reference &of, int index)
    {
        Reference child;
        const auto reply = call(of, accessibleInterface, QStringLiteral("GetChildAtIndex"), {index});
        if (!reply || reply->isEmpty() || !readReference(reply->constFirst(), &child))
            return {};
        return child;
    }

    QList<Reference> children(const Reference &of)
    {
        const auto reply = call(of, accessibleInterface, QStringLiteral("GetChildren"));
        if (!reply || reply->isEmpty())
            return {};
        return AtspiBus::references(reply->constFirst()).value_or(QList<Reference>());
    }

    QString text(const Reference &of, int start, int end)
    {
        const auto reply = call(of, textInterface, QStringLiteral("GetText"), {start, end});
        return reply && !reply->isEmpty() ? reply->constFirst().toString() : QString();
    }
};

} // namespace

struct AtspiFocus::Private
{
    std::atomic<bool> connected = false;
    BusState firstState = BusState::Unavailable;
    AtspiEventListener *listener = nullptr;
    std::mutex trackerMutex;
    Reference lastFocused; // the tracker's, guarded by trackerMutex

    static void onFocusEvent(AtspiEvent *event, void *data)
    {
        auto *self = static_cast<Private *>(data);
        if (event->detail1 == 1 && event->source) {
            const AtspiObject *object = ATSPI_OBJECT(event->source);
            if (object->app && object->app->bus_name && object->path) {
                std::lock_guard lock(self->trackerMutex);
                self->lastFocused = {QString::fromUtf8(object->app->bus_name), QString::fromUtf8(object->path)};
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    // org.a11y.Status.IsEnabled on the session bus's org.a11y.Bus, switched on when off.
    BusState checkBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return BusState::Unavailable;
        const QString service = QStringLiteral("org.a11y.Bus"), path = QStringLiteral("/org/a11y/bus");
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusMessage reply = bus.call(get, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return BusState::Unavailable;
        if (reply.arguments().first().value<QDBusVariant>().variant().toBool())
            return BusState::WasOn;
        QDBusMessage set = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage done = bus.call(set, QDBus::Block, callTimeoutMs);
        return done.type() == QDBusMessage::ReplyMessage ? BusState::TurnedOn : BusState::Unavailable;
    }

    bool connect()
    {
        if (connected)
            return true;
        if (atspi_init() > 1) // 0: initialised now, 1: already was
            return false;
        // The startup grace (15 s by default) would let a freshly started application hang us.
        atspi_set_timeout(callTimeoutMs, 0);
        listener = atspi_event_listener_new(&Private::onFocusEvent, this, nullptr);
        GError *error = nullptr;
        if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error) && error)
            g_error_free(error);
        connected = true;
        return true;
    }

    // The focused object below `root`: the Collection interface when the toolkit has it, else
    // a bounded walk that skips hidden subtrees and lists that manage their own children.
    Reference findFocused(Session &s, const Reference &root, const QStringList &rootInterfaces)
    {
        if (s.hasState(root, ATSPI_STATE_FOCUSED))
            return root;
        if (s.hung)
            return {};
        if (rootInterfaces.contains(collectionInterface)) {
            MatchRule rule;
            rule.states[0] = int(1u << ATSPI_STATE_FOCUSED);
            const auto reply = s.call(root, collectionInterface, QStringLiteral("GetMatches"),
                                      {QVariant::fromValue(rule), uint(ATSPI_Collection_SORT_ORDER_CANONICAL), 1, true});
            if (reply && !reply->isEmpty()) {
                const auto matches = AtspiBus::references(reply->constFirst());
                if (matches && !matches->isEmpty() && !matches->constFirst().isNull())
                    return matches->constFirst();
            }
            if (s.hung)
                return {};
        }
        int visited = 0;
        std::function<Reference(const Reference &)> walk = [&](const Reference &node) -> Reference {
            const int count = s.childCount(node);
            for (int i = 0; i < std::min(count, walkMaxChildren) && !s.hung && visited < walkMaxNodes; ++i) {
                const Reference child = s.childAt(node, i);
                ++visited;
                if (child.isNull())
                    continue;
                const auto set = s.states(child);
                if (!set)
                    continue;
                const bool focused = Session::has(*set, ATSPI_STATE_FOCUSED);
                const bool descend = Session::has(*set, ATSPI_STATE_SHOWING)
                                     && !Session::has(*set, ATSPI_STATE_MANAGES_DESCENDANTS);
                if (focused)
                    return child;
                if (descend) {
                    if (const Reference found = walk(child); !found.isNull())
                        return found;
                }
            }
            return {};
        };
        return walk(root);
    }

    // The active frame of the application of process `pid`, walked for its focused object.
    Reference walkFromActiveFrame(Session &s, qint64 pid)
    {
        const Reference desktop{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
        const QList<Reference> applications = s.children(desktop);
        for (const Reference &application : applications) {
            if (s.hung)
                break;
            if (application.isNull() || s.pidOf(application) != pid)
                continue;
            const QList<Reference> frames = s.children(application);
            std::vector<Reference> candidates;
            for (qsizetype f = 0; f < std::min<qsizetype>(frames.size(), walkMaxChildren) && !s.hung; ++f) {
                if (s.hasState(frames[f], ATSPI_STATE_ACTIVE))
                    candidates.insert(candidates.begin(), frames[f]);
                else
                    candidates.push_back(frames[f]);
            }
            for (const Reference &frame : candidates) {
                if (s.hung)
                    break;
                const auto interfaces = s.call(frame, accessibleInterface, QStringLiteral("GetInterfaces"));
                const QStringList names = interfaces && !interfaces->isEmpty() ? interfaces->constFirst().toStringList()
                                                                               : QStringList();
                if (const Reference found = findFocused(s, frame, names); !found.isNull())
                    return found;
            }
            return {};
        }
        return {};
    }

    Element readElement(Session &s, const Reference &object)
    {
        Element element;
        const auto roleReply = s.call(object, accessibleInterface, QStringLiteral("GetRole"));
        const uint role = roleReply && !roleReply->isEmpty() ? roleReply->constFirst().toUInt() : 0;
        if (role == ATSPI_ROLE_PASSWORD_TEXT) {
            element.password = true;
            return element;
        }
        switch (role) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_COMBO_BOX:
        case ATSPI_ROLE_TERMINAL:
            element.textRole = true;
            break;
        default:
            break;
        }
        if (s.hung)
            return element;
        const auto interfacesReply = s.call(object, accessibleInterface, QStringLiteral("GetInterfaces"));
        const QStringList interfaces = interfacesReply && !interfacesReply->isEmpty()
                                           ? interfacesReply->constFirst().toStringList()
                                           : QStringList();
        if (!interfaces.contains(textInterface))
            return element;
        element.editable = interfaces.contains(editableTextInterface) || s.hasState(object, ATSPI_STATE_EDITABLE);
        if (element.editable)
            element.text = s.text(object, 0, -1);

        int cursorOffset = -1;
        const auto selectionsReply = s.call(object, textInterface, QStringLiteral("GetNSelections"));
        const int selections = selectionsReply && !selectionsReply->isEmpty() ? selectionsReply->constFirst().toInt() : 0;
        if (selections > 0) {
            const auto range = s.call(object, textInterface, QStringLiteral("GetSelection"), {0});
            if (range && range->size() >= 2) {
                const int start = std::min(range->at(0).toInt(), range->at(1).toInt());
                const int end = std::max(range->at(0).toInt(), range->at(1).toInt());
                if (end > start)
                    element.selectedText = s.text(object, start, end);
                cursorOffset = start;
            }
        } else if (const auto caret = s.property(object, textInterface, QStringLiteral("CaretOffset"))) {
            cursorOffset = caret->toInt();
        }
        if (element.editable && cursorOffset >= 0 && !s.hung) {
            // The text up to the caret as the toolkit itself cuts it, so that the count stays
            // right whatever unit the toolkit's offsets really are in.
            if (cursorOffset == 0) {
                element.cursor = 0;
            } else {
                const auto prefix = s.call(object, textInterface, QStringLiteral("GetText"), {0, cursorOffset});
                if (prefix && !prefix->isEmpty())
                    element.cursor = codePoints(prefix->constFirst().toString());
            }
        }
        return element;
    }
};

AtspiFocus::AtspiFocus() : d(std::make_unique<Private>()) {}

AtspiFocus::~AtspiFocus()
{
    // The process-wide instance lives until exit; libatspi may be gone by then, so the
    // listener is left to the end of the process.
    (void)d.release();
}

AtspiFocus &AtspiFocus::shared()
{
    static AtspiFocus focus;
    return focus;
}

AtspiFocus::BusState AtspiFocus::ensureEnabled()
{
    if (d->connected)
        return BusState::WasOn;
    const BusState state = d->checkBus();
    if (state == BusState::Unavailable || !d->connect())
        return BusState::Unavailable;
    return state;
}

bool AtspiFocus::isEnabled() const
{
    return d->connected;
}

AtspiFocus::Result AtspiFocus::focused(qint64 pid)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qDBusRegisterMetaType<MatchRule>(); });

    Result result;
    const std::optional<QDBusConnection> bus = accessibilityBus();
    if (!bus)
        return result;
    Session s(*bus);
    Reference object;
    Reference last;
    {
        std::lock_guard lock(d->trackerMutex);
        last = d->lastFocused;
    }
    if (!last.isNull() && s.hasState(last, ATSPI_STATE_FOCUSED) && (pid == 0 || s.pidOf(last) == pid))
        object = last;
    if (object.isNull() && !s.hung && pid > 0)
        object = d->walkFromActiveFrame(s, pid);
    if (s.hung)
        return result;
    if (object.isNull()) {
        result.status = Status::NoElement;
        return result;
    }
    result.element = d->readElement(s, object);
    if (s.hung) {
        result.element = {};
        return result;
    }
    result.status = Status::Found;
    return result;
}
