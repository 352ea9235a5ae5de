#include "Config.h"
#include "FileLock.h"
#include "SetAsideRecorder.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using json = nlohmann::json;

namespace {

const QRegularExpression upperUuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);

// A complete settings file with a value other than the default for every key.
json completeFile()
{
    return json{{"hotkey", "option_l"}, {"whisper_model", "large"}, {"language", "de"},
                {"play_sounds", false}, {"sound_scheme", "chime"}, {"sample_rate", 48000},
                {"show_overlay", false}, {"continuous_mode", true}, {"voice_commands", false},
                {"silence_notification", false}, {"voice_isolation", true}, {"smart_rewrite", false},
                {"auto_capitalize", false}, {"show_app_in_pill", false}, {"offline_mode", true},
                {"output_mode", "translate"}, {"custom_vocabulary", {"Kubernetes", "Orvella"}},
                {"profession_vocabulary", {"SOAP"}}, {"smart_rewrite_model", "gemini"},
                {"stt_engine", "stt81"}, {"smart_rewrite_style", "minimal"},
                {"device_id", "0E0B6E6C-1111-2222-3333-444455556666"}, {"profession", "doctor"},
                {"dictation_mode", "personal"}, {"lawyer_practice_areas", {"tax"}},
                {"profession_role", "partner"}, {"profession_specialties", {"cardiology"}},
                {"dictation_types", {"emails"}}, {"meeting_email_recipients", {"a@example.com"}},
                {"history_enabled", false}, {"mic_mode", "airpods"}, {"calendar_meeting_detection", true},
                {"auto_start_calendar_meetings", true}, {"call_detection", false}, {"meeting_source", "zoom"}};
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestEnvironment::home() + u"/config-"_s + QString::number(counter++);
        QDir(dir).removeRecursively();
        path = dir + u"/config.json"_s;
    }
    json savedFile() const { return json::parse(TestEnvironment::readFile(path).toStdString()); }

    static inline int counter = 0;
    QString dir;
    QString path;
};

TEST_F(ConfigTest, LoadCasesTable)
{
    using enum SetAsideFiles::StillUsed;
    struct Case {
        const char *name;
        std::optional<std::string> file;   // nothing: no file
        SetAsideFiles::StillUsed kept;     // not Invalid: the old bytes end up in config.json.bad
        bool rewritten;                    // load saved the file once, with all 35 keys
        std::function<void(const Config &)> check;
    };
    const auto isDefault = [](const Config &c) {
        const Config::Values defaults;
        EXPECT_EQ(c.hotkey(), defaults.hotkey);
        EXPECT_EQ(c.playSounds(), true);
        EXPECT_EQ(c.sampleRate(), 16000);
        EXPECT_TRUE(c.customVocabulary().isEmpty());
        EXPECT_TRUE(upperUuid.match(c.deviceId()).hasMatch()) << c.deviceId().toStdString();
    };
    // A vocabulary of 150,000 words mirrored in the settings: about 2 MB, well within what the
    // vocabulary store itself holds.
    std::string bigMirror = R"({"device_id": "X", "custom_vocabulary": [)";
    for (int i = 0; i < 150000; ++i)
        bigMirror += (i ? ",\"term" : "\"term") + std::to_string(i) + "\"";
    bigMirror += "]}";
    const Case cases[] = {
        {"no file gives defaults and a new id", std::nullopt, Invalid, true, isDefault},
        {"a large vocabulary mirror is read whole", bigMirror, Invalid, false,
         [](const Config &c) { EXPECT_EQ(c.customVocabulary().size(), 150000); }},
        {"an array is unusable", "[]", Nothing, true, isDefault},
        {"a bare number is unusable", "42", Nothing, true, isDefault},
        {"broken JSON is unusable", "{\"hotkey\": ", Nothing, true, isDefault},
        {"empty file is unusable", "", Nothing, true, isDefault},
        {"f6 migrates, others default", R"({"hotkey": "f6"})", Invalid, true,
         [&](const Config &c) {
             EXPECT_EQ(c.hotkey(), u"ctrl_l"_s);
             isDefault(c);
         }},
        {"wrong types keep defaults", R"({"play_sounds": "yes", "custom_vocabulary": ["a", 1], "sample_rate": 1.5, "language": 7})", TheReadableRest, true,
         [](const Config &c) {
             EXPECT_TRUE(c.playSounds());
             EXPECT_TRUE(c.customVocabulary().isEmpty());
             EXPECT_EQ(c.sampleRate(), 16000);
             EXPECT_EQ(c.language(), u"auto"_s);
         }},
        {"numbers 0 and 1 are booleans, integral doubles are integers",
         R"({"play_sounds": 0, "offline_mode": 1, "sample_rate": 44100.0, "device_id": "X"})", Invalid, false,
         [](const Config &c) {
             EXPECT_FALSE(c.playSounds());
             EXPECT_TRUE(c.offlineMode());
             EXPECT_EQ(c.sampleRate(), 44100);
             EXPECT_EQ(c.deviceId(), u"X"_s);
         }},
        {"empty device id is replaced", R"({"device_id": ""})", Invalid, true,
         [](const Config &c) { EXPECT_TRUE(upperUuid.match(c.deviceId()).hasMatch()); }},
        {"non-string device id is replaced", R"({"device_id": 12})", TheReadableRest, true,
         [](const Config &c) { EXPECT_TRUE(upperUuid.match(c.deviceId()).hasMatch()); }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.file)
            TestEnvironment::writeFile(path, QByteArray::fromStdString(*c.file));
        SetAsideRecorder told;
        Config config(path);
        c.check(config);

        const bool kept = c.kept != Invalid;
        EXPECT_EQ(QFile::exists(path + u".bad"_s), kept);
        // The user hears of the kept file once, and whether the settings were reset whole.
        ASSERT_EQ(told.notices.size(), kept ? 1u : 0u);
        if (kept) {
            EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s).toStdString(), *c.file);
            EXPECT_EQ(told.notices[0].path, path);
            EXPECT_EQ(told.notices[0].keptAt, path + u".bad"_s);
            EXPECT_EQ(told.notices[0].stillUsed, c.kept);
        }
        if (!c.rewritten) {
            EXPECT_EQ(TestEnvironment::readFile(path).toStdString(), *c.file);
            continue;
        }
        const json saved = savedFile();
        EXPECT_EQ(saved.size(), 35u);
        EXPECT_EQ(QString::fromStdString(saved.at("device_id").get<std::string>()), config.deviceId());
        EXPECT_EQ(saved.at("play_sounds").get<bool>(), config.playSounds());
        EXPECT_EQ(saved.at("hotkey").get<std::string>(), config.hotkey().toStdString());
    }
}

