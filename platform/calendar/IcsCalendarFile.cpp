#include "IcsCalendarFile.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QTimeZone>

#include <libical/ical.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr qint64 secondsPerDay = 86400;
// The iterator is moved this far before the window (beside the event's length): it covers an
// hour that a daylight-saving change repeats or skips.
constexpr qint64 skipMarginSeconds = 2 * 3600;
// Widest window for which the dates a rule allows are checked one by one.
constexpr qint64 maxCheckedDays = 400;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The zone database location that a TZID names, when it names one this system knows:
// "Europe/Berlin", also in Evolution's spelling "/freeassociation.sourceforge.net/Europe/Berlin"
// (with or without "Tzfile/"). libical opens /usr/share/zoneinfo/ + the location for a zone it
// has not loaded yet, so only plain names of zones that the system lists may reach it; "../",
// absolute paths and names of other files never do.
QByteArray knownZoneLocation(const char *tzid)
{
    QByteArray location(tzid);
    for (const char *prefix : {"/freeassociation.sourceforge.net/", "/softwarestudio.org/"}) {
        if (location.startsWith(prefix)) {
            location = location.mid(qsizetype(strlen(prefix)));
            if (location.startsWith("Tzfile/"))
                location = location.mid(7);
            break;
        }
    }
    if (location.isEmpty() || location.size() > 64)
        return {};
    bool segmentStart = true;
    for (const char c : location) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '+';
        if (c == '/') {
            if (segmentStart)
                return {};
            segmentStart = true;
            continue;
        }
        // A segment starts with a letter: no "..", no "-option", no hidden names.
        if (!plain || (segmentStart && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))))
            return {};
        segmentStart = false;
    }
    if (segmentStart)
        return {};
    if (location != "UTC" && location != "GMT" && !QTimeZone::isTimeZoneIdAvailable(location))
        return {};
    return location;
}

// A time's zone as the event names it: the file's VTIMEZONE of that TZID, else a zone of the
// system's database that the TZID names; nothing (floating time) otherwise.
icaltimezone *zoneFor(icalproperty *property, icalcomponent *event)
{
    icalparameter *param = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!param)
        return nullptr;
    const char *tzid = icalparameter_get_tzid(param);
    if (!tzid)
        return nullptr;
    for (icalcomponent *c = event; c; c = icalcomponent_get_parent(c)) {
        if (icaltimezone *zone = icalcomponent_get_timezone(c, tzid))
            return zone;
    }
    const QByteArray location = knownZoneLocation(tzid);
    if (location.isEmpty())
        return nullptr;
    return icaltimezone_get_builtin_timezone(location.constData());
}

icaltimetype withZone(icaltimetype time, icalproperty *property, icalcomponent *event)
{
    if (icaltime_is_null_time(time) || time.is_date || icaltime_is_utc(time))
        return time;
    time.zone = zoneFor(property, event);
    return time;
}

qint64 zonedSeconds(const icaltimetype &time);

// Seconds since 1970 of a libical time: dates and floating times are local time.
std::optional<qint64> secondsOf(const icaltimetype &time)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    if (time.is_date)
        return QDate(time.year, time.month, time.day).startOfDay().toSecsSinceEpoch();
    if (icaltime_is_utc(time))
        return qint64(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
    if (time.zone)
        return zonedSeconds(time);
    const QDateTime local(QDate(time.year, time.month, time.day),
                          QTime(time.hour, time.minute, time.second), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

// Wall-clock arithmetic: a time's fields read as if they were UTC, so that a day is always
// 86,400 s. Recurrences are expanded on the wall clock of the event's zone and only then turned
// into absolute times: a daylight-saving change then moves no later occurrence.
qint64 wallSeconds(const icaltimetype &time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second), Qt::UTC)
        .toSecsSinceEpoch();
}

