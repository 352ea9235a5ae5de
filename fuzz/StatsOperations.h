#pragma once

// Shared by the statistics' fuzz targets: a private, empty data folder under a fixed clock, and
// every query of the store, then its writing operations (the sync's, a recording, a fold), over
// whatever the target put in its files.
#include "FuzzSupport.h"
#include "Stats.h"

#include <QDateTime>
#include <QSet>

namespace Fuzz {

// Empties the statistics' folder and gives the path of stats.json.
inline QString emptyStatsFolder()
{
    privateHome();
    static const bool once = [] {
        Stats::setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(10, 30), Qt::UTC); });
        return true;
    }();
    (void)once;
    const QString path = Stats::filePath();
    clearFolder(path.section(QLatin1Char('/'), 0, -2));
    return path;
}

inline void runEveryStatsOperation()
{
    const QDateTime noon(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    (void)Stats::today();
    (void)Stats::summary();
    (void)Stats::days(noon);
    (void)Stats::streak(noon);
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
    Stats::foldJournal();
    (void)Stats::summary();
}

} // namespace Fuzz
