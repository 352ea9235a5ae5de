#include "AtspiFocus.h"

#include "AtspiBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>
#include <QMetaType>
#include <QMutex>

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// A round of queries that took this long did not come back by itself: it gave up.
constexpr qint64 hungAfterMs = AtspiFocus::callTimeoutMs * 8 / 10;
// The bound of the calls made on the main thread: the bus's switch and libatspi's own calls.
constexpr int mainThreadCallTimeoutMs = 350;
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

// The accessibility bus: its address from the session bus's org.a11y.Bus, connected once
// and shared by every thread.
std::optional<QDBusConnection> accessibilityBus()
{
    return AtspiBus::connect(connectionName, AtspiFocus::callTimeoutMs);
}

// One query of a round: a method of an object's interface.
struct Query
{
    Reference of;
    QString interface;
    QString method;
    QList<QVariant> arguments;
};

using Reply = std::optional<QList<QVariant>>; // the reply's arguments; nothing for an error

// One read. Queries go in rounds: every query of a round is sent at once and the round waits
// for all their answers, so that a busy application, which answers whatever is queued each time
// its event loop comes round, costs one of its turns per round rather than one per query. A
// round that gives up (or a read past its budget) ends the read: nothing more is asked.
struct Session
{
    explicit Session(QDBusConnection connection) : bus(std::move(connection)) { total.start(); }

    QDBusConnection bus;
    bool hung = false;
    QElapsedTimer total;

