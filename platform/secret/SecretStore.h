#pragma once

#include <QString>

#include <optional>

// Small secrets in the desktop keyring (the freedesktop Secret Service, through libsecret).
// Items are keyed by the two attributes "service" and "account", so that
// `secret-tool lookup service S account A` finds them.
//
// Every call blocks until the keyring answers, at most callTimeoutMs(), and may be made from
// any thread; none of them should run on the main thread in normal operation. No call ever
// waits on an unlock prompt: an item in a locked keyring reads as absent (Status::locked) and a
// save into a locked keyring fails; either asks the keyring to show its unlock prompt, at most
// once per process, on a thread of its own that nobody waits for. Values never appear in errors
// or logs.
namespace SecretStore {

// Bound of each call to the keyring daemon (a stopped or hung daemon never holds a caller
// longer): 3 s, or ORVELLA_KEYRING_CALL_MS when set (the test session gives a keyring daemon
// starved by a busy machine longer; read at every call).
int callTimeoutMs();

struct Status {
    bool ok = false;
    int code = 0;         // the GError code when !ok (0 when none was given)
    QString message;      // the GError message (or our reason) when !ok
    bool locked = false;  // lookup: a matching item exists but its keyring is locked
};

// Stores `value` under (service, account) in the default collection, replacing an item with
// the same attributes in one step (the old value stays until the new one is in place).
Status store(const QString &service, const QString &account, const QString &label, const QString &value);

// The stored value, or nothing when there is no item, the item is locked or the keyring cannot
// be reached (then `status`, when given, says why).
std::optional<QString> lookup(const QString &service, const QString &account, Status *status = nullptr);

// Removes every item with these attributes; a missing item is not an error.
Status remove(const QString &service, const QString &account);

// True once an unlock prompt was asked for in this process.
bool unlockPromptRequested();

} // namespace SecretStore
