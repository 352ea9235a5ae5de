#pragma once

#include "CalendarEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// One iCalendar (.ics) file, read with libical and never written.
//
// refresh() reads the file and parses it again only when its contents changed, so a caller
// may refresh before every query. occurrences() expands recurrence rules (RRULE, RDATE,
// EXDATE, moved instances with RECURRENCE-ID) on the wall clock of the event's zone and
// converts every time to an absolute one afterwards: TZID zones come from the file's VTIMEZONE
// or, when the TZID names a zone that the system knows, from the system's zone database;
// anything else, floating times and dates are local time.
//
// A query has a budget (recurrence steps across all rules of the file, and time): a file that
// exceeds it gives no occurrences and exceededBudget() says so. A rule that cannot occur in
// the window (over before it, begun after it, or on days the window does not hold, such as
// February 30) is never expanded. libical itself may still never return on input we do not
// foresee: the program reads calendars in a child process it can kill (CalendarReader).
//
// Not thread-safe (libical's zone cache is not): use one thread.
class IcsCalendarFile
{
public:
    explicit IcsCalendarFile(QString path);
    ~IcsCalendarFile();
    IcsCalendarFile(const IcsCalendarFile &) = delete;
    IcsCalendarFile &operator=(const IcsCalendarFile &) = delete;

    const QString &path() const { return path_; }

    struct Budget
    {
        qint64 maxSteps = 200'000;   // recurrence iterator steps, all rules of the file together
        int maxMilliseconds = 3'000; // expansion time of one query
    };

    // Re-reads the file when it changed. False when it cannot be read, is larger than
    // maxFileBytes, nests its components deeper than maxNestingDepth or holds no calendar; the
    // last good contents are then dropped.
    bool refresh();
    bool readable() const { return calendar_ != nullptr; }

    // Parses calendar text directly (tests, benchmarks). False when it holds no calendar or
    // nests too deeply.
    bool parse(const QByteArray &text);
    // Whether the last refresh() or parse() refused the text for its nesting, unread.
    bool nestedTooDeeply() const { return nestedTooDeeply_; }

    // The occurrences that overlap [from, to] (an event without an end overlaps when it
    // starts inside), in file order, occurrences of one event by start. Attendees whose
    // address equals one of `userEmails` (letter case ignored) are marked as the user.
    std::vector<CalendarEvent> occurrences(const QDateTime &from, const QDateTime &to,
                                           const QStringList &userEmails = {}) const;
    std::vector<CalendarEvent> occurrences(const QDateTime &from, const QDateTime &to,
                                           const QStringList &userEmails, Budget budget) const;
    // Whether the last occurrences() stopped at its budget (and so listed nothing).
    bool exceededBudget() const { return exceededBudget_; }

    // The contents of a regular file of at most maxFileBytes; nothing for anything else (a
    // missing file, a FIFO, a device, a larger file). Never blocks on a FIFO.
    static std::optional<QByteArray> readContents(const QString &path);
    // Whether the text looks like iCalendar at all (a "BEGIN:VCALENDAR" near its start).
    static bool looksLikeCalendar(const QByteArray &contents);

    // The deepest nesting of components, BEGIN lines counted as libical counts them (unfolded,
    // the name before the first ';' or ':', any letter case), up to the text's first NUL.
    static int nestingDepth(const QByteArray &contents);

    static constexpr qint64 maxFileBytes = 64ll * 1024 * 1024;
    // libical frees (and prints, and copies) components recursively: some 300,000 nested
    // BEGIN lines overflow a thread's stack. A calendar nests three levels (VCALENDAR, VEVENT,
    // VALARM; VCALENDAR, VTIMEZONE, STANDARD), four in libical's wrapper of several calendars
    // or with an availability's slots: 100 leaves room for any writer's extensions and keeps
    // libical's recursion to a few kilobytes of stack.
    static constexpr int maxNestingDepth = 100;

private:
    struct Calendar;

    QString path_;
    QByteArray digest_;
    std::unique_ptr<Calendar> calendar_;
    bool nestedTooDeeply_ = false;

    bool overBudget() const;
    mutable Budget budget_;
    mutable qint64 steps_ = 0;
    mutable std::chrono::steady_clock::time_point deadline_;
    mutable bool exceededBudget_ = false;
};
