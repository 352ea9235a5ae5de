#include "AtspiFocus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <atspi/atspi.h>

#include <functional>

namespace {

// A query that took this long did not come back by itself: libatspi gave up on it.
constexpr qint64 hungAfterMs = AtspiFocus::callTimeoutMs * 8 / 10;
// Bounds of the walk for the focused object, for applications with huge trees.
constexpr int walkMaxNodes = 3000;
constexpr int walkMaxChildren = 400;

template<typename T>
struct Ref
{
    T *p = nullptr;
    Ref() = default;
    explicit Ref(T *owned) : p(owned) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : p(std::exchange(other.p, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    explicit operator bool() const { return p != nullptr; }
    T *get() const { return p; }
};

QString takeString(gchar *s)
{
    const QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

qsizetype codePoints(const QString &s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()))
            ++n;
    }
    return n;
}

// One read: every query goes through `run`, which notices a query that gave up, after which
// nothing more is asked.
struct Session
{
    bool hung = false;

    template<typename F>
    auto run(F &&query) -> decltype(query(static_cast<GError **>(nullptr)))
    {
        using R = decltype(query(static_cast<GError **>(nullptr)));
        if (hung)
            return R{};
        GError *error = nullptr;
        QElapsedTimer timer;
        timer.start();
        R result = query(&error);
        if (timer.elapsed() >= hungAfterMs)
            hung = true;
        if (error) {
            g_error_free(error);
            return R{};
        }
        return hung ? R{} : std::move(result);
    }

    bool hasState(AtspiAccessible *object, AtspiStateType state)
    {
        return run([&](GError **) {
            AtspiStateSet *set = atspi_accessible_get_state_set(object);
            const bool has = set && atspi_state_set_contains(set, state);
            if (set)
                g_object_unref(set);
            return has;
        });
    }

    qint64 pidOf(AtspiAccessible *object)
    {
        return run([&](GError **e) { return qint64(atspi_accessible_get_process_id(object, e)); });
    }
};

} // namespace

struct AtspiFocus::Private
{
    bool connected = false;
    bool busChecked = false;
    BusState firstState = BusState::Unavailable;
    AtspiEventListener *listener = nullptr;
    AtspiAccessible *lastFocused = nullptr; // the tracker's, owned