icaltimetype wallTime(qint64 seconds, bool isDate)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    icaltimetype time = icaltime_null_time();
    time.year = t.date().year();
    time.month = t.date().month();
    time.day = t.date().day();
    if (!isDate) {
        time.hour = t.time().hour();
        time.minute = t.time().minute();
        time.second = t.time().second();
    }
    time.is_date = isDate ? 1 : 0;
    return time;
}

// The wall-clock reading (as wallSeconds) of the absolute time `seconds` in `zone`, or in local
// time for a floating time or a date.
qint64 wallSecondsAt(qint64 seconds, const icaltimezone *zone)
{
    if (!zone) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
        return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    }
    return wallSeconds(icaltime_from_timet_with_zone(time_t(seconds), 0, const_cast<icaltimezone *>(zone)));
}

// A wall-clock time of a zone as seconds since 1970, as RFC 5545 reads it: a time that a
// daylight-saving change skips counts with the offset from before the change (02:30 on the
// spring day is 03:30 summer time), a time it repeats is the first of the two.
qint64 zonedSeconds(const icaltimetype &time)
{
    const qint64 wall = wallSeconds(time);
    const qint64 guess = qint64(icaltime_as_timet_with_zone(time, time.zone));
    if (wallSecondsAt(guess, time.zone) != wall) {
        const qint64 before = guess - 6 * 3600;
        return wall - (wallSecondsAt(before, time.zone) - before);
    }
    for (const qint64 shift : {3600, 1800}) { // the lengths of the changes in use
        if (wallSecondsAt(guess - shift, time.zone) == wall)
            return guess - shift;
    }
    return guess;
}

template<size_t N>
std::vector<int> byValues(const short (&values)[N])
{
    std::vector<int> result;
    for (size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        result.push_back(values[i]);
    return result;
}

// Whether a rule's day filters (BYMONTH, BYMONTHDAY, BYYEARDAY and the weekdays of BYDAY) allow
// any day from `first` to `last`. Every occurrence of a rule lies on a day that all of them
// allow, so a rule that allows none there has no occurrence there.
bool allowsAnyDay(const icalrecurrencetype &rule, QDate first, QDate last, bool weekdays)
{
    const auto months = byValues(rule.by_month);
    const auto monthDays = byValues(rule.by_month_day);
    const auto yearDays = byValues(rule.by_year_day);
    std::vector<int> days;
    if (weekdays) {
        for (int value : byValues(rule.by_day))
            days.push_back(int(icalrecurrencetype_day_day_of_week(short(value)))); // 1 = Sunday
    }
    if (months.empty() && monthDays.empty() && yearDays.empty() && days.empty())
        return true;
    auto allowed = [](const std::vector<int> &list, int value, int count) {
        return list.empty() || std::any_of(list.begin(), list.end(), [&](int v) {
                   return v == value || (v < 0 && count + 1 + v == value);
               });
    };
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const int month = day.month();
        if (!months.empty()
            && std::none_of(months.begin(), months.end(),
                            [&](int v) { return icalrecurrencetype_month_month(short(v)) == month; }))
            continue;
        if (allowed(monthDays, day.day(), day.daysInMonth()) && allowed(yearDays, day.dayOfYear(), day.daysInYear())
            && (days.empty() || allowed(days, day.dayOfWeek() % 7 + 1, 7)))
            return true;
    }
    return false;
}

// Whether libical can expand a time zone's rule in bounded time: real zones change once or
// twice a year (FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU). libical expands a file's VTIMEZONE from its
// start up to the year asked for, with no bound of its own, so a rule of another frequency,
// many instants a year, or days that never come (February 30) would stall it.
bool isReasonableZoneRule(const icalrecurrencetype &rule)
{
    if (rule.freq != ICAL_YEARLY_RECURRENCE || rule.interval < 1 || rule.rscale)
        return false;
    qint64 perYear = 1;
    for (const size_t count : {byValues(rule.by_second).size(), byValues(rule.by_minute).size(),
                               byValues(rule.by_hour).size(), byValues(rule.by_day).size(),
                               byValues(rule.by_month_day).size(), byValues(rule.by_year_day).size(),
                               byValues(rule.by_week_no).size(), byValues(rule.by_month).size()})
        perYear *= qint64(std::max<size_t>(count, 1));
    return perYear <= 400 && allowsAnyDay(rule, QDate(2028, 1, 1), QDate(2028, 12, 31), false);
}

