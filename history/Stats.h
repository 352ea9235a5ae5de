#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

// Today's figures, from the local "stats.json" bucket of today or from the backend's reply.
struct TodayStats {
    qint64 words = 0;
    qint64 sessions = 0;   // dictations and meetings
    double duration = 0;   // seconds of recording
    qint64 avgWPM = 0;     // words / duration * 60, truncated; 0 when duration <= 0
};

// One readable element of the stored history, as shown by the history page and memory recall.
struct HistoryEntry {
    QUuid id;              // new at every read; not the stored "entry_id"
    QString ts;            // the stored "ts" text, unchanged
    qint64 words = 0;
    double wpm = 0;
    double duration = 0;   // seconds
    QString textPreview;
    QString fullText;      // "full_text", or the preview for entries without one (meetings)
};

// Usage statistics and dictation history kept in DataFolder::filePath("stats.json").
//
// Every operation works on the file as it is now, with its journal ("stats.json.journal"): a
// recording or a sync's marks append a line to the journal instead of writing the whole file,
// and the journal is folded into the file once it reaches an eighth of the file's size, so a
// change costs the same however long the history is. The file and its journal are the only
// source of truth and may be changed by other processes. Parsed contents are kept in memory between calls and reused
// while the file's identity (inode, size, modification time) is unchanged, so reading stays
// cheap however long the history grows.
//
// Thread safety: every operation may be called from any thread. All of them are serialised by
// one lock, so each changing operation is a complete read, change and atomic rewrite of the file
// that no other operation of this process can interleave with (a recording made while a sync
// marks entries is never lost). None of them throws, and only a recording reports a failure (by
// its result, for its caller to tell: a recording that could not be written is dropped); a file
// that cannot be read counts as empty and is set aside as it is read (a part that cannot be used
// is kept in a copy), so the user hears of it at once (SetAsideFiles); a journal that cannot take
// a line makes the change write the file whole; a failed write leaves the old file as it was.
//
// Dates: day buckets are local calendar days in the process's time zone (QDateTime local time,
// which follows $TZ); "now" comes from the clock set with setClock().
namespace Stats {

// One of the seven days of days().
struct Day {
    QDateTime date;        // local midnight starting the day
    qint64 words = 0;
    double duration = 0;   // seconds
};

// Totals for the status-bar menu and the backend's statistics sync.
struct Summary {
    qint64 totalWords;
    qint64 totalSessions;
    double totalMinutes;   // stored total seconds / 60
    qint64 averageWPM;
    qint64 daysActive;     // number of day buckets
};

// Records one delivered dictation of `durationSecs` seconds: totals, today's bucket and (when
// Config::shared().historyEnabled()) one history entry. False when the recording could not be
// written (the data folder or the file cannot be written): it is not kept, and what the file and
// its journal held stays as it was.
bool record(const QString &text, double durationSecs);
// As record(), counting `spokenWords` words instead of the text's: for an AI command, whose text
// recorded is the model's answer while the user spoke only the command.
bool record(const QString &text, double durationSecs, qint64 spokenWords);

// Records a finished meeting: like record(), with a meeting history entry whose preview is
// "Meeting — <segmentCount> segments, <words> words" and which keeps no full text.
bool recordMeeting(const QString &text, double durationSecs, qint64 segmentCount);

TodayStats today();

// The seven local days ending with the day of `endingOn`, oldest first.
std::vector<Day> days(const QDateTime &endingOn);

// Consecutive active days up to the day of `date`; a day without a dictation yet does not end
// a streak that ran until the day before.
qint64 streak(const QDateTime &date);

// Minutes saved against typing at 40 words per minute; never below 0.
double minutesSaved(const std::vector<Day> &days);

Summary summary();

// "0 min", "<n> min" or "<x.x> hrs".
QString timeSavedText(const TodayStats &today);
// "0 min", "<n> min", "<x.x> hrs" or "<x.x> days".
QString totalTimeSavedText(const Summary &summary);

// Every readable history entry, newest first.
std::vector<HistoryEntry> history();
// The newest `limit` readable entries, newest first. Reads only as far back as it needs, so a
// page of the newest entries costs the same with ten or fifty thousand stored.
std::vector<HistoryEntry> history(size_t limit);

// The stored history entries the backend has not accepted yet, as stored (every member they
// have), in file order. Entries written without "entry_id" get one (and "synced": false) here,
// and the file is saved when any did.
std::vector<nlohmann::json> unsyncedEntries();

// Sets "synced": true on every history entry whose "entry_id" is in `entryIds`, then saves.
void markSynced(const QSet<QString> &entryIds);

// The backend's copy of the statistics, from its reply to the last accepted sync.
struct ServerStats {
    qint64 totalWords = 0;         // "total_words"
    qint64 totalSessions = 0;      // "total_sessions"
    double totalDurationSecs = 0;  // "total_duration_secs"
    qint64 daysActive = 0;         // "days_active"
    TodayStats today;              // the reply's bucket for `day`; zeros when it has none
    QString day;                   // dayKey() of the local day the reply was taken for
    // The reply's "history" read like history(), but in the reply's order.
    std::vector<HistoryEntry> history;
};

// Takes the backend's reply to a statistics sync and replaces serverToday() and serverStats()
// with its figures (members missing or of the wrong type count as 0 or empty). Keeps them in
// memory only: the file is not touched.
void mergeRemote(const nlohmann::json &reply);

// The backend's figures for today from the last mergeRemote(); absent until the first one, and
// absent again once the day it was taken for is over (a reply kept from yesterday never stands
// for today). Read under the store's lock, so a caller gets one whole reply's figures.
std::optional<TodayStats> serverToday();

// Everything the last mergeRemote() kept; absent until the first one.
std::optional<ServerStats> serverStats();

// Memory recall: the most recent qualifying history entries (at most `limit`, at least 3 words
// each, within the time window named in `query`: "today", "yesterday", "last week", ...) as a
// numbered list with readable dates; nothing when no entry qualifies.
std::optional<QString> memoryContext(const QString &query, int limit);

// Writes what the journal holds into the file now (a recording appends to the journal, which is
// folded into the file once it reaches an eighth of the file's size; see StatsStore.h): for tools
// and tests that read the file itself. The journal stays beside the file between runs (a copy of
// the data folder keeps it, see StatsStore.h).
void foldJournal();

// Folds the journal only once it has reached its share of the file, as a recording would; else
// does nothing, after two looks at the disk. What the program does at quit: a quit after a few
// dictations writes nothing, however long the history is.
void foldJournalWhenDue();

// Gives a file without a generation (one an earlier version or another program wrote) its
// generation, the name its journal gives it, which every copy of the file keeps: writes the
// file whole with what its journal holds, as a fold does. The store's lock is held only to
// copy what is written and to put the new file in its place, never while it is written, so a
// recording made meanwhile never waits for the write (it makes the write give up, and the next
// one takes it too; `whileWritten`, for tests, runs once the new file is written and before it
// takes the file's place). Call it on a task, not on a dictation's way: the program does at
// start. True when the file has a generation afterwards, or there is none to give (no file, or
// one that cannot be used as it is, which the next change writes whole).
bool giveGeneration(const std::function<void()> &whileWritten = {});

// The file, DataFolder::filePath("stats.json").
QString filePath();

// "yyyy-MM-dd" of the local day that holds `date`.
QString dayKey(const QDateTime &date);

// Words separated by spaces (U+0020 only); 0 for a text of horizontal white space.
qint64 countWords(const QString &text);

// Replaces the source of "now" (QDateTime::currentDateTime() by default; an empty function
// restores it). For tests.
void setClock(std::function<QDateTime()> clock);

} // namespace Stats
