#pragma once

#include "CalendarEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One iCalendar (.ics) file, read with libical and never written.
//
// refresh() reads the file and parses it again only when its contents changed, so a caller
// may refresh before every query. occurrences() expands recurrence rules (RRULE, RDATE,
// EXDATE, moved instances with RECURRENCE-ID) and converts every time to an absolute one:
// TZID zones come from the file's VTIMEZONE or the system's zone database, floating times
// and dates are local time.
//
// Not thread-safe (libical's zone cache is not): use one thread, the main thread in the
// program.
class IcsCalendarFile
{
public:
    explicit IcsCalendarFile(QString path);
    ~IcsCalendarFile();
    IcsCalendarFile(const IcsCalendarFile &) = delete;
    IcsCalendarFile &operator=(const IcsCalendarFile &) = delete;

    const QString &path() const { return path_; }

    // Re-reads the file when it changed. False when it cannot be read, is larger than
    // maxFileBytes or holds no calendar; the last good contents are then dropped.
    bool refresh();
    bool readable() const { return calendar_ != nullptr; }

    // Parses calendar text directly (tests, benchmarks). False when it holds no calendar.
    bool parse(const QByteArray &text);

    // The occurrences that overlap [from, to] (an event without an end overlaps when it
    // starts inside), in file order, occurrences of one event by start. Attendees whose
    // address equals one of `userEmails` (letter case ignored) are marked as the user.
    std::vector<CalendarEvent> occurrences(const QDateTime &from, const QDateTime &to,
                                           const QStringList &userEmails = {}) const;

    static constexpr qint64 maxFileBytes = 64ll * 1024 * 1024;

private:
    struct Calendar;

    QString path_;
    QByteArray digest_;
    std::unique_ptr<Calendar> calendar_;
};
