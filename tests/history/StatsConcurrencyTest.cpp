// Recordings on one thread while the backend sync marks entries on another: every read, change
// and write of stats.json must be whole, so no recording and no mark is lost.
#include "Stats.h"

#include "Config.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using json = nlohmann::json;

namespace {

TEST(StatsConcurrencyTest, RecordingsDuringSyncAreNeverLost)
{
    constexpr int recordings = 150;
    Config::shared().setHistoryEnabled(true);
    QFile::remove(Stats::filePath());

    std::atomic<bool> recording = true;
    std::thread recorder([&] {
        for (int i = 0; i < recordings; ++i)
            Stats::record(QStringLiteral("dictation number %1").arg(i), 1.5);
        recording = false;
    });

    QSet<QString> marked;
    const auto syncOnce = [&] {
        QSet<QString> ids;
        for (const json &entry : Stats::unsyncedEntries())
            ids.insert(QString::fromStdString(entry["entry_id"].get<std::string>()));
        Stats::markSynced(ids);
        Stats::summary();
        marked += ids;
    };
    while (recording)
        syncOnce();
    recorder.join();
    syncOnce();

    // Everything reaches the file, through the journal and its fold.
    Stats::foldJournal();
    EXPECT_FALSE(QFile::exists(Stats::filePath() + ".journal"));
    QFile file(Stats::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const json doc = json::parse(bytes.constBegin(), bytes.constEnd());
    EXPECT_EQ(doc["total_sessions"], recordings);
    EXPECT_EQ(doc["total_words"], recordings * 3);
    ASSERT_EQ(doc["history"].size(), size_t(recordings));
    for (int i = 0; i < recordings; ++i) {
        const json &entry = doc["history"][i];
        EXPECT_EQ(entry["full_text"], QStringLiteral("dictation number %1").arg(i).toStdString());
        EXPECT_EQ(entry["synced"], true) << i;
    }
    EXPECT_EQ(marked.size(), recordings);
    EXPECT_TRUE(Stats::unsyncedEntries().empty());
    EXPECT_EQ(Stats::history().size(), size_t(recordings));
}

// Recordings on one thread while another gives a file without a generation its generation
// (the copy it writes is made without the store's lock): every recording is kept, and the file
// ends with a generation.
TEST(StatsConcurrencyTest, RecordingsWhileTheFileGetsItsGenerationAreNeverLost)
{
    constexpr int earlier = 500;
    constexpr int recordings = 60;
    Config::shared().setHistoryEnabled(true);
    QFile::remove(Stats::filePath() + ".journal");
    json doc = {{"total_words", 3 * earlier}, {"total_sessions", earlier}, {"total_duration_secs", 2.0 * earlier},
                {"daily", json::object()}, {"history", json::array()}};
    for (int i = 0; i < earlier; ++i)
        doc["history"].push_back({{"ts", "2025-02-01T09:00:00Z"}, {"words", 3}, {"duration", 2.0},
                                  {"text_preview", "an earlier dictation"}, {"full_text", "an earlier dictation"}});
    QFile file(Stats::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(doc.dump(4)));
    file.close();

    std::atomic<bool> recording = true;
    std::thread recorder([&] {
        for (int i = 0; i < recordings; ++i)
            Stats::record(QStringLiteral("dictation number %1").arg(i), 1.5);
        recording = false;
    });
    while (recording)
        Stats::giveGeneration();
    recorder.join();
    EXPECT_TRUE(Stats::giveGeneration());

    EXPECT_EQ(Stats::summary().totalSessions, earlier + recordings);
    EXPECT_EQ(Stats::history().front().fullText, QStringLiteral("dictation number %1").arg(recordings - 1));
    Stats::foldJournal();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const json written = json::parse(bytes.constBegin(), bytes.constEnd());
    EXPECT_TRUE(written.contains("generation"));
    EXPECT_EQ(written["total_sessions"], earlier + recordings);
}

} // namespace
