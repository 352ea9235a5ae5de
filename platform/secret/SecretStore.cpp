#include "SecretStore.h"

#include <QtGlobal>

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace SecretStore {

int callTimeoutMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("ORVELLA_KEYRING_CALL_MS", &ok);
    return ok && set > 0 ? set : 3'000;
}

namespace {

const SecretSchema *schema()
{
    // DONT_MATCH_NAME: items are found by their two attributes alone, whoever stored them.
    static const SecretSchema s = {
        "com.orvella.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

Status fromError(GError *error)
{
    Status status;
    status.ok = error == nullptr;
    if (error) {
        status.code = error->code;
        status.message = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    return status;
}

Status failure(const QString &message)
{
    Status status;
    status.message = message;
    return status;
}

// A GCancellable that cancels itself after `ms`: libsecret's blocking calls otherwise wait for
// the D-Bus default of 25 s (or for ever on a prompt) when the keyring daemon hangs.
class Bound
{
public:
    explicit Bound(int ms)
        : cancellable_(g_cancellable_new())
        , timer_([this, ms] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; }))
                g_cancellable_cancel(cancellable_);
        })
    {
    }
    ~Bound()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        timer_.join();
        g_object_unref(cancellable_);
    }
    GCancellable *get() const { return cancellable_; }

private:
    GCancellable *cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread timer_;
};

GHashTable *attributesFor(const QByteArray &service, const QByteArray &account)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account.constData()));
    return attributes;
}

// The process's connection to the Secret Service with a transfer session open (libsecret keeps
// one per process), or nothing with `status` set.
SecretService *connect(Status *status)
{
    Bound bound(callTimeoutMs());
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound.get(), &error);
    if (!service)
        *status = fromError(error);
    return service;
}

std::atomic<bool> g_unlockRequested = false;

// Shows the keyring's own unlock prompt for `object` (an item or a collection) on a thread of
// its own, once per process: a prompt waits for the user for as long as they like, so nobody
// waits for it, and a dismissed prompt is not shown again and again by background work (the
// user can still unlock the keyring with their keyring manager; lookups then succeed).
void requestUnlock(SecretService *service, GDBusProxy *object)
{
    if (g_unlockRequested.exchange(true))
        return;
    g_object_ref(service);
    g_object_ref(object);
    std::thread([service, object] {
        GList *objects = g_list_append(nullptr, object);
        secret_service_unlock_sync(service, objects, nullptr, nullptr, nullptr);
        g_list_free(objects);
        g_object_unref(object);
        g_object_unref(service);
    }).detach();
}

} // namespace

bool unlockPromptRequested()
{
    return g_unlockRequested.load();
}

Status store(const QString &service, const QString &account, const QString &label, const QString &value)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8(), v = value.toUtf8();
    Status status;
    SecretService *secretService = connect(&status);
    if (!secretService)
        return status;
    {
        // Storing into a locked collection would wait on the unlock prompt: ask for the unlock
        // once and report the save as failed instead.
        Bound bound(callTimeoutMs());
        SecretCollection *collection = secret_collection_for_alias_sync(
            secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, bound.get(), nullptr);
        if (collection) {
            const bool locked = secret_collection_get_locked(collection);
            if (locked)
                requestUnlock(secretService, G_DBUS_PROXY(collection));
            g_object_unref(collection);
            if (locked) {
                g_object_unref(secretService);
                return failure(QStringLiteral("the keyring is locked"));
            }
        }
    }
    Bound bound(callTimeoutMs());
    GError *error = nullptr;
    GHashTable *attributes = attributesFor(s, a);
    SecretValue *secret = secret_value_new(v.constData(), v.size(), "text/plain");
    // One CreateItem with "replace": the old value stays until the new one is in place.
    secret_service_store_sync(secretService, schema(), attributes, SECRET_COLLECTION_DEFAULT, l.constData(),
                              secret, bound.get(), &error);
    secret_value_unref(secret);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    return fromError(error);
}

std::optional<QString> lookup(const QString &service, const QString &account, Status *status)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    Status result;
    result.ok = true;
    std::optional<QString> value;
    SecretService *secretService = connect(&result);
    if (secretService) {
        Bound bound(callTimeoutMs());
        GError *error = nullptr;
        GHashTable *attributes = attributesFor(s, a);
        // No SECRET_SEARCH_UNLOCK: a locked item comes back locked and without its secret
        // instead of blocking this call on the unlock prompt.
        GList *items = secret_service_search_sync(secretService, schema(), attributes,
                                                  SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                  bound.get(), &error);
        g_hash_table_unref(attributes);
        result = fromError(error);
        SecretItem *lockedItem = nullptr;
        for (GList *l = items; l && !value; l = l->next) {
            auto *item = SECRET_ITEM(l->data);
            if (secret_item_get_locked(item)) {
                lockedItem = lockedItem ? lockedItem : item;
                continue;
            }
            SecretValue *secret = secret_item_get_secret(item);
            if (!secret)
                continue;
            gsize length = 0;
            const gchar *bytes = secret_value_get(secret, &length);
            // Bytes that are not valid UTF-8 give nothing rather than a lossy string.
            if (bytes && g_utf8_validate(bytes, gssize(length), nullptr))
                value = QString::fromUtf8(bytes, qsizetype(length));
            secret_value_unref(secret);
        }
        if (!value && lockedItem) {
            result = failure(QStringLiteral("the item is in a locked keyring"));
            result.locked = true;
            requestUnlock(secretService, G_DBUS_PROXY(lockedItem));
        }
        g_list_free_full(items, g_object_unref);
        g_object_unref(secretService);
    }
    if (status)
        *status = result;
    return value;
}

Status remove(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    Status status;
    SecretService *secretService = connect(&status);
    if (!secretService)
        return status;
    Bound bound(callTimeoutMs());
    GError *error = nullptr;
    GHashTable *attributes = attributesFor(s, a);
    secret_service_clear_sync(secretService, schema(), attributes, bound.get(), &error);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    return fromError(error);
}

} // namespace SecretStore
