#include "IcsEventStore.h"

#include "AppLog.h"
#include "IcsCalendarFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 cacheAheadSeconds = 3600;

// Whether an occurrence of a wider expansion belongs to [from, to], by the rule of
// IcsCalendarFile::occurrences: it overlaps the window, or, without an end, starts inside it.
// An event without a start is always listed.
bool overlaps(const CalendarEvent &event, const QDateTime &from, const QDateTime &to)
{
    if (!event.start.isValid())
        return true;
    if (event.start > to)
        return false;
    if (!event.end.isValid())
        return event.start >= from;
    return std::max(event.start, event.end) > from;
}

} // namespace

IcsEventStore::IcsEventStore(Environment environment) : environment_(std::move(environment)) {}

IcsEventStore::~IcsEventStore() = default;

QStringList IcsEventStore::sourcePaths() const
{
    QStringList paths;
    for (const QString &folder : environment_.folders) {
        const QDir dir(folder);
        // A folder of .ics files, or a folder of calendar folders each holding calendar.ics.
        for (const QString &name : dir.entryList({u"*.ics"_s}, QDir::Files | QDir::Readable, QDir::Name))
            paths << dir.filePath(name);
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = dir.filePath(sub + u"/calendar.ics"_s);
            if (QFileInfo(path).isFile())
                paths << path;
        }
    }
    return paths;
}

bool IcsEventStore::hasAccess()
{
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        for (const QString &path : sourcePaths()) {
            const auto contents = IcsCalendarFile::readContents(path);
            if (contents && IcsCalendarFile::looksLikeCalendar(*contents)) {
                found = true;
                break;
            }
        }
    }
    // The keyring is asked only once there is a calendar to read (a look for one comes every
    // 30 s while there is none).
    if (!found)
        return false;
    const QStringList emails = environment_.userEmails ? environment_.userEmails() : QStringList();
    std::lock_guard lock(mutex_);
    userEmails_ = emails;
    return true;
}

bool IcsEventStore::foundCalendar()
{
    std::lock_guard lock(mutex_);
    return foundCalendar_;
}

void IcsEventStore::skip(const QString &path, FileState &state, const QByteArray &digest, const QString &why)
{
    state.skippedDigest = digest;
    if (state.loggedDigest == digest)
        return;
    state.loggedDigest = digest;
    appLog(u"[Murmo] ERROR: Calendar file skipped ("_s + why + u"): "_s + path);
}

std::vector<CalendarEvent> IcsEventStore::events(const QDateTime &from, const QDateTime &to)
{
    std::lock_guard lock(mutex_);
    const QStringList paths = sourcePaths();
    // Files that disappeared are forgotten.
    for (auto it = files_.begin(); it != files_.end();) {
        if (paths.contains(it.key()))
            ++it;
        else
            it = files_.erase(it);
    }

    // What an expansion depends on beside the file: the user's addresses and, for floating
    // times and dates, the system's zone.
    const QByteArray context = userEmails_.join(u'\n').toUtf8() + '\0' + QTimeZone::systemTimeZoneId();
    const QDateTime expandTo = to.addSecs(cacheAheadSeconds);

    // Each file's occurrences, kept in the order of the files.
    std::vector<std::vector<CalendarEvent>> perFile(size_t(paths.size()));
    auto keep = [&](size_t file, const std::vector<CalendarEvent> &events) {
        for (const CalendarEvent &event : events) {
            if (overlaps(event, from, to))
                perFile[file].push_back(event);
        }
    };
    std::vector<CalendarReader::Source> sources;
    std::vector<QByteArray> digests;
    std::vector<size_t> fileOf;
    foundCalendar_ = false;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        const QString &path = paths[index];
        FileState &state = files_[path];
        auto contents = IcsCalendarFile::readContents(path);
        if (!contents) {
            if (!state.reportedUnreadable) {
                state.reportedUnreadable = true;
                appLog(u"[Murmo] ERROR: Calendar file could not be read: "_s + path);
            }
            continue;
        }
        foundCalendar_ = foundCalendar_ || IcsCalendarFile::looksLikeCalendar(*contents);
        const QByteArray digest = QCryptographicHash::hash(*contents, QCryptographicHash::Sha256);
        if (digest == state.skippedDigest)
            continue;
        if (state.cachedKey == digest + context && state.cachedFrom <= from && to <= state.cachedTo) {
            keep(size_t(index), state.cachedEvents);
            continue;
        }
        state.cachedKey.clear();
        sources.push_back({path, std::move(*contents)});
        digests.push_back(digest);
        fileOf.push_back(size_t(index));
    }

    const auto results = CalendarReader::read(sources, from, expandTo, userEmails_, environment_.reader);
    for (size_t i = 0; i < results.size(); ++i) {
        const QString &path = sources[i].path;
        FileState &state = files_[path];
        const QByteArray &digest = digests[i];
        switch (results[i].outcome) {
        case CalendarReader::Outcome::Read:
            state.reportedUnreadable = false;
            state.timedOutDigest.clear();
            state.cachedKey = digest + context;
            state.cachedFrom = from;
            state.cachedTo = expandTo;
            state.cachedEvents = results[i].events;
            keep(fileOf[i], results[i].events);
            break;
        case CalendarReader::Outcome::NoCalendar:
            state.skippedDigest = digest; // parsed again only once it changes
            if (!state.reportedUnreadable) {
                state.reportedUnreadable = true;
                appLog(u"[Murmo] ERROR: Calendar file could not be read: "_s + path);
            }
            break;
        case CalendarReader::Outcome::OverBudget:
            skip(path, state, digest, u"its recurrences are too costly to expand"_s);
            break;
        case CalendarReader::Outcome::TooDeep:
            skip(path, state, digest, u"its components are nested too deeply"_s);
            break;
        case CalendarReader::Outcome::TimedOut:
        case CalendarReader::Outcome::Failed:
        case CalendarReader::Outcome::Invalid:
            // Once may be the machine's load or an unlucky fork; twice is the file.
            if (state.timedOutDigest == digest)
                skip(path, state, digest, u"reading it did not finish"_s);
            else
                state.timedOutDigest = digest;
            break;
        }
    }
    std::vector<CalendarEvent> all;
    for (auto &events : perFile)
        all.insert(all.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    return all;
}