// Removes the VTIMEZONEs of `parent` that have a rule libical could not expand in bounded
// time; a TZID that named one falls back to the system's zone of that name, or floating time.
void dropUnreasonableZones(icalcomponent *parent)
{
    std::vector<icalcomponent *> dropped;
    for (icalcomponent *zone = icalcomponent_get_first_component(parent, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(parent, ICAL_VTIMEZONE_COMPONENT)) {
        bool reasonable = true;
        for (icalcomponent *part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part && reasonable;
             part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            for (icalproperty *p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p && reasonable;
                 p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY))
                reasonable = isReasonableZoneRule(icalproperty_get_rrule(p));
        }
        if (!reasonable)
            dropped.push_back(zone);
    }
    for (icalcomponent *zone : dropped) {
        icalcomponent_remove_component(parent, zone);
        icalcomponent_free(zone);
    }
}

struct Span
{
    qint64 start = 0;
    std::optional<qint64> duration; // seconds; nothing when the event has no end
};

QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// An all-day occurrence ends at the local midnight `days` after its start date.
QDateTime endOfAllDay(qint64 start, qint64 days)
{
    return fromSeconds(start).date().addDays(days).startOfDay();
}

} // namespace

struct IcsCalendarFile::Calendar
{
    icalcomponent *root = nullptr;
    std::vector<icalcomponent *> events;
    // Instances of a recurring event moved or changed by a RECURRENCE-ID component: the
    // series does not list them again.
    QHash<QString, QSet<qint64>> overridden;

    ~Calendar()
    {
        if (root)
            icalcomponent_free(root);
    }
};

IcsCalendarFile::IcsCalendarFile(QString path) : path_(std::move(path)) {}

IcsCalendarFile::~IcsCalendarFile() = default;

