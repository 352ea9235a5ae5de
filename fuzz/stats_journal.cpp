// The statistics store over a small stats.json and its journal: the input gives the journal's
// lines, behind a first line naming the file's version (so that they are applied), or, when its
// first byte is odd, the whole journal. Every query, then the writing operations and a fold.
#include "FuzzSupport.h"
#include "StatsOperations.h"
#include "Stats.h"
#include "StatsStore.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::emptyStatsFolder();
    static const QByteArray file = R"({
    "history": [
        {"entry_id": "A1B2C3D4-0000-4000-8000-000000000001", "full_text": "one two three", "synced": false,
         "text_preview": "one two three", "ts": "2025-03-01T09:00:00Z", "words": 3, "wpm": 90.0, "duration": 2.0},
        {"full_text": "an entry of an earlier version", "text_preview": "an entry", "ts": "2025-02-28T09:00:00Z", "words": 6}
    ],
    "daily": {"2025-03-01": {"words": 3, "sessions": 1, "duration": 2.0}},
    "total_words": 9, "total_sessions": 2, "total_duration_secs": 4.0,
    "generation": "5e1f0a2b3c4d6e7f"
})";
    Fuzz::writeFile(path, reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    QByteArray journal;
    if (size == 0 || (data[0] & 1) == 0) {
        int error = 0;
        StatsStore::Cache version;
        version.identity = StatsStore::identityOf(path, &error);
        version.doc["generation"] = "5e1f0a2b3c4d6e7f";
        journal = StatsStore::journalHeader(version);
    }
    if (size > 0)
        journal.append(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Fuzz::writeFile(StatsStore::journalPath(), reinterpret_cast<const uint8_t *>(journal.constData()), size_t(journal.size()));

    Fuzz::runEveryStatsOperation();
    return 0;
}
