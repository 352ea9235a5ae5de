#pragma once

#include "CalendarEvent.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

// Where the calendar watcher reads events. IcsEventStore is the real one (the user's
// iCalendar files); tests hand in fixed lists. Both calls may block (files, a child process):
// the watcher makes them from a task, never on the main thread, one read at a time.
class CalendarEventStore
{
public:
    virtual ~CalendarEventStore() = default;

    // Whether at least one calendar can be read ("access granted").
    virtual bool hasAccess() = 0;
    // The occurrences of every calendar that overlap [from, to], calendar by calendar.
    virtual std::vector<CalendarEvent> events(const QDateTime &from, const QDateTime &to) = 0;
    // Whether the last events() found a calendar to read: false once every calendar is gone,
    // which sends the watcher looking for one again.
    virtual bool foundCalendar() { return true; }
    // Where a calendar may appear (folders that need not exist yet), watched while the watcher
    // looks for one; none: only its poll notices a calendar that comes.
    virtual QStringList folders() const { return {}; }
};
