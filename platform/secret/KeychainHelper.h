#pragma once

#include <QString>

#include <optional>

// Short secrets of the program (tokens, API keys) in the desktop keyring, under the service
// "com.murmo.zeruzodevez" with the key as the account. Secrets never go to a plain file: with
// no keyring reachable, load() gives nothing and save() logs its error line.
//
// Each call blocks on the keyring (D-Bus), at most SecretStore::callTimeoutMs(), and never on an
// unlock prompt: an item in a locked keyring loads as nothing (logged once per key) and the
// keyring is asked, once per process, to show its unlock prompt. Call from tasks, not from the
// main thread, where possible. Safe from any thread.
namespace KeychainHelper {

inline const QString service = QStringLiteral("com.murmo.zeruzodevez");

// Replaces the item in one step, so a failed save keeps the old value. On failure logs
// "[Murmo] ERROR: Keychain save failed for '<key>': <code>".
void save(const QString &key, const QString &value);

std::optional<QString> load(const QString &key);

// A missing item is not an error; nothing is reported.
void remove(const QString &key);

} // namespace KeychainHelper