TEST_F(ConfigTest, CompleteFileKeepsEveryValueAndMigratesOptionL)
{
    json file = completeFile();
    file["unknown_key"] = "dropped";
    TestEnvironment::writeFile(path, QByteArray::fromStdString(file.dump()));

    Config config(path);
    EXPECT_EQ(config.hotkey(), u"ctrl_l"_s);
    EXPECT_EQ(config.customVocabulary(), QStringList({u"Kubernetes"_s, u"Orvella"_s}));
    EXPECT_EQ(config.sampleRate(), 48000);
    EXPECT_FALSE(config.historyEnabled());

    json expected = completeFile();
    expected["hotkey"] = "ctrl_l";
    EXPECT_EQ(savedFile(), expected);
}

// A value of the wrong type falls back to its default, and the first rewrite would lose what the
// user wrote: the file as it was is kept once, right before that rewrite.
TEST_F(ConfigTest, ValuesOfTheWrongTypeAreKeptOnceBeforeTheRewriteThatDropsThem)
{
    json file = completeFile();
    file["hotkey"] = "cmd_l";
    file["play_sounds"] = "no";
    const QByteArray original = QByteArray::fromStdString(file.dump());
    TestEnvironment::writeFile(path, original);
    SetAsideRecorder told;
    {
        Config config(path);
        EXPECT_TRUE(config.playSounds());
        EXPECT_FALSE(QFile::exists(path + u".bad"_s));
        EXPECT_TRUE(told.notices.empty());

        config.setLanguage(u"fr"_s);
        config.saveInBackground();
        ASSERT_TRUE(config.flush());
        EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), original);
        EXPECT_TRUE(savedFile().at("play_sounds").get<bool>());
        config.saveInBackground();
        ASSERT_TRUE(config.flush());
    }
    Config again(path);
    again.saveInBackground();
    again.flush();
    EXPECT_FALSE(QFile::exists(path + u".bad.1"_s));
    // The notice was made on the writer's thread and reaches the listener on this one.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !told.notices.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::TheReadableRest);
}

