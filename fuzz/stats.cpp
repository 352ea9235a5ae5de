// The statistics store on any stats.json: every query, then the writing operations.
#include "FuzzSupport.h"
#include "StatsOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::emptyStatsFolder();
    Fuzz::writeFile(path, data, size);

    Fuzz::runEveryStatsOperation();
    return 0;
}
