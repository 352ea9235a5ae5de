#include "AppLog.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// One test: the log file stays open between lines, so the order of these steps matters.
TEST(AppLogTest, AppendsWholeLinesAndNeverTruncates)
{
    const QString path = logFilePath();
    EXPECT_TRUE(path.endsWith(u"/.local/state/Orvella/Orvella.log"_s)) << path.toStdString();

    // The first open fails (a file stands where the log's folder should be); the next line
    // tries again once the way is clear.
    const QString folder = QFileInfo(path).absolutePath();
    TestEnvironment::writeFile(folder, "in the way");
    appLog(u"[Murmo] lost"_s);
    EXPECT_FALSE(QFile::exists(path));
    QFile::remove(folder);
    // The folder made for the log is private.
    appLog(u"[Murmo] folder made"_s);
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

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

    // Deleted while the program runs: the next line creates it again, privately.
    QFile::remove(path);
    appLog(u"[Murmo] after deletion"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("[Murmo] after deletion\n"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Replaced by another file: the new one gets the lines.
    TestEnvironment::writeFile(path + u".new"_s, "rotated\n");
    std::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData());
    appLog(u"[Murmo] after rotation"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("rotated\n[Murmo] after rotation\n"));

    // A FIFO in the log's place, with nobody reading it: the line is lost, the program goes on;
    // once it is gone the log starts again.
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    appLog(u"[Murmo] into a FIFO"_s);
    QFile::remove(path);
    appLog(u"[Murmo] after the FIFO"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), QByteArray("[Murmo] after the FIFO\n"));
}