    QList<Reply> round(const QList<Query> &queries)
    {
        QList<Reply> replies(queries.size());
        if (hung || queries.isEmpty())
            return replies;
        QElapsedTimer timer;
        timer.start();
        QList<QDBusPendingCall> calls;
        calls.reserve(queries.size());
        for (const Query &query : queries) {
            QDBusMessage message = QDBusMessage::createMethodCall(query.of.service, query.of.path, query.interface,
                                                                  query.method);
            message.setArguments(query.arguments);
            calls << bus.asyncCall(message, AtspiFocus::callTimeoutMs);
        }
        for (QDBusPendingCall &call : calls)
            call.waitForFinished();
        if (timer.elapsed() >= hungAfterMs || total.elapsed() >= AtspiFocus::readBudgetMs) {
            hung = true;
            return QList<Reply>(queries.size());
        }
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QDBusMessage reply = calls[i].reply();
            if (reply.type() == QDBusMessage::ReplyMessage)
                replies[i] = reply.arguments();
        }
        return replies;
    }

    Reply call(const Reference &of, const QString &interface, const QString &method, const QList<QVariant> &arguments = {})
    {
        return round({{of, interface, method, arguments}}).constFirst();
    }

    static Query property(const Reference &of, const QString &interface, const QString &name)
    {
        return {of, propertiesInterface, QStringLiteral("Get"), {interface, name}};
    }
    static Query states(const Reference &of) { return {of, accessibleInterface, QStringLiteral("GetState"), {}}; }
    static Query interfaces(const Reference &of) { return {of, accessibleInterface, QStringLiteral("GetInterfaces"), {}}; }
    static Query children(const Reference &of) { return {of, accessibleInterface, QStringLiteral("GetChildren"), {}}; }
    static Query text(const Reference &of, int start, int end)
    {
        return {of, textInterface, QStringLiteral("GetText"), {start, end}};
    }
    // The process behind an object's connection, from the bus itself.
    static Query processOf(const Reference &of)
    {
        return {{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {of.service}};
    }

    static QVariant first(const Reply &reply) { return reply && !reply->isEmpty() ? reply->constFirst() : QVariant(); }
    static std::optional<QVariant> propertyValue(const Reply &reply)
    {
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->constFirst().value<QDBusVariant>().variant();
    }
    // The object's states as AT-SPI's two 32-bit words.
    static std::optional<quint64> statesOf(const Reply &reply)
    {
        if (!reply || reply->isEmpty())
            return std::nullopt;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply->constFirst());
        if (words.size() < 2)
            return std::nullopt;
        return quint64(words[0]) | (quint64(words[1]) << 32);
    }
    static bool has(const std::optional<quint64> &states, AtspiStateType state)
    {
        return states && ((*states >> int(state)) & 1);
    }
    static QList<Reference> referencesOf(const Reply &reply)
    {
        return reply && !reply->isEmpty() ? AtspiBus::references(reply->constFirst()).value_or(QList<Reference>())
                                          : QList<Reference>();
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
        const QDBusMessage reply = bus.call(get, QDBus::Block, mainThreadCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return BusState::Unavailable;
        if (reply.arguments().first().value<QDBusVariant>().variant().toBool())
            return BusState::WasOn;
        QDBusMessage set = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage done = bus.call(set, QDBus::Block, mainThreadCallTimeoutMs);
        return done.type() == QDBusMessage::ReplyMessage ? BusState::TurnedOn : BusState::Unavailable;
    }

    bool connect()
    {
        if (connected)
            return true;
        if (atspi_init() > 1) // 0: initialised now, 1: already was
            return false;
        // The startup grace (15 s by default) would let a freshly started application hang us.
        atspi_set_timeout(mainThreadCallTimeoutMs, 0);
        listener = atspi_event_listener_new(&Private::onFocusEvent, this, nullptr);
        GError *error = nullptr;
        if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error) && error)
            g_error_free(error);
        connected = true;
        return true;
    }

    // The focused object below `root`, whose states are known: the Collection interface when
    // the toolkit has it, else a bounded walk, a level at a time, that skips hidden subtrees and
    // lists that manage their own children.
    Reference findFocused(Session &s, const Reference &root, const std::optional<quint64> &rootStates)
    {
        if (Session::has(rootStates, ATSPI_STATE_FOCUSED))
            return root;
        MatchRule rule;
        rule.states[0] = int(1u << ATSPI_STATE_FOCUSED);
        const Reply matches = s.call(root, collectionInterface, QStringLiteral("GetMatches"),
                                     {QVariant::fromValue(rule), uint(ATSPI_Collection_SORT_ORDER_CANONICAL), 1, true});
        if (const QList<Reference> found = Session::referencesOf(matches); !found.isEmpty() && !found.constFirst().isNull())
            return found.constFirst();
        QList<Reference> level{root};
        int visited = 0;
        while (!level.isEmpty() && !s.hung && visited < walkMaxNodes) {
            QList<Query> childQueries;
            for (const Reference &node : std::as_const(level))
                childQueries << Session::children(node);
            QList<Reference> children;
            for (const Reply &reply : s.round(childQueries)) {
                const QList<Reference> some = Session::referencesOf(reply);
                for (qsizetype i = 0; i < std::min<qsizetype>(some.size(), walkMaxChildren) && visited < walkMaxNodes; ++i, ++visited) {
                    if (!some[i].isNull())
                        children << some[i];
                }
            }
            QList<Query> stateQueries;
            for (const Reference &child : std::as_const(children))
                stateQueries << Session::states(child);
            const QList<Reply> states = s.round(stateQueries);
            if (s.hung)
                break;
            QList<std::optional<quint64>> sets;
            for (const Reply &reply : states)
                sets << Session::statesOf(reply);
            const QList<bool> walked = AtspiFocus::walkedInto(sets);
            level.clear();
            for (qsizetype i = 0; i < children.size(); ++i) {
                if (Session::has(sets[i], ATSPI_STATE_FOCUSED))
                    return children[i];
                if (walked[i])
                    level << children[i];
            }
        }
        return {};
    }

    // The active frame of the application of process `pid`, walked for its focused object.
    Reference walkFromActiveFrame(Session &s, qint64 pid)
    {
        const Reference desktop{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
        const QList<Reference> applications = Session::referencesOf(s.round({Session::children(desktop)}).constFirst());
        QList<Query> owners;
        for (const Reference &application : applications)
            owners << Session::processOf(application);
        const QList<Reply> processes = s.round(owners);
        for (qsizetype a = 0; a < applications.size() && !s.hung; ++a) {
            if (applications[a].isNull() || qint64(Session::first(processes[a]).toUInt()) != pid)
                continue;
            QList<Reference> frames = Session::referencesOf(s.round({Session::children(applications[a])}).constFirst());
            if (frames.size() > walkMaxChildren)
                frames.resize(walkMaxChildren);
            QList<Query> stateQueries;
            for (const Reference &frame : std::as_const(frames))
                stateQueries << Session::states(frame);
            const QList<Reply> states = s.round(stateQueries);
            // The active frame first: the focus is there.
            std::vector<qsizetype> order;
            for (qsizetype f = 0; f < frames.size(); ++f) {
                if (Session::has(Session::statesOf(states[f]), ATSPI_STATE_ACTIVE))
                    order.insert(order.begin(), f);
                else
                    order.push_back(f);
            }
            for (const qsizetype f : order) {
                if (s.hung)
                    break;
                if (frames[f].isNull())
                    continue;
                if (const Reference found = findFocused(s, frames[f], Session::statesOf(states[f])); !found.isNull())
                    return found;
            }
            return {};
        }
        return {};
    }

    // The queries whose answers say what `object` is: its states, role, interfaces, selections
    // and caret. readElement() reads them in this order.
    static QList<Query> elementQueries(const Reference &object)
    {
        return {Session::states(object),
                {object, accessibleInterface, QStringLiteral("GetRole"), {}},
                Session::interfaces(object),
                {object, textInterface, QStringLiteral("GetNSelections"), {}},
                Session::property(object, textInterface, QStringLiteral("CaretOffset"))};
    }

    // `object` read from the answers to elementQueries(object), and the text that they ask for
    // (with `selectionOnly`, the selected text alone: not the whole text nor the text before it).
    Element readElement(Session &s, const Reference &object, const QList<Reply> &facts, bool selectionOnly)
    {
        Element element;
        const std::optional<quint64> states = Session::statesOf(facts[0]);
        const uint role = Session::first(facts[1]).toUInt();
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
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            element.document = true;
            break;
        default:
            break;
        }
        const QStringList interfaces = Session::first(facts[2]).toStringList();
        if (s.hung || !interfaces.contains(textInterface))
            return element;
        // Firefox gives every page's document the editable-text interface: a document is
        // editable only when it says so (contenteditable, design mode).
        element.editable = (interfaces.contains(editableTextInterface) && !element.document)
                           || Session::has(states, ATSPI_STATE_EDITABLE);
        const int selections = Session::first(facts[3]).toInt();
        const std::optional<QVariant> caret = Session::propertyValue(facts[4]);
        const int caretOffset = caret ? caret->toInt() : -1;
        element.caret = caretOffset;

        // The whole text, the selection's range (or the text up to the caret) in one round; the
        // selected text and the text before it in a second one when there is a selection. The
        // text up to the cursor is asked of the toolkit, so that the count stays right whatever
        // unit its offsets really are in.
        QList<Query> queries;
        const bool wholeText = element.editable && !selectionOnly;
        if (wholeText)
            queries << Session::text(object, 0, -1);
        if (selections > 0)
            queries << Query{object, textInterface, QStringLiteral("GetSelection"), {0}};
        else if (wholeText && caretOffset > 0)
            queries << Session::text(object, 0, caretOffset);
        const QList<Reply> texts = s.round(queries);
        if (s.hung)
            return element;
        qsizetype next = 0;
        if (wholeText)
            element.text = Session::first(texts[next++]).toString();
        int cursorOffset = selections > 0 ? -1 : caretOffset;
        if (selections > 0) {
            const Reply &range = texts[next++];
            if (range && range->size() >= 2) {
                const int start = std::min(range->at(0).toInt(), range->at(1).toInt());
                const int end = std::max(range->at(0).toInt(), range->at(1).toInt());
                cursorOffset = start;
                QList<Query> selected;
                if (end > start)
                    selected << Session::text(object, start, end);
                if (wholeText && start > 0)
                    selected << Session::text(object, 0, start);
                const QList<Reply> more = s.round(selected);
                if (s.hung)
                    return element;
                qsizetype m = 0;
                if (end > start)
                    element.selectedText = Session::first(more[m++]).toString();
                if (wholeText && start > 0 && more[m])
                    element.cursor = codePoints(Session::first(more[m]).toString());
            }
        } else if (wholeText && caretOffset > 0 && texts[next]) {
            element.cursor = codePoints(Session::first(texts[next]).toString());
        }
        if (element.editable && cursorOffset == 0)
            element.cursor = 0;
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

QList<bool> AtspiFocus::walkedInto(const QList<std::optional<quint64>> &states)
{
    auto has = [](const std::optional<quint64> &set, AtspiStateType state) { return set && (*set >> state & 1u); };
    const bool showingTold = std::any_of(states.begin(), states.end(),
                                         [&](const std::optional<quint64> &set) { return has(set, ATSPI_STATE_SHOWING); });
    const AtspiStateType shown = showingTold ? ATSPI_STATE_SHOWING : ATSPI_STATE_VISIBLE;
    QList<bool> walked;
    for (const std::optional<quint64> &set : states)
        walked << (has(set, shown) && !has(set, ATSPI_STATE_MANAGES_DESCENDANTS));
    return walked;
}

AtspiFocus::Result AtspiFocus::focused(qint64 pid)
{
    return read(pid, false);
}

AtspiFocus::Result AtspiFocus::selection(qint64 pid)
{
    return read(pid, true);
}

AtspiFocus::Result AtspiFocus::read(qint64 pid, bool selectionOnly)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qDBusRegisterMetaType<MatchRule>(); });

    Result result;
    const std::optional<QDBusConnection> bus = accessibilityBus();
    if (!bus)
        return result;
    Session s(*bus);
    Reference last;
    {
        std::lock_guard lock(d->trackerMutex);
        last = d->lastFocused;
    }
    // The object the tracker saw gain the focus, asked at once whether it still has it, whose it
    // is and what it is: one round when it is still the focused field.
    Reference object;
    QList<Reply> facts;
    if (!last.isNull()) {
        QList<Query> queries = Private::elementQueries(last);
        queries << Session::processOf(last);
        facts = s.round(queries);
        if (Session::has(Session::statesOf(facts[0]), ATSPI_STATE_FOCUSED)
            && (pid == 0 || qint64(Session::first(facts.constLast()).toUInt()) == pid))
            object = last;
    }
    if (object.isNull() && !s.hung && pid > 0) {
        object = d->walkFromActiveFrame(s, pid);
        if (!object.isNull())
            facts = s.round(Private::elementQueries(object));
    }
    if (s.hung) {
        result.status = Status::GaveUp;
        return result;
    }
    if (object.isNull()) {
        result.status = Status::NoElement;
        return result;
    }
    result.element = d->readElement(s, object, facts, selectionOnly);
    if (s.hung) {
        result.element = {};
        result.status = Status::GaveUp;
        return result;
    }
    result.status = Status::Found;
    return result;
}
