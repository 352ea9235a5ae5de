/*
 * Passes the same `service` to SecretStore in each call, so callers deal only in keys.
 */
#include "KeychainHelper.h"

#include "AppLog.h"
#include "SecretStore.h"

namespace KeychainHelper {

void save(const QString &key, const QString &value)
{
    const SecretStore::Status status =
        SecretStore::store(service, key, QStringLiteral("Orvella: ") + key, value);
    // A failure ends in the log, as save() returns nothing; a caller that must know has to load()
    // the key again.
    if (!status.ok) {
        appLog(QStringLiteral("[Murmo] ERROR: Keychain save failed for '%1': %2").arg(key).arg(status.code));
        if (!status.message.isEmpty())
            appLog(QStringLiteral("[Murmo] ERROR: Keychain: %1").arg(status.message));
    }
}

std::optional<QString> load(const QString &key)
{
    return SecretStore::lookup(service, key);
}

void remove(const QString &key)
{
    SecretStore::remove(service, key);
}

} // namespace KeychainHelper
