// Several processes recording into one stats.json: nothing is lost and no reader ever sees a
// half-written file.
#include "Stats.h"

#include "Config.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using json = nlohmann::json;

TEST(StatsProcessesTest, TwoProcessesRecordingAtOnceLoseNothing)
{
    constexpr int perProcess = 200;
    Config::shared().setHistoryEnabled(true);
    Config::shared().saveInBackground();
    Config::shared().flush();
    QFile::remove(Stats::filePath());

    std::vector<std::unique_ptr<QProcess>> recorders;
    for (const char *tag : {"first", "second"}) {
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->start(QStringLiteral(ORVELLA_STATS_RECORDER),
                                {QString::fromLatin1(tag), QString::number(perProcess)});
        ASSERT_TRUE(recorders.back()->waitForStarted(5000));
    }
    // Read along while they write: whenever the file exists it is a whole document.
    int reads = 0;
    QElapsedTimer timer;
    timer.start();
    for (bool running = true; running && timer.elapsed() < 120'000;) {
        running = false;
        for (const auto &p : recorders) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(2))
                running = true;
        }
        QFile file(Stats::filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            ASSERT_TRUE(json::accept(bytes.constBegin(), bytes.constEnd())) << "read " << reads;
            ++reads;
        }
    }
    for (const auto &p : recorders) {
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    EXPECT_EQ(Stats::summary().totalSessions, 2 * perProcess);
    const auto history = Stats::history();
    ASSERT_EQ(history.size(), size_t(2 * perProcess));
    QSet<QString> texts;
    for (const auto &entry : history)
        texts.insert(entry.fullText);
    EXPECT_EQ(texts.size(), 2 * perProcess);
    EXPECT_GT(reads, 0);
}
