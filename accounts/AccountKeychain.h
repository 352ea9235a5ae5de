#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// The account items in the keyring (service "com.murmo.zeruzodevez"), written by both sign-in
// flows. "google_refresh_token" existing means signed in, for Google and Apple alike.
namespace AccountItems {
inline const QString accessToken = QStringLiteral("google_access_token");
inline const QString refreshToken = QStringLiteral("google_refresh_token");
inline const QString tokenExpiry = QStringLiteral("google_token_expiry");
inline const QString userEmail = QStringLiteral("google_user_email");
inline const QString userName = QStringLiteral("google_user_name");
inline const QString authProvider = QStringLiteral("auth_provider");
} // namespace AccountItems

// How the flows reach the keyring. The default is KeychainHelper; tests may hand in a map.
// The functions are called from tasks and must be safe from any thread.
struct AccountKeychain {
    std::function<void(const QString &key, const QString &value)> save;
    std::function<std::optional<QString>(const QString &key)> load;
    std::function<void(const QString &key)> remove;

    static AccountKeychain system();

    // Saves every item in order, then reads each back. When one did not come back as written,
    // the items of this call are removed again (so no half-written account stays) and the
    // result is false. Blocks on the keyring.
    bool saveVerified(const QList<QPair<QString, QString>> &items) const;
};

// The user-facing text of a sign-in that could not keep the account.
QString keyringNeededMessage();