// What stands in the file's place may be no file at all. A FIFO nobody writes to is not
// waited on (the program would never start); it and a folder are set aside like a broken file.
TEST_F(ConfigTest, AnythingButARegularFileIsSetAsideWithoutWaiting)
{
    const std::function<void(const QString &)> makers[] = {
        [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
        [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p + u"/inside"_s)); },
    };
    for (const auto &make : makers) {
        SetUp();
        QDir().mkpath(dir);
        make(path);
        SetAsideRecorder told;
        Config config(path);
        EXPECT_TRUE(upperUuid.match(config.deviceId()).hasMatch());
        EXPECT_EQ(savedFile().size(), 35u);
        struct stat kept {};
        ASSERT_EQ(::lstat(QFile::encodeName(path + u".bad"_s).constData(), &kept), 0);
        EXPECT_FALSE(S_ISREG(kept.st_mode));
        ASSERT_EQ(told.notices.size(), 1u);
        EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::Nothing);
    }
}

TEST_F(ConfigTest, UsableFileIsNotRewrittenOnLoad)
{
    json file = completeFile();
    file["hotkey"] = "cmd_l";
    const QByteArray bytes = QByteArray::fromStdString(file.dump());
    TestEnvironment::writeFile(path, bytes);
    Config config(path);
    EXPECT_EQ(config.hotkey(), u"cmd_l"_s);
    EXPECT_EQ(TestEnvironment::readFile(path), bytes);
}

TEST_F(ConfigTest, SaveRoundTripsAndIsSafeFromManyThreads)
{
    Config config(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&config, t] {
            for (int i = 0; i < 50; ++i) {
                config.setLanguage(u"lang-%1-%2"_s.arg(t).arg(i));
                config.setCustomVocabulary({u"term%1"_s.arg(i)});
                (void)config.language();
                config.saveInBackground();
            }
        });
    }
    for (auto &t : threads)
        t.join();

    config.setProfession(u"lawyer"_s);
    config.saveInBackground();
    EXPECT_TRUE(config.flush());
    Config reloaded(path);
    EXPECT_EQ(reloaded.profession(), u"lawyer"_s);
    EXPECT_EQ(reloaded.language(), config.language());
    EXPECT_EQ(reloaded.deviceId(), config.deviceId());
    // No temporary files are left beside the settings (the lock file stays, empty).
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{u"config.json"_s, u"config.json.lock"_s}));
}

TEST_F(ConfigTest, FlushReportsWhetherTheSaveWrote)
{
    Config config(path);
    config.setLanguage(u"de"_s);
    config.saveInBackground();
    EXPECT_TRUE(config.flush());
    EXPECT_EQ(Config(path).language(), u"de"_s);

    // The folder turns into a plain file: nothing can be written there any more.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    TestEnvironment::writeFile(dir, "not a folder");
    config.setLanguage(u"fr"_s);
    config.saveInBackground();
    EXPECT_FALSE(config.flush());
    EXPECT_EQ(config.language(), u"fr"_s);
}

