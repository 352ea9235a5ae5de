/*
 * Keeps no statistics: the calls that record, merge or mark entries discard their arguments, and
 * the queries answer empty, zero or nullopt whatever they are given. Only filePath() and dayKey()
 * work out a result.
 */
#include "Stats.h"

#include "DataFolder.h"

namespace Stats {

void record(const QString &, double) {}
void recordMeeting(const QString &, double, qint64) {}
TodayStats today() { return {}; }
std::vector<Day> days(const QDateTime &) { return {}; }
qint64 streak(const QDateTime &) { return 0; }
double minutesSaved(const std::vector<Day> &) { return 0; }
Summary summary() { return {0, 0, 0, 0, 0}; }
QString timeSavedText(const TodayStats &) { return {}; }
QString totalTimeSavedText(const Summary &) { return {}; }
std::vector<HistoryEntry> history() { return {}; }
std::vector<nlohmann::json> unsyncedEntries() { return {}; }
void markSynced(const QSet<QString> &) {}
void mergeRemote(const nlohmann::json &) {}
std::optional<TodayStats> serverToday() { return std::nullopt; }
std::optional<QString> memoryContext(const QString &, int) { return std::nullopt; }
QString filePath() { return DataFolder::filePath(QStringLiteral("stats.json")); }
// The key follows the local calendar day: an instant at 23:30 UTC gets the next day's key where
// local time is UTC+2.
QString dayKey(const QDateTime &date) { return date.toLocalTime().date().toString(Qt::ISODate); }
qint64 countWords(const QString &) { return 0; }
void setClock(std::function<QDateTime()>) {}

} // namespace Stats
