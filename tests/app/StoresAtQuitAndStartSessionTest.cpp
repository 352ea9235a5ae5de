// The stores at the two ends of a run of the real program: a quit after a dictation over a long
// history writes no whole file, and a start removes what writes cut short left beside the
// stores, never a write under way in another process nor a file of the user's.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "Stats.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// A version of a file on disk: a whole write (a new file renamed over it) makes a new one.
struct Version {
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const Version &) const = default;
};

Version versionOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// `stats.json` of `dictations` dictations in the program's own layout (about 560 bytes each:
// 200,000 make 112 MB), with the generation the program's whole writes give it.
QByteArray longStatistics(int dictations)
{
    const QByteArray text = "Please send the quarterly numbers to the finance team before Friday and copy Maria on the "
                            "thread so that she can check the totals against the budget we agreed last month.";
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    QByteArray history = "[";
    history.reserve(qsizetype(dictations) * 580);
    std::map<QString, qint64> perDay;
    for (int i = 0; i < dictations; ++i) {
        const QDateTime ts = start.addSecs(qint64(i) * 170);
        history += i == 0 ? "\n        {" : ",\n        {";
        history += "\n            \"duration\": 12.0,\n            \"entry_id\": \"";
        history += QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        history += "\",\n            \"full_text\": \"" + text + "\",\n            \"synced\": true";
        history += ",\n            \"text_preview\": \"" + text.left(80) + "\",\n            \"ts\": \"";
        history += ts.toString(Qt::ISODate).toLatin1();
        history += "\",\n            \"words\": 31,\n            \"wpm\": 155.0\n        }";
        ++perDay[Stats::dayKey(ts)];
    }
    history += "\n    ]";
    QByteArray days = "{";
    for (const auto &[key, count] : perDay) {
        days += days.size() == 1 ? "\n        \"" : ",\n        \"";
        days += key.toLatin1() + "\": {\n            \"duration\": " + QByteArray::number(12.0 * double(count), 'f', 1)
            + ",\n            \"sessions\": " + QByteArray::number(count) + ",\n            \"words\": "
            + QByteArray::number(31 * count) + "\n        }";
    }
    days += "\n    }";
    return "{\n    \"history\": " + history + ",\n    \"daily\": " + days + ",\n    \"generation\": \"5d2c9e41a7b03f86\""
        + ",\n    \"total_duration_secs\": " + QByteArray::number(12.0 * dictations, 'f', 1)
        + ",\n    \"total_sessions\": " + QByteArray::number(dictations)
        + ",\n    \"total_words\": " + QByteArray::number(31LL * dictations) + "\n}\n";
}

// The temporaries of writes beside the files of `folder` (a name, a dot and six letters or
// digits), whoever made them.
QStringList temporariesIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList({u"*.??????"_s}, QDir::Files | QDir::Hidden | QDir::System)) {
        static const QRegularExpression shape(u"\\.[A-Za-z0-9]{6}$"_s);
        if (shape.match(name).hasMatch())
            found << name;
    }
    return found;
}

class StoresAtQuitAndStartSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
    }
};

} // namespace

