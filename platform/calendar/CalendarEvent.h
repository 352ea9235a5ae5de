#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One occurrence of a calendar event, as a calendar source gives it: a single event, or one
// instance of a recurring one (same identifier, its own start). Times are absolute (their
// time zone resolved); an all-day event's start and end are local midnights.
struct CalendarEvent
{
    struct Attendee
    {
        QString email;              // the address of a "mailto:" attendee, else the raw value
        bool isCurrentUser = false; // set by the source from the user's own addresses
        bool declined = false;      // participation status DECLINED
    };

    QString identifier;          // the iCalendar UID; empty when the event has none
    QString title;               // SUMMARY; empty when none
    QDateTime start;             // invalid when the event has no start
    QDateTime end;               // invalid when the event has no end
    bool allDay = false;
    bool hasAttendees = false;   // the event carries an attendee list at all
    QList<Attendee> attendees;
    QString url;                 // URL
    QString notes;               // DESCRIPTION
    QString location;            // LOCATION
};
