// What the statistics file and the backend's last reply tell: today's and the week's figures,
// the totals, the history, memory recall.

#include "StatsStore.h"

#include "DateSkeleton.h"
#include "InternetDateTime.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace StatsStore;

namespace {

constexpr double typingWordsPerMinute = 40;

// words / seconds * 60 truncated toward zero; 0 without a positive duration or when the
// figure does not fit (only possible with a hand-edited file or reply).
qint64 wordsPerMinute(qint64 words, double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double wpm = double(words) / seconds * 60.0;
    if (!std::isfinite(wpm) || wpm >= 9.2233720368547758e18 || wpm <= -9.2233720368547758e18)
        return 0;
    return qint64(wpm);
}

// ---- memory recall --------------------------------------------------------------------------

std::optional<QDateTime> recallCutoff(const QString &query, const QDateTime &now)
{
    const QString q = query.toLower();
    const QDateTime local = now.toLocalTime();
    QDateTime cutoff;
    if (q.contains(u"today"))
        cutoff = local.date().startOfDay();
    else if (q.contains(u"yesterday"))
        cutoff = local.date().addDays(-1).startOfDay();
    else if (q.contains(u"last week") || q.contains(u"this week"))
        cutoff = local.addDays(-7);
    else if (q.contains(u"last month") || q.contains(u"this month"))
        cutoff = local.addMonths(-1);
    else
        return std::nullopt;
    return cutoff.isValid() ? std::optional(cutoff) : std::nullopt;
}

} // namespace

