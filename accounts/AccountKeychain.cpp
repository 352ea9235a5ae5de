/*
 * Connects the sign-in flows to the system keyring and turns a save that cannot report failure
 * into a checked one.
 */
#include "AccountKeychain.h"

#include "AppLog.h"
#include "KeychainHelper.h"

AccountKeychain AccountKeychain::system()
{
    return {
        .save = [](const QString &key, const QString &value) { KeychainHelper::save(key, value); },
        .load = [](const QString &key) { return KeychainHelper::load(key); },
        .remove = [](const QString &key) { KeychainHelper::remove(key); },
    };
}

bool AccountKeychain::saveVerified(const QList<QPair<QString, QString>> &items) const
{
    for (const auto &[key, value] : items)
        save(key, value);
    // save() returns nothing, so a lost write shows only here. A missing item loads as an empty
    // optional, which differs from every QString, even an empty one, so it counts as a mismatch.
    for (const auto &[key, value] : items) {
        if (load(key) != value) {
            appLog(QStringLiteral("[Murmo] ERROR: Keychain: '%1' did not read back after saving; the account is not kept")
                       .arg(key));
            for (const auto &item : items)
                remove(item.first);
            return false;
        }
    }
    return true;
}

QString keyringNeededMessage()
{
    return QStringLiteral("Could not save your account. Signing in needs a running keyring "
                          "(Secret Service, such as GNOME Keyring or KWallet).");
}
