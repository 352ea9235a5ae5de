#include "AppLog.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

// One test: the log file is opened once per process, so the order of these steps matters.
TEST(AppLogTest, AppendsWholeLinesAndNeverTruncates)
{
    const QString path = logFilePath();
    EXPECT_TRUE(path.endsWith(u"/.local/state/Orvella/Orvella.log"_s)) << path.toStdString();

    // A log from an earlier run stays.
    TestEnvironment::writeFile(path, "earlier run\n");
    appLog(u"[Murmo] first"_s);
    appLog(QString());
    appLog(u"two\nlines"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("earlier run\n[Murmo] first\n\ntwo\nlines\n"));

    // Eight threads, each writing its own numbered lines: every line arrives whole, once.
    constexpr int threads = 8, perThread = 400;
    const QString padding(200, u'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &padding] {
            for (int i = 0; i < perThread; ++i)
                appLog(u"[Murmo] t%1 i%2 %3"_s.arg(t).arg(i).arg(padding));
        });
    }
    for (auto &w : workers)
        w.join();

    const QList<QByteArray> lines = TestEnvironment::readFile(path).split('\n');
    QSet<QByteArray> seen;
    for (const QByteArray &line : lines) {
        if (!line.startsWith("[Murmo] t"))
            continue;
        ASSERT_TRUE(line.endsWith(padding.toUtf8())) << line.left(80).toStdString();
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), threads * perThread);
}
