// The statistics store on any stats.json: every query, then the writing operations.
#include "FuzzSupport.h"
#include "StatsOperations.h"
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

    Fuzz::runEveryStatsOperation();
    return 0;
}
