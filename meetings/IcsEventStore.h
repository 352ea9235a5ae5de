#pragma once

#include "CalendarEventStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IcsCalendarFile;

// The user's calendars, read-only: every "*.ics" file in ~/.murmo/calendars/ and the
// desktop's local calendars (Evolution's $XDG_DATA_HOME/evolution/calendar/*/calendar.ics).
// The folders are listed again at every query, and a file is parsed again only when it
// changed. An attendee whose address is one of the user's own (the signed-in account's
// e-mail and the contact e-mail, asked for through `userEmails` at every hasAccess()) is the
// current user. Main thread only.
class IcsEventStore final : public CalendarEventStore
{
public:
    struct Environment
    {
        QStringList folders;                      // empty: the two default places
        std::function<QStringList()> userEmails;  // empty: the keyring items
    };

    IcsEventStore();
    explicit IcsEventStore(Environment environment);
    ~IcsEventStore() override;

    bool hasAccess() override;
    std::vector<CalendarEvent> events(const QDateTime &from, const QDateTime &to) override;

    // The calendar files found now, in a stable order.
    QStringList sourcePaths() const;

private:
    IcsCalendarFile &fileFor(const QString &path);

    Environment environment_;
    QStringList userEmails_;
    std::vector<std::unique_ptr<IcsCalendarFile>> files_;
    QStringList reportedUnreadable_;
};