namespace Stats {

TodayStats today()
{
    Store &s = store();
    StoreLock lock(s);
    ensureLoaded(s);
    TodayStats result;
    if (const json *bucket = bucketOf(s.cache, dayKey(nowLocked(s)))) {
        result.words = countOf(*bucket, "words");
        result.sessions = countOf(*bucket, "sessions");
        result.duration = numberOf(*bucket, "duration");
        result.avgWPM = wordsPerMinute(result.words, result.duration);
    }
    return result;
}

std::vector<Day> days(const QDateTime &endingOn)
{
    Store &s = store();
    StoreLock lock(s);
    ensureLoaded(s);
    const QDate last = endingOn.toLocalTime().date();
    std::vector<Day> result;
    for (int i = 6; i >= 0; --i) {
        const QDate date = last.addDays(-i);
        if (!date.isValid())
            continue;
        Day day{date.startOfDay(), 0, 0};
        if (const json *bucket = bucketOf(s.cache, dayKeyOf(date))) {
            day.words = countOf(*bucket, "words");
            day.duration = numberOf(*bucket, "duration");
        }
        result.push_back(day);
    }
    return result;
}

qint64 streak(const QDateTime &date)
{
    Store &s = store();
    StoreLock lock(s);
    ensureLoaded(s);
    const auto sessionsOn = [&](const QDate &day) -> std::optional<qint64> {
        const json *bucket = bucketOf(s.cache, dayKeyOf(day));
        return bucket ? wholeNumber(member(*bucket, "sessions")) : std::nullopt;
    };
    QDate day = date.toLocalTime().date();
    if (sessionsOn(day).value_or(0) == 0)
        day = day.addDays(-1);
    qint64 count = 0;
    while (day.isValid()) {
        const auto sessions = sessionsOn(day);
        if (!sessions || *sessions < 1)
            break;
        ++count;
        day = day.addDays(-1);
    }
    return count;
}

double minutesSaved(const std::vector<Day> &days)
{
    double words = 0;
    double seconds = 0;
    for (const Day &day : days) {
        words += double(day.words);
        seconds += day.duration;
    }
    const double minutes = words / typingWordsPerMinute - seconds / 60.0;
    return minutes > 0 ? minutes : 0;
}

Summary summary()
{
    Store &s = store();
    StoreLock lock(s);
    ensureLoaded(s);
    const json &doc = s.cache.doc;
    const qint64 words = countOf(doc, "total_words");
    const double seconds = numberOf(doc, "total_duration_secs");
    const json *daily = member(doc, "daily");
    return Summary{
        .totalWords = words,
        .totalSessions = countOf(doc, "total_sessions"),
        .totalMinutes = seconds / 60.0,
        .averageWPM = wordsPerMinute(words, seconds),
        .daysActive = daily && daily->is_object() ? qint64(daily->size()) : 0,
    };
}

QString timeSavedText(const TodayStats &today)
{
    const double minutes = double(today.words) / typingWordsPerMinute - today.duration / 60.0;
    if (!(minutes > 0))
        return QStringLiteral("0 min");
    if (minutes >= 60)
        return QString::asprintf("%.1f hrs", minutes / 60.0);
    if (minutes < 1)
        return QStringLiteral("0 min");
    return QStringLiteral("%1 min").arg(qint64(minutes));
}

QString totalTimeSavedText(const Summary &summary)
{
    const double minutes = double(summary.totalWords) / typingWordsPerMinute - summary.totalMinutes;
    if (!(minutes > 0))
        return QStringLiteral("0 min");
    if (minutes >= 1440)
        return QString::asprintf("%.1f days", minutes / 1440.0);
    if (minutes >= 60)
        return QString::asprintf("%.1f hrs", minutes / 60.0);
    if (minutes < 1)
        return QStringLiteral("0 min");
    return QStringLiteral("%1 min").arg(qint64(minutes));
}

std::vector<HistoryEntry> history()
{
    return history(std::numeric_limits<size_t>::max());
}

std::vector<HistoryEntry> history(size_t limit)
{
    std::vector<HistoryEntry> result;
    {
        Store &s = store();
        StoreLock lock(s);
        ensureLoaded(s);
        // Reading needs no copy of a pending text: the entries are parsed from the version of
        // the file that was scanned, mapped again.
        FileMapping mapping;
        QByteArrayView text;
        if (s.cache.textPending) {
            FileIdentity identity;
            bool missing = false;
            QString problem;
            if (mapping.map(Stats::filePath(), maxFileBytes, &identity, &missing, &problem)
                && identity == s.cache.identity)
                text = mapping.view();
            else if (!ensureText(s))
                return result;
        }
        const Cache &c = s.cache;
        const size_t count = historySize(c);
        result.reserve(std::min(count, limit));
        for (size_t i = count; i-- > 0 && result.size() < limit;) {
            if (auto entry = toHistoryEntry(entryAt(c, i, text)))
                result.push_back(*std::move(entry));
        }
    }
    // Fresh random version-4 identifiers, drawn in one go: one random call per entry would
    // dominate the cost of a long history.
    std::vector<quint32> random(result.size() * 4);
    QRandomGenerator::global()->fillRange(random.data(), qsizetype(random.size()));
    for (size_t i = 0; i < result.size(); ++i) {
        auto *bytes = reinterpret_cast<unsigned char *>(&random[i * 4]);
        bytes[6] = (bytes[6] & 0x0F) | 0x40;
        bytes[8] = (bytes[8] & 0x3F) | 0x80;
        result[i].id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    }
    return result;
}

void mergeRemote(const json &reply)
{
    ServerStats server;
    server.totalWords = countOf(reply, "total_words");
    server.totalSessions = countOf(reply, "total_sessions");
    server.totalDurationSecs = numberOf(reply, "total_duration_secs");
    server.daysActive = countOf(reply, "days_active");
    if (const json *history = member(reply, "history"); history && isArrayOfObjects(*history)) {
        server.history.reserve(history->size());
        for (const json &element : *history) {
            if (auto entry = toHistoryEntry(element)) {
                entry->id = QUuid::createUuid();
                server.history.push_back(*std::move(entry));
            }
        }
    }

    Store &s = store();
    StoreLock lock(s);
    server.day = dayKey(nowLocked(s));
    const json *daily = member(reply, "daily");
    if (daily && isObjectOfObjects(*daily)) {
        if (const json *bucket = member(*daily, server.day.toStdString().c_str())) {
            server.today.words = countOf(*bucket, "words");
            server.today.sessions = countOf(*bucket, "sessions");
            server.today.duration = numberOf(*bucket, "duration");
            server.today.avgWPM = wordsPerMinute(server.today.words, server.today.duration);
        }
    }
    s.server = std::move(server);
}

std::optional<TodayStats> serverToday()
{
    Store &s = store();
    StoreLock lock(s);
    if (!s.server || s.server->day != dayKey(nowLocked(s)))
        return std::nullopt;
    return s.server->today;
}

std::optional<ServerStats> serverStats()
{
    Store &s = store();
    StoreLock lock(s);
    return s.server;
}

std::optional<QString> memoryContext(const QString &query, int limit)
{
    const std::vector<HistoryEntry> entries = history();
    if (entries.empty())
        return std::nullopt;
    QDateTime now;
    {
        Store &s = store();
        StoreLock lock(s);
        now = nowLocked(s);
    }
    const std::optional<QDateTime> cutoff = recallCutoff(query, now);

    struct Kept {
        const HistoryEntry *entry;
        std::optional<QDateTime> moment;
    };
    std::vector<Kept> kept;
    const size_t wanted = size_t(std::max(limit, 0));
    bool anyPassed = false;
    for (const HistoryEntry &entry : entries) {
        if (entry.words < 3 || entry.fullText.contains(u"no matching entries found", Qt::CaseInsensitive))
            continue;
        const std::optional<QDateTime> moment = parseInternetDateTime(entry.ts);
        if (cutoff && moment && *moment < *cutoff)
            continue;
        anyPassed = true;
        if (kept.size() >= wanted)
            break;
        kept.push_back({&entry, moment});
    }
    if (!anyPassed)
        return std::nullopt;

    const DateSkeleton dates = DateSkeleton::mediumDateShortTime();
    QString text = QStringLiteral("Here are the user's %1 most recent dictation entries:\n\n").arg(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const QString date = kept[i].moment ? dates.format(kept[i].moment->toLocalTime()) : kept[i].entry->ts;
        text += QStringLiteral("[%1] %2:\n").arg(i + 1).arg(date);
        text += kept[i].entry->fullText;
        text += QStringLiteral("\n\n");
    }
    return text;
}

} // namespace Stats
