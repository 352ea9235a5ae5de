#pragma once

#include "CalendarEventStore.h"
#include "CalendarReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The user's calendars, read-only: every "*.ics" file of its folders, and "calendar.ics" in
// each of their sub-folders (the program gives ~/.murmo/calendars/ and the desktop's local
// calendars, Evolution's $XDG_DATA_HOME/evolution/calendar/*/calendar.ics). The folders are
// listed again at every query. An attendee whose address is one of the user's own (the
// signed-in account's e-mail and the contact e-mail, asked for through `userEmails` at every
// hasAccess() that finds a calendar) is the current user.
//
// Files are parsed and expanded in a child process (CalendarReader), never in this one, with
// a budget per file and a deadline. A file that exceeds its budget, or overruns its deadline
// twice in a row, is skipped until its contents change, with one log line per change; one that
// holds no calendar is likewise not parsed again until it changes (logged once). An expansion
// covers an hour more than asked, so an unchanged file is expanded again only about once an
// hour; the polls in between filter it.
//
// Both operations block (reading files, waiting for the child: at most the reader's per-file
// time-out for each changed or new file): call them off the main thread. Calls are
// serialised, so one may come from any thread while another runs.
class IcsEventStore final : public CalendarEventStore
{
public:
    // Filled by app/ (EngineServices); an empty member means the source is absent.
    struct Environment
    {
        QStringList folders;                      // empty: no calendar
        std::function<QStringList()> userEmails;  // the keyring's addresses; empty: none
        CalendarReader::Params reader;            // the child process's budget and deadline
    };

    explicit IcsEventStore(Environment environment);
    ~IcsEventStore() override;

    // Whether a source file holds something that looks like a calendar (read, not parsed).
    bool hasAccess() override;
    std::vector<CalendarEvent> events(const QDateTime &from, const QDateTime &to) override;
    bool foundCalendar() override;
    QStringList folders() const override { return environment_.folders; }

    // The calendar files found now, in a stable order.
    QStringList sourcePaths() const;

private:
    // What is known of a file between queries.
    struct FileState
    {
        QByteArray skippedDigest;  // contents skipped until they change
        QByteArray timedOutDigest; // contents that overran the deadline once
        QByteArray loggedDigest;   // contents whose skip was logged
        bool reportedUnreadable = false;
        // The last expansion: what it was of (contents, the user's addresses, the system's
        // zone) and the window it covered, wider than asked so that the next polls reuse it.
        QByteArray cachedKey;
        QDateTime cachedFrom, cachedTo;
        std::vector<CalendarEvent> cachedEvents;
    };

    void skip(const QString &path, FileState &state, const QByteArray &digest, const QString &why);

    Environment environment_;
    std::mutex mutex_;
    QStringList userEmails_;
    QHash<QString, FileState> files_;
    bool foundCalendar_ = true;   // by the last events()
};