TEST_F(ConfigTest, BackgroundSavesAreWrittenInOrderAndCoalesced)
{
    Config config(path);
    const quint64 writesBefore = config.writeCount();
    std::vector<std::pair<int, bool>> answers;
    {
        // Another holder of the file keeps the writer waiting while the saves pile up.
        FileLock held(path);
        for (int i = 1; i <= 3; ++i) {
            config.setLanguage(u"lang-%1"_s.arg(i));
            config.saveInBackground([&answers, i](bool wrote) { answers.push_back({i, wrote}); });
            // Readers see the new value at once, before anything is written.
            EXPECT_EQ(config.language(), u"lang-%1"_s.arg(i));
        }
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answers.size() == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
    EXPECT_EQ(savedFile()["language"], "lang-3");
    // Three requests, at most one write for the first and one for the two that waited behind it.
    EXPECT_LE(config.writeCount() - writesBefore, 2u);

    // A later save carries the newest values.
    config.setLanguage(u"de"_s);
    config.saveInBackground();
    config.setLanguage(u"fr"_s);
    config.saveInBackground();
    EXPECT_TRUE(config.flush());
    EXPECT_EQ(savedFile()["language"], "fr");
}

TEST_F(ConfigTest, FailedBackgroundSaveIsReportedOnTheMainThread)
{
    Config config(path);
    ASSERT_TRUE(QDir(dir).removeRecursively());
    TestEnvironment::writeFile(dir, "not a folder");
    std::optional<bool> answer;
    bool onMain = false;
    config.setLanguage(u"fr"_s);
    config.saveInBackground([&](bool wrote) {
        answer = wrote;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(config.flush());
    EXPECT_EQ(config.language(), u"fr"_s);

    // Once the folder is back the next save goes through.
    QFile::remove(dir);
    QDir().mkpath(dir);
    answer.reset();
    config.saveInBackground([&](bool wrote) { answer = wrote; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(savedFile()["language"], "fr");
}

TEST_F(ConfigTest, PendingSavesAreFlushed)
{
    {
        Config config(path);
        std::optional<bool> answer;
        {
            FileLock held(path);
            config.setLanguage(u"ja"_s);
            config.saveInBackground([&](bool wrote) { answer = wrote; });
        }
        // flush() returns only once the save is on disk; its answer still comes on the main thread.
        EXPECT_TRUE(config.flush());
        EXPECT_EQ(savedFile()["language"], "ja");
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(60)));

        // What is still pending when the object goes is written by its destructor.
        config.setLanguage(u"hi"_s);
        config.saveInBackground();
    }
    EXPECT_EQ(savedFile()["language"], "hi");

}

TEST_F(ConfigTest, ConcurrentSettersAndSavesRaceNothing)
{
    Config config(path);
    std::atomic<int> answered = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&config, &answered, t] {
            for (int i = 0; i < 40; ++i) {
                config.setLanguage(u"lang-%1-%2"_s.arg(t).arg(i));
                config.setPlaySounds(i % 2 == 0);
                (void)config.snapshot();
                if (i % 10 == 0)
                    config.saveInBackground();
                else
                    config.saveInBackground([&answered](bool) { ++answered; });
                if (i % 13 == 0)
                    config.flush();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_TRUE(config.flush());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answered == 4 * 36; }, std::chrono::seconds(60)));
    EXPECT_EQ(savedFile()["language"], config.language().toStdString());
    EXPECT_EQ(savedFile()["play_sounds"], config.playSounds());
}

TEST_F(ConfigTest, EachFieldAnnouncesItsOwnChangeOnTheMainThread)
{
    auto config = std::make_unique<Config>(path);
    QStringList seen;   // "<field>=<value>" as a listener sees it
    bool offMain = false;
    QObject context;
    auto hear = [&](const QString &field, const QString &value, bool stored) {
        seen << field + u'=' + value + (stored ? QString() : u" (not stored yet)"_s);
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
    };
    Config &c = *config;
    QObject::connect(&c, &Config::hotkeyChanged, &context,
                     [&](const QString &v) { hear(u"hotkey"_s, v, c.hotkey() == v); });
    QObject::connect(&c, &Config::playSoundsChanged, &context,
                     [&](bool v) { hear(u"playSounds"_s, v ? u"true"_s : u"false"_s, c.playSounds() == v); });
    QObject::connect(&c, &Config::sampleRateChanged, &context,
                     [&](qint64 v) { hear(u"sampleRate"_s, QString::number(v), c.sampleRate() == v); });
    QObject::connect(&c, &Config::customVocabularyChanged, &context,
                     [&](const QStringList &v) { hear(u"customVocabulary"_s, v.join(u','), c.customVocabulary() == v); });

    struct Case {
        const char *name;
        std::function<void()> change;
        QStringList heard;
    };
    const Case cases[] = {
        {"a string", [&] { c.setHotkey(u"shift_l"_s); }, {u"hotkey=shift_l"_s}},
        {"a boolean", [&] { c.setPlaySounds(false); }, {u"playSounds=false"_s}},
        {"the integer", [&] { c.setSampleRate(48000); }, {u"sampleRate=48000"_s}},
        {"a list", [&] { c.setCustomVocabulary({u"a"_s, u"b"_s}); }, {u"customVocabulary=a,b"_s}},
        {"the stored values again say nothing",
         [&] { c.setHotkey(u"shift_l"_s); c.setPlaySounds(false); c.setCustomVocabulary({u"a"_s, u"b"_s}); }, {}},
        {"a save says nothing", [&] { c.saveInBackground(); c.flush(); }, {}},
    };
    for (const Case &row : cases) {
        seen.clear();
        row.change();
        EXPECT_EQ(seen, row.heard) << row.name;
    }

    // Assigned on another thread: heard later, on the main thread, with the stored value.
    seen.clear();
    std::thread([&] { c.setHotkey(u"cmd_l"_s); }).join();
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !seen.isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(seen, QStringList{u"hotkey=cmd_l"_s});
    EXPECT_FALSE(offMain);

    // A change still on its way when the object goes is dropped with it.
    seen.clear();
    std::thread([&] { c.setHotkey(u"fn"_s); }).join();
    config.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}

// Another writer of the file (another copy of the program, a tool, an editor): what it
// changes is taken over, at once while the file is followed and at the latest by the next save,
// and never undone by this object's writes; this object's own unsaved change of a field is the
// newer one and is written.
TEST_F(ConfigTest, AnotherWritersChangesAreTakenOverAndNeverUndone)
{
    Config mine(path);
    mine.followOutsideWrites();
    QStringList heard;
    QObject context;
    QObject::connect(&mine, &Config::dictationModeChanged, &context, [&](const QString &v) { heard << u"mode="_s + v; });
    QObject::connect(&mine, &Config::playSoundsChanged, &context,
                     [&](bool v) { heard << (v ? u"sounds=on"_s : u"sounds=off"_s); });
    const auto followed = [&](const QString &what) {
        return TestEnvironment::waitFor([&] {
            mine.flush();
            QCoreApplication::processEvents();
            return heard.contains(what);
        }, std::chrono::seconds(60));
    };
    Config other(path);
    const quint64 writes = mine.writeCount();

    // Followed at once, without a save of this object.
    other.setDictationMode(u"personal"_s);
    other.saveInBackground();
    other.flush();
    EXPECT_TRUE(followed(u"mode=personal"_s)) << qPrintable(heard.join(u' '));
    EXPECT_EQ(mine.dictationMode(), u"personal"_s);
    EXPECT_EQ(mine.writeCount(), writes);

    // Written in place, as an editor or a shell redirection does.
    json edited = savedFile();
    edited["play_sounds"] = false;
    TestEnvironment::writeFile(path, QByteArray::fromStdString(edited.dump(2)));
    EXPECT_TRUE(followed(u"sounds=off"_s)) << qPrintable(heard.join(u' '));

    // An object that does not follow the file takes the change over when it saves, and its own
    // unsaved change of the same field wins.
    Config quiet(path);
    quiet.setLanguage(u"fr"_s);
    other.setLanguage(u"de"_s);
    other.setMicMode(u"airpods"_s);
    other.saveInBackground();
    ASSERT_TRUE(other.flush());
    quiet.setHotkey(u"shift_l"_s);
    quiet.saveInBackground();
    ASSERT_TRUE(quiet.flush());
    const json file = savedFile();
    EXPECT_EQ(file["mic_mode"], "airpods");
    EXPECT_EQ(file["language"], "fr");
    EXPECT_EQ(file["hotkey"], "shift_l");
    EXPECT_EQ(file["dictation_mode"], "personal");
    EXPECT_EQ(file["play_sounds"], false);
    EXPECT_EQ(quiet.micMode(), u"airpods"_s);

    // An edit that left the file unreadable is kept before a save replaces it.
    TestEnvironment::writeFile(path, "{\"play_sounds\": tru");
    QCoreApplication::processEvents();
    quiet.saveInBackground();
    ASSERT_TRUE(quiet.flush());
    EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), "{\"play_sounds\": tru");
    EXPECT_EQ(savedFile()["hotkey"], "shift_l");
}

