#pragma once

// Shared by the statistics' fuzz targets: every query of the store, then its writing operations
// (the sync's, a recording, a fold), over whatever the target put in its files.
#include "Stats.h"

#include <QDateTime>
#include <QSet>

namespace Fuzz {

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
