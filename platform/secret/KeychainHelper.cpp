/*
 * Forwards saves, reads and removals to SecretStore under one service name, and logs a failed save
 * or a locked item, since callers get no status back.
 */
#include "KeychainHelper.h"

#include "AppLog.h"
#include "SecretStore.h"

#include <QSet>

#include <mutex>

namespace KeychainHelper {

void save(const QString &key, const QString &value)
{
    const SecretStore::Status status =
        SecretStore::store(service, key, QStringLiteral("Orvella: ") + key, value);
    if (!status.ok) {
        appLog(QStringLiteral("[Murmo] ERROR: Keychain save failed for '%1': %2").arg(key).arg(status.code));
        if (!status.message.isEmpty())
            appLog(QStringLiteral("[Murmo] ERROR: Keychain: %1").arg(status.message));
    }
}

std::optional<QString> load(const QString &key)
{
    SecretStore::Status status;
    std::optional<QString> value = SecretStore::lookup(service, key, &status);
    // Other lookup failures, such as an unreachable keyring, are not logged and look like a
    // missing item to the caller.
    if (status.locked) {
        // Once per key: background work reads the same items again and again.
        static std::mutex mutex;
        static QSet<QString> reported;
        // Taken only after the lookup, so a slow keyring never makes other threads wait here.
        std::lock_guard lock(mutex);
        if (!reported.contains(key)) {
            reported.insert(key);
            appLog(QStringLiteral("[Murmo] Keychain: '%1' is in a locked keyring; treated as absent until it is unlocked").arg(key));
        }
    }
    return value;
}

void remove(const QString &key)
{
    // The status is dropped: an unreachable keyring is as silent here as a missing item.
    SecretStore::remove(service, key);
}

} // namespace KeychainHelper
