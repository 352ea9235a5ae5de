// Another process over the same ~/.murmo/stats.json ($HOME is inherited), as a second start of the
// program or the next start after a crash meets it:
//   orvella-stats-recorder <tag> <count>   records `count` dictations, each with the text "<tag> <i>";
//   orvella-stats-recorder read            prints what it reads, as one JSON object: the
//                                          sessions, words, history entries, unsynced entries and
//                                          the newest entry's text;
//   orvella-stats-recorder fold            writes the journal into the file.
#include "Stats.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "read") {
        const Stats::Summary summary = Stats::summary();
        const std::vector<HistoryEntry> history = Stats::history();
        const nlohmann::json read = {
            {"sessions", summary.totalSessions},
            {"words", summary.totalWords},
            {"history", history.size()},
            {"unsynced", Stats::unsyncedEntries().size()},
            {"newest", history.empty() ? std::string() : history.front().fullText.toStdString()},
        };
        std::puts(read.dump().c_str());
        return 0;
    }
    if (argc == 2 && QByteArray(argv[1]) == "fold") {
        Stats::foldJournal();
        return 0;
    }
    if (argc != 3)
        return 2;
    const QString tag = QString::fromUtf8(argv[1]);
    const int count = QString::fromUtf8(argv[2]).toInt();
    for (int i = 0; i < count; ++i)
        Stats::record(QStringLiteral("%1 %2").arg(tag).arg(i), 1.0);
    return 0;
}
