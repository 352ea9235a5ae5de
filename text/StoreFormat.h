#pragma once

#include "WriteOutcome.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The field spellings shared by the vocabulary and snippet files: identifiers as canonical
// upper-case UUIDs, dates as ISO-8601 internet date-times in whole seconds.
namespace StoreFormat {

// A new random identifier.
QUuid newId();

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": 36 characters, upper-case hexadecimal.
QString idText(const QUuid &id);

// Accepts the canonical 8-4-4-4-12 form in either letter case, nothing else (no braces).
std::optional<QUuid> parseId(const std::string &text);

// The current time, cut to whole seconds so that what is kept in memory equals what is stored.
QDateTime now();

// "2025-03-01T09:30:00Z" (UTC, whole seconds).
QString dateText(const QDateTime &date);

// An internet date-time without fractional seconds, ending in "Z" or a UTC offset, as UTC;
// nothing for anything else.
std::optional<QDateTime> parseDate(const std::string &text);

// The largest store file read: far above any real vocabulary or snippet list.
inline constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

// A store's file parsed as JSON. Nothing when the file is missing; a file that cannot be
// read, is not valid JSON, is larger than kMaxFileBytes or nested deeper than
// CappedJson::kDefaultMaxDepth is moved aside (and logged) and gives nothing too.
std::optional<nlohmann::json> readFile(const QString &path);

// A hit count: a whole number, also in the float form ("2.0") other writers produce.
std::optional<qint64> parseCount(const nlohmann::json &value);

// `count` + 1, held at the largest count instead of wrapping.
qint64 addOne(qint64 count);

// Whether dateText(date) gives a date that parseDate reads back: a valid date in the years
// 1 to 9999.
bool isWritableDate(const QDateTime &date);

// Writes a store's JSON array compactly and atomically (creating the folder); errors are
// logged, the old file is kept. A document over kMaxFileBytes is not written (it could not be
// read back): the old file is kept and the refusal logged. Returns what became of the write.
WriteOutcome writeArrayFile(const QString &path, const nlohmann::json &array);

// Hands a store's write outcome to the main thread: a failed write first runs `undo` there
// (unless `store` is gone), which takes the caller's change back out of the store's list, so
// that the list holds what the file holds when `written` (when set) hears of it. Call it from
// the store's queue, after the write.
void reportWrite(const QObject *store, WriteOutcome outcome, std::function<void()> undo, WriteReceiver written);

// A copy of `text` in storage of its own. The stores keep nothing that a caller or their
// writer thread shares: Qt's implicit sharing tests its reference count without acquire
// ordering, so a block read on one thread, released, and then changed in place on another
// is a data race.
QString unshared(const QString &text);

} // namespace StoreFormat