    static void onFocusEvent(AtspiEvent *event, void *data)
    {
        auto *self = static_cast<Private *>(data);
        if (event->detail1 == 1 && event->source) {
            if (self->lastFocused)
                g_object_unref(self->lastFocused);
            self->lastFocused = ATSPI_ACCESSIBLE(g_object_ref(event->source));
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
    Ref<AtspiAccessible> findFocused(Session &s, AtspiAccessible *root)
    {
        if (s.hasState(root, ATSPI_STATE_FOCUSED))
            return Ref<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(root)));
        if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(root)}) {
            Ref<AtspiStateSet> states{atspi_state_set_new(nullptr)};
            atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
            Ref<AtspiMatchRule> rule{atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, FALSE)};
            GArray *matches = s.run([&](GError **e) {
                return atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                    1, TRUE, e);
            });
            if (matches) {
                Ref<AtspiAccessible> found;
                if (matches->len > 0)
                    found = Ref<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(g_array_index(matches, AtspiAccessible *, 0))));
                for (guint i = 0; i < matches->len; ++i)
                    g_object_unref(g_array_index(matches, AtspiAccessible *, i));
                g_array_free(matches, TRUE);
                if (found)
                    return found;
            }
            if (s.hung)
                return {};
        }
        int visited = 0;
        std::function<Ref<AtspiAccessible>(AtspiAccessible *)> walk = [&](AtspiAccessible *node) -> Ref<AtspiAccessible> {
            const int count = s.run([&](GError **e) { return atspi_accessible_get_child_count(node, e); });
            for (int i = 0; i < std::min(count, walkMaxChildren) && !s.hung && visited < walkMaxNodes; ++i) {
                Ref<AtspiAccessible> child{s.run([&](GError **e) { return atspi_accessible_get_child_at_index(node, i, e); })};
                ++visited;
                if (!child)
                    continue;
                AtspiStateSet *set = s.run([&](GError **) { return atspi_accessible_get_state_set(child.get()); });
                if (!set)
                    continue;
                const bool focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
                const bool descend = atspi_state_set_contains(set, ATSPI_STATE_SHOWING)
                                     && !atspi_state_set_contains(set, ATSPI_STATE_MANAGES_DESCENDANTS);
                g_object_unref(set);
                if (focused)
                    return child;
                if (descend) {
                    if (Ref<AtspiAccessible> found = walk(child.get()))
                        return found;
                }
            }
            return {};
        };
        return walk(root);
    }

    // The active frame of the application of process `pid`, walked for its focused object.
    Ref<AtspiAccessible> walkFromActiveFrame(Session &s, qint64 pid)
    {
        Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
        if (!desktop)
            return {};
        const int apps = s.run([&](GError **e) { return atspi_accessible_get_child_count(desktop.get(), e); });
        for (int i = 0; i < apps && !s.hung; ++i) {
            Ref<AtspiAccessible> app{s.run([&](GError **e) { return atspi_accessible_get_child_at_index(desktop.get(), i, e); })};
            if (!app || s.pidOf(app.get()) != pid)
                continue;
            const int frames = s.run([&](GError **e) { return atspi_accessible_get_child_count(app.get(), e); });
            std::vector<Ref<AtspiAccessible>> candidates;
            for (int f = 0; f < std::min(frames, walkMaxChildren) && !s.hung; ++f) {
                Ref<AtspiAccessible> frame{s.run([&](GError **e) { return atspi_accessible_get_child_at_index(app.get(), f, e); })};
                if (!frame)
                    continue;
                if (s.hasState(frame.get(), ATSPI_STATE_ACTIVE))
                    candidates.insert(candidates.begin(), std::move(frame));
                else
                    candidates.push_back(std::move(frame));
            }
            for (const auto &frame : candidates) {
                if (s.hung)
                    break;
                if (Ref<AtspiAccessible> found = findFocused(s, frame.get()))
                    return found;
            }
            return {};
        }
        return {};
    }

    Element readElement(Session &s, AtspiAccessible *object)
    {
        Element element;
        const AtspiRole role = s.run([&](GError **e) { return atspi_accessible_get_role(object, e); });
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
        Ref<AtspiText> text{atspi_accessible_get_text_iface(object)};
        if (!text)
            return element;
        Ref<AtspiEditableText> editableText{atspi_accessible_get_editable_text_iface(object)};
        element.editable = editableText || s.hasState(object, ATSPI_STATE_EDITABLE);
        if (element.editable)
            element.text = takeString(s.run([&](GError **e) { return atspi_text_get_text(text.get(), 0, -1, e); }));

        int cursorOffset = -1;
        const int selections = s.run([&](GError **e) { return atspi_text_get_n_selections(text.get(), e); });
        if (selections > 0) {
            AtspiRange *range = s.run([&](GError **e) { return atspi_text_get_selection(text.get(), 0, e); });
            if (range) {
                const int start = std::min(range->start_offset, range->end_offset);
                const int end = std::max(range->start_offset, range->end_offset);
                g_free(range);
                if (end > start)
                    element.selectedText = takeString(s.run([&](GError **e) { return atspi_text_get_text(text.get(), start, end, e); }));
                cursorOffset = start;
            }
        } else {
            cursorOffset = s.run([&](GError **e) {
                GError *inner = nullptr;
                const int offset = atspi_text_get_caret_offset(text.get(), &inner);
                if (inner) {
                    *e = inner;
                    return -1;
                }
                return offset;
            });
        }
        if (element.editable && cursorOffset >= 0 && !s.hung) {
            // The text up to the caret as the toolkit itself cuts it, so that the count stays
            // right whatever unit the toolkit's offsets really are in.
            if (cursorOffset == 0) {
                element.cursor = 0;
            } else {
                GError *error = nullptr;
                QElapsedTimer timer;
                timer.start();
                gchar *prefix = atspi_text_get_text(text.get(), 0, cursorOffset, &error);
                if (timer.elapsed() >= hungAfterMs)
                    s.hung = true;
                if (!error && prefix && !s.hung)
                    element.cursor = codePoints(QString::fromUtf8(prefix));
                g_free(prefix);
                if (error)
                    g_error_free(error);
            }
        }
        return element;
    }
};

AtspiFocus::AtspiFocus() : d(std::make_unique<Private>()) {}

AtspiFocus::~AtspiFocus()
{
    // The process-wide instance lives until exit; libatspi may be gone by then, so the
    // listener and the last object are left to the end of the process.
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

AtspiFocus::Result AtspiFocus::focused(qint64 pid)
{
    Result result;
    if (ensureEnabled() == BusState::Unavailable)
        return result;
    Session s;
    Ref<AtspiAccessible> object;
    if (d->lastFocused) {
        // Our own reference: a focus event dispatched during a query may replace the tracker's.
        Ref<AtspiAccessible> last{ATSPI_ACCESSIBLE(g_object_ref(d->lastFocused))};
        if (s.hasState(last.get(), ATSPI_STATE_FOCUSED) && (pid == 0 || s.pidOf(last.get()) == pid))
            object = std::move(last);
    }
    if (!object && !s.hung && pid > 0)
        object = d->walkFromActiveFrame(s, pid);
    if (s.hung)
        return result;
    if (!object) {
        result.status = Status::NoElement;
        return result;
    }
    result.element = d->readElement(s, object.get());
    if (s.hung) {
        result.element = {};
        return result;
    }
    result.status = Status::Found;
    return result;
}
