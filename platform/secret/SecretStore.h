#pragma once

#include <QString>

#include <optional>

// Small secrets in the desktop keyring (the freedesktop Secret Service, through libsecret).
// Items are keyed by the two attributes "service" and "account", so that
// `secret-tool lookup service S account A` finds them.
//
// Every call blocks until the keyring answers (it may ask the user to unlock it) and may be
// made from any thread; none of them should run on the main thread in normal operation.
// Values never appear in errors or logs.
namespace SecretStore {

struct Status {
    bool ok = false;
    int code = 0;     // the GError code when !ok (0 when none was given)
    QString message;  // the GError message when !ok
};

// Stores `value` under (service, account) in the default collection, replacing an item with
// the same attributes in one step.
Status store(const QString &service, const QString &account, const QString &label, const QString &value);

// The stored value, or nothing when there is no item or the keyring cannot be reached (then
// `status`, when given, says why).
std::optional<QString> lookup(const QString &service, const QString &account, Status *status = nullptr);

// Removes every item with these attributes; a missing item is not an error.
Status remove(const QString &service, const QString &account);

} // namespace SecretStore