std::optional<QByteArray> IcsCalendarFile::readContents(const QString &path)
{
    // Non-blocking, so that a FIFO put in a calendar's place cannot hold the open; then only a
    // regular file is read (a link to one is followed, a device or FIFO is refused).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray contents;
    contents.reserve(qsizetype(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || contents.size() + n > maxFileBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        contents.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return contents;
}

bool IcsCalendarFile::looksLikeCalendar(const QByteArray &contents)
{
    return contents.left(4096).toUpper().contains("BEGIN:VCALENDAR");
}

bool IcsCalendarFile::refresh()
{
    const auto contents = readContents(path_);
    if (!contents) {
        calendar_.reset();
        return false;
    }
    // The contents decide, not the size and time stamp: an edit in place that keeps the size
    // can land within the file system's time-stamp granularity. Reading is cheap next to
    // parsing, which only a changed file costs.
    const QByteArray digest = QCryptographicHash::hash(*contents, QCryptographicHash::Sha256);
    if (calendar_ && digest == digest_)
        return true;
    digest_ = digest;
    return parse(*contents);
}

int IcsCalendarFile::nestingDepth(const QByteArray &contents)
{
    // libical reads up to the first NUL, unfolds a line that starts with a space or a tab into
    // the one before, and takes the name up to the first ';' or ':' less trailing white space.
    // A BEGIN pushes a component whatever its name, an END pops one.
    const char *text = contents.constData();
    const char *const end = text + qstrnlen(text, size_t(contents.size()));
    constexpr qsizetype longestName = 16; // "BEGIN" with white space after it
    int depth = 0;
    int deepest = 0;
    QByteArray name;
    bool inName = true;
    bool nameTooLong = false;
    auto lineEnded = [&] {
        while (!name.isEmpty() && strchr(" \t\r\v\f", name.back()))
            name.chop(1);
        if (!inName && !nameTooLong) { // only a name followed by its separator counts
            if (name.compare("BEGIN", Qt::CaseInsensitive) == 0)
                deepest = std::max(deepest, ++depth);
            else if (name.compare("END", Qt::CaseInsensitive) == 0)
                depth = std::max(0, depth - 1);
        }
        name.clear();
        inName = true;
        nameTooLong = false;
    };
    for (const char *p = text; p < end; ++p) {
        const char c = *p;
        if (c == '\n') {
            if (p + 1 < end && (p[1] == ' ' || p[1] == '\t')) {
                ++p; // a folded line goes on after its first character
                if (inName && !name.isEmpty() && name.back() == '\r')
                    name.chop(1);
                continue;
            }
            lineEnded();
            continue;
        }
        if (!inName)
            continue;
        if (c == ';' || c == ':')
            inName = false;
        else if (name.size() < longestName)
            name.append(c);
        else
            nameTooLong = true;
    }
    lineEnded();
    return deepest;
}

bool IcsCalendarFile::parse(const QByteArray &contents)
{
    calendar_.reset();
    nestedTooDeeply_ = false;
    if (nestingDepth(contents) > maxNestingDepth) {
        nestedTooDeeply_ = true;
        return false;
    }
    icalerror_set_errors_are_fatal(0);
    icalcomponent *root = icalparser_parse_string(contents.constData());
    if (!root)
        return false;
    auto calendar = std::make_unique<Calendar>();
    calendar->root = root;

    std::vector<icalcomponent *> calendars;
    const icalcomponent_kind kind = icalcomponent_isa(root);
    if (kind == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else if (kind == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    if (calendars.empty())
        return false;

    for (icalcomponent *cal : calendars) {
        dropUnreasonableZones(cal);
        for (icalcomponent *event = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT);
             event; event = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
            dropUnreasonableZones(event);
            calendar->events.push_back(event);
            if (icalproperty *rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
                const auto seconds =
                    secondsOf(withZone(icalproperty_get_recurrenceid(rid), rid, event));
                if (seconds)
                    calendar->overridden[text(icalcomponent_get_uid(event))].insert(*seconds);
            }
        }
    }
    calendar_ = std::move(calendar);
    return true;
}

bool IcsCalendarFile::overBudget() const
{
    if (exceededBudget_)
        return true;
    exceededBudget_ = steps_ > budget_.maxSteps || std::chrono::steady_clock::now() > deadline_;
    return exceededBudget_;
}

std::vector<CalendarEvent> IcsCalendarFile::occurrences(const QDateTime &from, const QDateTime &to,
                                                        const QStringList &userEmails) const
{
    return occurrences(from, to, userEmails, Budget());
}

std::vector<CalendarEvent> IcsCalendarFile::occurrences(const QDateTime &from, const QDateTime &to,
                                                        const QStringList &userEmails, Budget budget) const
{
    std::vector<CalendarEvent> result;
    budget_ = budget;
    steps_ = 0;
    exceededBudget_ = false;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget.maxMilliseconds);
    if (!calendar_)
        return result;
    const qint64 fromSeconds_ = from.toSecsSinceEpoch();
    const qint64 toSeconds = to.toSecsSinceEpoch();

    for (icalcomponent *event : calendar_->events) {
        if (overBudget())
            break;
        if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
            continue;

        CalendarEvent base;
        base.identifier = text(icalcomponent_get_uid(event));
        // The texts and attendees are read only for an event that has an occurrence in the
        // window: most events of a large calendar have none.
        bool detailsRead = false;
        auto readDetails = [&] {
            if (detailsRead)
                return;
            detailsRead = true;
            base.title = text(icalcomponent_get_summary(event));
            base.notes = text(icalcomponent_get_description(event));
            base.location = text(icalcomponent_get_location(event));
            if (icalproperty *url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
                base.url = text(icalproperty_get_url(url));
            for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
                 p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
                base.hasAttendees = true;
                CalendarEvent::Attendee attendee;
                QString address = text(icalproperty_get_attendee(p)).trimmed();
                if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                    address = address.mid(7);
                attendee.email = address;
                attendee.isCurrentUser = !address.isEmpty()
                    && std::any_of(userEmails.begin(), userEmails.end(), [&](const QString &mine) {
                           return mine.compare(address, Qt::CaseInsensitive) == 0;
                       });
                if (icalparameter *status = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
                    attendee.declined = icalparameter_get_partstat(status) == ICAL_PARTSTAT_DECLINED;
                base.attendees.append(attendee);
            }
        };

        icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        if (!startProperty) {
            // No start: listed once so that callers can skip it by their own rule.
            if (icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) == nullptr) {
                readDetails();
                result.push_back(base);
            }
            continue;
        }
        const icaltimetype dtstart = withZone(icalproperty_get_dtstart(startProperty), startProperty, event);
        const auto startSeconds = secondsOf(dtstart);
        if (!startSeconds)
            continue;
        base.allDay = dtstart.is_date;

        // The length of one occurrence: DTEND, else DURATION, else a day for a date and
        // nothing for a time (an event without an end).
        Span span{*startSeconds, std::nullopt};
        qint64 allDayDays = 1;
        if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
            const icaltimetype dtend = withZone(icalproperty_get_dtend(endProperty), endProperty, event);
            if (const auto endSeconds = secondsOf(dtend)) {
                span.duration = *endSeconds - *startSeconds;
                if (dtstart.is_date)
                    allDayDays = std::max<qint64>(1, QDate(dtstart.year, dtstart.month, dtstart.day)
                                                         .daysTo(QDate(dtend.year, dtend.month, dtend.day)));
            }
        } else if (icalproperty *durationProperty = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            span.duration = icaldurationtype_as_int(icalproperty_get_duration(durationProperty));
            if (dtstart.is_date)
                allDayDays = std::max<qint64>(1, *span.duration / secondsPerDay);
        } else if (dtstart.is_date) {
            span.duration = secondsPerDay;
        }

        auto overlaps = [&](qint64 start) {
            if (start > toSeconds)
                return false;
            const qint64 end = start + (span.duration ? std::max<qint64>(*span.duration, 0) : 0);
            return span.duration ? end > fromSeconds_ : start >= fromSeconds_;
        };
        auto occurrenceAt = [&](qint64 start) {
            readDetails();
            CalendarEvent occurrence = base;
            occurrence.start = fromSeconds(start);
            if (span.duration)
                occurrence.end = dtstart.is_date ? endOfAllDay(start, allDayDays)
                                                 : fromSeconds(start + *span.duration);
            return occurrence;
        };

        const bool recurring = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)
            || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
        const bool isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        if (!recurring || isOverride) {
            if (overlaps(*startSeconds))
                result.push_back(occurrenceAt(*startSeconds));
            continue;
        }

        // A recurring series: the first instance, every rule, every RDATE, less EXDATEs and
        // instances moved by an override.
        QSet<qint64> excluded = calendar_->overridden.value(base.identifier);
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            // Not icalproperty_get_exdate: it looks the TZID up in the zone database itself.
            const icaltimetype exdate = icalvalue_get_datetime(icalproperty_get_value(p));
            if (const auto seconds = secondsOf(withZone(exdate, p, event)))
                excluded.insert(*seconds);
        }
        std::vector<qint64> starts;
        const qint64 longest = span.duration ? std::max<qint64>(*span.duration, 0) : 0;
        // The rule runs on the wall clock of the event's zone (floating), its results are turned
        // into absolute times with that zone afterwards.
        const icaltimezone *eventZone = dtstart.is_date ? nullptr : dtstart.zone;
        icaltimetype ruleStart = dtstart;
        ruleStart.zone = nullptr;
        const qint64 ruleStartWall = wallSeconds(ruleStart);
        const qint64 windowFirstWall = wallSecondsAt(fromSeconds_ - longest, eventZone) - skipMarginSeconds;
        const qint64 windowLastWall = wallSecondsAt(toSeconds, eventZone) + skipMarginSeconds;
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            if (overBudget())
                break;
            icalrecurrencetype rule = icalproperty_get_rrule(p);
            if (rule.freq == ICAL_NO_RECURRENCE || rule.interval < 1)
                continue;
            if (!icaltime_is_null_time(rule.until)) {
                // UNTIL in the same wall clock as the rule.
                if (!rule.until.is_date && (rule.until.zone || icaltime_is_utc(rule.until))) {
                    const auto until = secondsOf(rule.until);
                    if (!until)
                        continue;
                    rule.until = wallTime(wallSecondsAt(*until, eventZone), false);
                }
                rule.until.zone = nullptr;
                if (wallSeconds(rule.until) < windowFirstWall)
                    continue; // over before the window
            }
            if (ruleStartWall > windowLastWall)
                continue; // begins after the window: only DTSTART itself, listed below
            // A rule whose days fall outside the window (or on no day at all, such as
            // February 30) is not expanded: libical would search for them for ever.
            if (!rule.rscale) {
                const QDate first = QDateTime::fromSecsSinceEpoch(std::max(windowFirstWall, ruleStartWall), Qt::UTC)
                                        .date().addDays(-1);
                const QDate last = QDateTime::fromSecsSinceEpoch(windowLastWall, Qt::UTC).date().addDays(1);
                const bool narrow = first.daysTo(last) <= maxCheckedDays;
                if (!allowsAnyDay(rule, narrow ? first : QDate(2028, 1, 1), narrow ? last : QDate(2028, 12, 31), narrow))
                    continue;
            }

            // Skip ahead to shortly before the window. Only a rule without COUNT may skip: a
            // counted one must be counted from its start.
            icaltimetype iteratorStart = ruleStart;
            std::optional<icaltimetype> skipTo;
            if (rule.count == 0 && windowFirstWall > ruleStartWall) {
                qint64 unit = 0;
                switch (rule.freq) {
                case ICAL_SECONDLY_RECURRENCE: unit = 1; break;
                case ICAL_MINUTELY_RECURRENCE: unit = 60; break;
                case ICAL_HOURLY_RECURRENCE: unit = 3600; break;
                default: break;
                }
                if (unit) {
                    // libical aligns a moved start of these rules by the clock reading alone
                    // (an hourly rule every 7 hours by the hour of the day), which is wrong a
                    // day later: the rule starts again at an occurrence of its own grid instead.
                    const qint64 step = unit * rule.interval;
                    const qint64 periods = (windowFirstWall - ruleStartWall) / step;
                    iteratorStart = wallTime(ruleStartWall + periods * step, false);
                } else {
                    skipTo = wallTime(windowFirstWall, dtstart.is_date);
                }
            }
            icalrecur_iterator *iterator = icalrecur_iterator_new(rule, iteratorStart);
            if (!iterator)
                continue;
            // Days and longer periods: libical's own alignment holds. The moved start itself
            // may come back as the first result; it lies before the window by the margin.
            if (skipTo)
                icalrecur_iterator_set_start(iterator, *skipTo);
            while (!overBudget()) {
                ++steps_;
                icaltimetype next = icalrecur_iterator_next(iterator);
                if (icaltime_is_null_time(next))
                    break;
                if (wallSeconds(next) > windowLastWall)
                    break;
                next.zone = const_cast<icaltimezone *>(eventZone);
                const auto seconds = secondsOf(next);
                if (!seconds)
                    break;
                starts.push_back(*seconds);
            }
            icalrecur_iterator_free(iterator);
        }
        if (overBudget())
            break;
        starts.push_back(*startSeconds);
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            const icaltimetype time = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (const auto seconds = secondsOf(withZone(time, p, event)))
                starts.push_back(*seconds);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (qint64 start : starts) {
            if (!excluded.contains(start) && overlaps(start))
                result.push_back(occurrenceAt(start));
        }
    }
    if (exceededBudget_)
        result.clear(); // a file over its budget is skipped whole, not listed in part
    return result;
}
