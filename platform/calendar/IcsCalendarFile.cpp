#include "IcsCalendarFile.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTime>

#include <libical/ical.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A rule that would list more occurrences than this before the window (a minutely rule
// started years ago) is cut there rather than stalling the main thread.
constexpr int maxIterationsPerRule = 20000;
constexpr qint64 secondsPerDay = 86400;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// A time's zone as the event names it: the file's VTIMEZONE of that TZID, else the system's
// zone database (Evolution writes "/freeassociation.sourceforge.net/Europe/Berlin").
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
    if (icaltimezone *zone = icaltimezone_get_builtin_timezone_from_tzid(tzid))
        return zone;
    return icaltimezone_get_builtin_timezone(tzid);
}

icaltimetype withZone(icaltimetype time, icalproperty *property, icalcomponent *event)
{
    if (icaltime_is_null_time(time) || time.is_date || icaltime_is_utc(time))
        return time;
    if (icaltimezone *zone = zoneFor(property, event))
        time.zone = zone;
    return time;
}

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
        return qint64(icaltime_as_timet_with_zone(time, time.zone));
    const QDateTime local(QDate(time.year, time.month, time.day),
                          QTime(time.hour, time.minute, time.second), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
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

bool IcsCalendarFile::refresh()
{
    const QFileInfo info(path_);
    if (!info.exists() || !info.isFile() || info.size() > maxFileBytes) {
        calendar_.reset();
        return false;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        calendar_.reset();
        return false;
    }
    // The contents decide, not the size and time stamp: an edit in place that keeps the size
    // can land within the file system's time-stamp granularity. Reading is cheap next to
    // parsing, which only a changed file costs.
    const QByteArray contents = file.read(maxFileBytes + 1);
    const QByteArray digest = QCryptographicHash::hash(contents, QCryptographicHash::Sha256);
    if (calendar_ && digest == digest_)
        return true;
    digest_ = digest;
    return parse(contents);
}

bool IcsCalendarFile::parse(const QByteArray &contents)
{
    calendar_.reset();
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
        for (icalcomponent *event = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT);
             event; event = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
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

std::vector<CalendarEvent> IcsCalendarFile::occurrences(const QDateTime &from, const QDateTime &to,
                                                        const QStringList &userEmails) const
{
    std::vector<CalendarEvent> result;
    if (!calendar_)
        return result;
    const qint64 fromSeconds_ = from.toSecsSinceEpoch();
    const qint64 toSeconds = to.toSecsSinceEpoch();

    for (icalcomponent *event : calendar_->events) {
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
            if (const auto seconds = secondsOf(withZone(icalproperty_get_exdate(p), p, event)))
                excluded.insert(*seconds);
        }
        std::vector<qint64> starts;
        const qint64 longest = span.duration ? std::max<qint64>(*span.duration, 0) : 0;
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            icalrecur_iterator *iterator = icalrecur_iterator_new(rule, dtstart);
            if (!iterator)
                continue;
            // Skip ahead to shortly before the window; two days of margin cover any zone
            // offset of a floating or date start.
            const qint64 skipTo = fromSeconds_ - longest - 2 * secondsPerDay;
            if (rule.count == 0 && skipTo > *startSeconds) {
                icaltimetype skip = icaltime_from_timet_with_zone(time_t(skipTo), dtstart.is_date,
                                                                  dtstart.zone ? const_cast<icaltimezone *>(dtstart.zone)
                                                                               : icaltimezone_get_utc_timezone());
                if (!dtstart.zone)
                    skip.zone = nullptr;
                icalrecur_iterator_set_start(iterator, skip);
            }
            for (int i = 0; i < maxIterationsPerRule; ++i) {
                const icaltimetype next = icalrecur_iterator_next(iterator);
                if (icaltime_is_null_time(next))
                    break;
                const auto seconds = secondsOf(next);
                if (!seconds)
                    break;
                if (*seconds > toSeconds)
                    break;
                starts.push_back(*seconds);
            }
            icalrecur_iterator_free(iterator);
        }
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
    return result;
}
