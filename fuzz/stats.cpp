// The statistics store on any stats.json: every query, then the writing operations.
#include "FuzzSupport.h"
#include "Stats.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::privateHome();
    static const bool once = [] {
        Stats::setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(10, 30), Qt::UTC); });
        return true;
    }();
    (void)once;
    const QString path = Stats::filePath();
    Fuzz::clearFolder(path.section(QLatin1Char('/'), 0, -2));
    Fuzz::writeFile(path, data, size);

    (void)Stats::today();
    (void)Stats::summary();
    (void)Stats::days(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    (void)Stats::streak(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    (void)Stats::history();
    (void)Stats::memoryContext(QStringLiteral("what did I say last week"), 5);
    QSet<QString> ids;
    for (const auto &entry : Stats::unsyncedEntries()) {
        const auto id = entry.find("entry_id");
        if (id != entry.end() && id->is_string())
            ids.insert(QString::fromStdString(id->get<std::string>()));
    }
    Stats::markSynced(ids);
    Stats::record(QStringLiteral("two words"), 1.5);
    (void)Stats::summary();
    return 0;
}