TEST_F(ConfigTest, SimultaneousFirstStartsShareOneDeviceId)
{
    const QString go = dir + u"/go"_s;
    for (int round = 0; round < 3; ++round) {
        QDir(dir).removeRecursively();
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->start(QStringLiteral(ORVELLA_CONFIG_HELPER), {path, go});
            ASSERT_TRUE(starts.back()->waitForStarted(5000));
        }
        QThread::msleep(300);  // all of them wait for the signal
        TestEnvironment::writeFile(go, "go");
        QSet<QString> ids;
        for (const auto &p : starts) {
            ASSERT_TRUE(p->waitForFinished(20'000));
            ids.insert(QString::fromUtf8(p->readAllStandardOutput()).trimmed());
        }
        ASSERT_EQ(ids.size(), 1) << "round " << round;
        EXPECT_TRUE(upperUuid.match(*ids.begin()).hasMatch());
        EXPECT_EQ(Config(path).deviceId(), *ids.begin());
    }
}

// Placed after the threaded tests: ThreadSanitizer cannot follow threads made after a fork.
TEST_F(ConfigTest, AProgramThatEndsRightAfterABackgroundSaveLosesNothing)
{
    QDir().mkpath(dir);
    QProcess helper;
    helper.start(QStringLiteral(ORVELLA_CONFIG_HELPER), {path, dir, u"es"_s});
    ASSERT_TRUE(helper.waitForFinished(30'000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(savedFile()["language"], "es");
}

} // namespace
