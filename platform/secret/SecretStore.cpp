#include "SecretStore.h"

#include <libsecret/secret.h>

namespace SecretStore {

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

} // namespace

Status store(const QString &service, const QString &account, const QString &label, const QString &value)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8(), v = value.toUtf8();
    GError *error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(), v.constData(),
                               nullptr, &error,
                               "service", s.constData(), "account", a.constData(), nullptr);
    return fromError(error);
}

std::optional<QString> lookup(const QString &service, const QString &account, Status *status)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    gchar *password = secret_password_lookup_sync(schema(), nullptr, &error,
                                                  "service", s.constData(), "account", a.constData(), nullptr);
    Status result = fromError(error);
    if (status)
        *status = result;
    if (!password)
        return std::nullopt;
    std::optional<QString> value;
    // Bytes that are not valid UTF-8 give nothing rather than a lossy string.
    if (g_utf8_validate(password, -1, nullptr))
        value = QString::fromUtf8(password);
    secret_password_free(password);
    return value;
}

Status remove(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error,
                               "service", s.constData(), "account", a.constData(), nullptr);
    return fromError(error);
}

} // namespace SecretStore
