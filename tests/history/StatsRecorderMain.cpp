// Another process over the same ~/.murmo/stats.json ($HOME is inherited), as a second start of the
// program or the next start after a crash meets it:
//   orvella-stats-recorder <tag> <count>   records `count` dictations, each with the text "<tag> <i>";
//   orvella-stats-recorder read            prints what it reads, as one JSON object: the
//                                          sessions, words, history entries, unsynced entries and
//                                          the newest entry's text;
//   orvella-stats-recorder fold            writes the journal into the file.
//   orvella-stats-recorder hold <path>     a write of <path> under way, as a second copy of the
//                                          program or a tool makes one: holds <path>'s lock and
//                                          a temporary beside it, half written, prints the
//                                          temporary's path and waits until its input ends (or
//                                          it is killed: a write cut short).
#include "AtomicFile.h"
#include "FileLock.h"
#include "Stats.h"

#include <QString>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "hold") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        FileLock lock(path);
        QString temporary;
        const int fd = AtomicFile::openTemporary(path, &temporary);
        if (fd < 0 || ::write(fd, "{\n    \"history\": [", 19) != 19)
            return 1;
        std::printf("%s\n", qPrintable(temporary));
        std::fflush(stdout);
        char ignored[64];
        while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
        }
        ::close(fd);
        return 0;
    }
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
