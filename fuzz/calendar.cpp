// The calendar reader on any iCalendar text: read from a file as the program reads it, then
// the occurrences of the watcher's window, of a window years away and of a wide one, each
// within the budget of steps the program gives a file (and a second of time each, so that an
// input stays well inside the replay's time-out under the sanitizers).
#include "FuzzSupport.h"
#include "IcsCalendarFile.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::privateHome() + QStringLiteral("/calendars/fuzz.ics");
    Fuzz::writeFile(path, data, size);
    IcsCalendarFile file(path);
    if (!file.refresh())
        return 0;
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const struct
    {
        QDateTime from, to;
    } windows[] = {
        {now.addSecs(-1800), now.addSecs(28800)},
        {now.addYears(7), now.addYears(7).addSecs(28800)},
        {now.addMonths(-1), now.addMonths(2)},
    };
    IcsCalendarFile::Budget budget;
    budget.maxMilliseconds = 1000;
    for (const auto &window : windows)
        (void)file.occurrences(window.from, window.to, {QStringLiteral("me@example.com")}, budget);
    return 0;
}