// 200,000 dictations in the statistics, one more dictated into a window, then SIGTERM: the quit
// leaves stats.json as it was (the dictation is in its journal, where the next start reads it),
// writes no temporary of it, and loses nothing.
TEST_F(StoresAtQuitAndStartSessionTest, AQuitAfterADictationAtTwoHundredThousandWritesNoWholeFile)
{
    constexpr int kDictations = 200'000;
    const QString stats = DataFolder::filePath(u"stats.json"_s);
    const QString journal = stats + u".journal"_s;
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s),
                               json{{"play_sounds", false}, {"smart_rewrite", false}, {"history_enabled", true}}.dump().c_str());
    TestEnvironment::writeFile(stats, longStatistics(kDictations));
    ASSERT_GT(QFileInfo(stats).size(), 100'000'000);

    QTemporaryDir dir;
    const QString speech = dir.filePath(u"speech.wav"_s);
    ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speech, u"see you on Friday"_s}));
    FakeHttpServer groq;
    FakeHttpServer backend;
    groq.reply("POST", "/openai/v1/audio/transcriptions", {.body = json{{"text", "see you on Friday"}}.dump()});
    QProcessEnvironment env = RunningProgram::sessionEnvironment();
    RunningProgram::pointServicesAt(env, groq, backend);
    env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
    TestWindow window{TestWindow::Options{.title = u"Notes"_s}};
    RunningProgram program;
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
    // With no tray the main window opens: the window spoken into comes after it.
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    const Version before = versionOf(stats);

    ASSERT_TRUE(window.start()) << qPrintable(window.error());
    ASSERT_TRUE(window.focus(TestWindow::Line)) << qPrintable(window.error());
    ASSERT_TRUE(program.dictate(speech)) << qPrintable(program.log());
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return window.text(TestWindow::Line).contains(u"see you on Friday"_s, Qt::CaseInsensitive);
    }, 90s)) << "typed: " << qPrintable(window.text(TestWindow::Line)) << qPrintable(program.log());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return TestEnvironment::readFile(journal).contains("you on Friday"); }, 90s))
        << qPrintable(program.log());
    EXPECT_EQ(versionOf(stats), before) << "the dictation wrote the file whole";

    ASSERT_TRUE(program.stop(5min)) << qPrintable(program.log());
    EXPECT_EQ(versionOf(stats), before) << "the quit wrote the file whole";
    EXPECT_TRUE(TestEnvironment::readFile(journal).contains("you on Friday"));
    EXPECT_EQ(temporariesIn(DataFolder::configDir()), QStringList());
    const Stats::Summary summary = Stats::summary();
    EXPECT_EQ(summary.totalSessions, kDictations + 1);
    EXPECT_TRUE(Stats::history(1).front().fullText.contains(u"see you on Friday"_s, Qt::CaseInsensitive));
}

// A write cut short (its process killed) leaves its temporary: the next start removes it. A
// write under way in another process (a tool that holds the store's lock and its temporary)
// is left alone while it runs, and so are the user's files named like temporaries; once that
// write has ended without its rename, the start after removes its temporary too.
TEST_F(StoresAtQuitAndStartSessionTest, AStartRemovesWhatWritesCutShortLeftAndNothingElse)
{
    const QString meetings = DataFolder::filePath(u"meetings"_s);
    ASSERT_TRUE(QDir().mkpath(meetings));
    const auto hold = [](QProcess &writer, const QString &path) {
        writer.start(QStringLiteral(ORVELLA_STATS_RECORDER), {u"hold"_s, path});
        if (!writer.waitForStarted(30'000)
            || !TestEnvironment::waitFor([&] { return writer.canReadLine() || writer.state() == QProcess::NotRunning; }))
            return QString();
        return QString::fromLocal8Bit(writer.readLine()).trimmed();
    };
    QProcess killed;
    const QString cutShort = hold(killed, meetings + u"/meeting_2026-03-02_15-00-00.md"_s);
    ASSERT_TRUE(QFile::exists(cutShort)) << qPrintable(cutShort);
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(30'000));
    QProcess writing;
    const QString underWay = hold(writing, DataFolder::filePath(u"stats.json"_s));
    ASSERT_TRUE(QFile::exists(underWay)) << qPrintable(underWay);
    QStringList users;
    for (const QString &name : {u"stats.json.backup"_s, u"config.json.Ab12Cd"_s, u"meetings/meeting_x.md.before"_s}) {
        users << DataFolder::filePath(name);
        TestEnvironment::writeFile(users.back(), "the user's");
    }

    const QString removed = u"[Murmo] removed %1 left by an interrupted save"_s;
    {
        RunningProgram program;
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLog(removed.arg(cutShort))) << qPrintable(program.log());
        // Its tasks drained at the end: whatever the start was to remove is gone by then.
        ASSERT_TRUE(program.stop()) << qPrintable(program.log());
        EXPECT_EQ(program.logCount(u"left by an interrupted save"_s), 1) << qPrintable(program.log());
    }
    EXPECT_FALSE(QFile::exists(cutShort));
    EXPECT_TRUE(QFile::exists(underWay)) << "a write under way was taken for a left one";
    for (const QString &user : users)
        EXPECT_EQ(TestEnvironment::readFile(user), QByteArray("the user's")) << qPrintable(user);

    // That write ends without its rename (its input closed): left over now.
    writing.closeWriteChannel();
    ASSERT_TRUE(writing.waitForFinished(30'000));
    ASSERT_TRUE(QFile::exists(underWay));
    RunningProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLog(removed.arg(underWay))) << qPrintable(program.log());
    EXPECT_TRUE(program.stop());
    EXPECT_FALSE(QFile::exists(underWay));
    for (const QString &user : users)
        EXPECT_TRUE(QFile::exists(user)) << qPrintable(user);
}
