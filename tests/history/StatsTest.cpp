// The statistics and history store over ~/.murmo/stats.json, with a fixed clock and time zone.
#include "Stats.h"

#include "Config.h"
#include "SetAsideRecorder.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::json;

namespace {

// The moment the store takes as now. The clock set in SetUpTestSuite reads this variable at each
// call, so a plain assignment moves time forward or back for the next call of the store, with no
// need to set the clock again.
QDateTime g_now;

// Berlin: one hour ahead of UTC in winter, two in summer (from 2025-03-30 02:00).
QDateTime berlin(int y, int m, int d, int h, int min, int s = 0)
{
    // Qt::LocalTime follows the zone of the process, so the result is Berlin time only after
    // SetUpTestSuite has set TZ. Called earlier, for instance to initialise a global, it would
    // give a moment in the zone of the machine.
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

json readStats()
{
    // Reads the file itself and does not go through the store, so it neither fills nor uses what
    // the store keeps between calls.
    const QByteArray bytes = TestEnvironment::readFile(Stats::filePath());
    // With exceptions off, bytes that are not JSON give a discarded value instead of a throw.
    // is_object() is false for it, which is why tests that may meet a broken file assert that
    // before they index into the document.
    return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

void writeStats(const QByteArray &bytes)
{
    // Writes behind the store's back, as another program would. The store gets no call, so its
    // next operation has to notice the change by itself.
    TestEnvironment::writeFile(Stats::filePath(), bytes);
}

void writeStats(const json &doc)
{
    // Two spaces of indent and members in alphabetical order, as nlohmann::json keeps them. The
    // store itself writes four spaces, so whatever goes through here is also a sample of a layout
    // the store did not produce.
    writeStats(QByteArray::fromStdString(doc.dump(2)));
}

json historyElement(const QString &ts, qint64 words, const QString &text)
{
    // Has the same eight members as a recorded dictation. The word count is taken as given and not
    // counted from the text, so a caller has to pass a number that suits the text where the length
    // matters. left(80) cuts UTF-16 units, which equals characters only for simple text.
    return json{{"entry_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
                {"ts", ts.toStdString()}, {"words", words}, {"wpm", 100.0}, {"duration", 3.0},
                {"text_preview", text.left(80).toStdString()}, {"full_text", text.toStdString()},
                {"synced", false}};
}

QString utcTs(const QDateTime &moment)
{
    // Qt::ISODate has no fraction of a second and ends in Z for UTC: 10:30:15.250 on 1 March in
    // Berlin becomes 2025-03-01T09:30:15Z.
    return moment.toUTC().toString(Qt::ISODate);
}

// Gives each test a known moment, the history switched on and no statistics file. The zone, the
// locale and the clock are set once for the suite, since they belong to the process. What
// mergeRemote keeps in memory is not reset here, so a test of the server's figures has to merge
// its own reply first.
class StatsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The zone comes first: tzset makes the C library take up the new TZ, and each local date
        // built or formatted afterwards depends on it.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // The dates in the memory context are written in the default locale. Without a fixed one,
        // the expected "Mar 1, 2025" would change with the settings of the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Stats::setClock([] { return g_now; });
    }

    void SetUp() override
    {
        // The 250 ms are there to be dropped: a stored timestamp has whole seconds, and
        // FirstRecordWritesTheFileFormat expects 09:30:15Z from this moment.
        g_now = berlin(2025, 3, 1, 10, 30, 15).addMSecs(250);
        // The configuration is shared by the whole process, and one test switches the history off
        // without switching it on again. Setting it here keeps that from reaching the tests that
        // run later.
        Config::shared().setHistoryEnabled(true);
        QFile::remove(Stats::filePath());
        // A copy left by an earlier test would hold the name under which the tests expect to find
        // the next file set aside.
        QFile::remove(Stats::filePath() + ".bad");
    }
};

TEST_F(StatsTest, NoFileReadsAsEmptyAndStaysMissing)
{
    const TodayStats today = Stats::today();
    EXPECT_EQ(today.words, 0);
    EXPECT_EQ(today.sessions, 0);
    EXPECT_EQ(today.duration, 0);
    EXPECT_EQ(today.avgWPM, 0);

    const auto days = Stats::days(g_now);
    // The list has one element for each day even when nothing was recorded, oldest first and
    // ending with the day of the moment passed in. February 2025 has 28 days, so seven days up to
    // 1 March begin on 23 February.
    ASSERT_EQ(days.size(), 7u);
    for (const auto &day : days) {
        EXPECT_EQ(day.words, 0);
        EXPECT_EQ(day.duration, 0);
    }
    EXPECT_EQ(days.front().date, berlin(2025, 2, 23, 0, 0));
    EXPECT_EQ(days.back().date, berlin(2025, 3, 1, 0, 0));

    EXPECT_EQ(Stats::streak(g_now), 0);
    EXPECT_TRUE(Stats::history().empty());
    EXPECT_TRUE(Stats::unsyncedEntries().empty());
    const auto summary = Stats::summary();
    EXPECT_EQ(summary.totalWords, 0);
    EXPECT_EQ(summary.daysActive, 0);
    EXPECT_FALSE(Stats::memoryContext("what did I say", 30));
    // None of the reads above may create the file as a side effect.
    EXPECT_FALSE(QFile::exists(Stats::filePath()));
}

TEST_F(StatsTest, FirstRecordWritesTheFileFormat)
{
    Stats::record("hello world", 2);

    const QByteArray bytes = TestEnvironment::readFile(Stats::filePath());
    // Checked on the raw bytes, because parsing loses the indentation.
    // HistoryTextReadOnDemandKeepsEveryEntry recognises the store's own layout by the same
    // beginning.
    EXPECT_TRUE(bytes.contains("\n    \"history\": [\n        {\n")) << "pretty-printed";
    const json doc = readStats();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["total_words"], 2);
    // The comparison above would also accept 2.0, since nlohmann::json compares integers and
    // floating-point numbers by value. The type needs a check of its own.
    EXPECT_TRUE(doc["total_words"].is_number_integer());
    EXPECT_EQ(doc["total_sessions"], 1);
    EXPECT_EQ(doc["total_duration_secs"], 2.0);
    EXPECT_EQ(doc["daily"], (json{{"2025-03-01", {{"words", 2}, {"sessions", 1}, {"duration", 2.0}}}}));

    ASSERT_EQ(doc["history"].size(), 1u);
    const json &entry = doc["history"][0];
    // The count catches a member that is added without being named below. A meeting also has
    // eight, with a type in place of the full text.
    EXPECT_EQ(entry.size(), 8u) << entry.dump();
    const QString id = QString::fromStdString(entry["entry_id"].get<std::string>());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(entry["ts"], "2025-03-01T09:30:15Z");
    EXPECT_EQ(entry["words"], 2);
    // Two words in two seconds make 60 words a minute.
    EXPECT_EQ(entry["wpm"], 60.0);
    EXPECT_EQ(entry["duration"], 2.0);
    EXPECT_EQ(entry["text_preview"], "hello world");
    EXPECT_EQ(entry["full_text"], "hello world");
    EXPECT_EQ(entry["synced"], false);

    const TodayStats today = Stats::today();
    EXPECT_EQ(today.words, 2);
    EXPECT_EQ(today.sessions, 1);
    EXPECT_EQ(today.avgWPM, 60);
}

// A recording the data folder cannot take says so, for its caller to tell, and costs nothing
// stored: once the folder can be written again, the next one is kept beside the earlier ones.
TEST_F(StatsTest, ARecordingTheFolderCannotTakeSaysSoAndLosesNothing)
{
    ASSERT_TRUE(Stats::record("kept before", 2));
    ASSERT_TRUE(Stats::recordMeeting("a meeting", 60, 3));
    {
        TestEnvironment::BlockedDataFolder blocked;
        // If the folder could still be written, the refusals expected below would say nothing
        // about the store, so the test stops here in that case.
        ASSERT_TRUE(blocked.blocked());
        EXPECT_FALSE(Stats::record("dropped dictation", 2));
        EXPECT_FALSE(Stats::record("dropped command", 2, 5));
        EXPECT_FALSE(Stats::recordMeeting("dropped meeting", 60, 3));
    }
    EXPECT_TRUE(Stats::record("kept after", 2));
    QStringList texts;
    for (const HistoryEntry &entry : Stats::history())
        texts << entry.fullText;
    // Newest first, with the three refused recordings absent. The meeting shows its summary line
    // because its transcript is not stored; the 2 words in it are those of "a meeting".
    EXPECT_EQ(texts, (QStringList{"kept after", "Meeting — 3 segments, 2 words", "kept before"}));
    // A refused recording must not reach the totals either: two sessions from before the block and
    // one from after it.
    EXPECT_EQ(Stats::summary().totalSessions, 3);
}

TEST_F(StatsTest, CountWordsSplitsAtSpacesOnly)
{
    // Only U+0020 separates words, so "one\ntwo three" is two of them. A piece made of nothing but
    // tabs or wide spaces does not count, while a lone line break does. The two rules differ, and
    // a general whitespace split would fail several of these cases.
    const struct {
        const char *name;
        QString text;
        qint64 words;
    } cases[] = {
        {"empty", "", 0},
        {"only spaces", "    ", 0},
        {"tabs and no-break spaces", QString("\t \u00A0\u3000"), 0},
        {"line break joins words", "one\ntwo three", 2},
        {"tab joins words", "one\ttwo", 1},
        {"repeated and edge spaces", "  one   two  ", 2},
        {"a lone line break is a word", "\n", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Stats::countWords(c.text), c.words) << c.name;
}

TEST_F(StatsTest, RecordRoundsRatesAndDurations)
{
    // 3.75 and 0.125 have exact binary forms, so those rows test the rule for halves itself and
    // not a rounding error: one word in 16 seconds is 3.75 a minute and gives 3.8, and 0.125
    // seconds gives 0.13.
    const struct {
        const char *name;
        QString text;
        double duration;
        double wpm;
        double storedDuration;
    } cases[] = {
        {"zero duration", "a b c", 0, 0, 0},
        {"negative duration counts as none", "a b c", -1, 0, 0},
        {"blank text still a session", "   ", 4, 0, 4},
        {"wpm rounds half away from zero", "one", 16, 3.8, 16},       // 3.75
        {"duration to two decimals", "one two", 0.333, 360.4, 0.33},  // 360.36...
        {"duration half rounds up", "one", 0.125, 480, 0.13},
    };
    for (const auto &c : cases) {
        // Each case starts from no file, so that the totals checked below come from one recording
        // alone.
        QFile::remove(Stats::filePath());
        Stats::record(c.text, c.duration);
        const json doc = readStats();
        // The file keeps entries oldest first, so the one just recorded is at the back.
        // Stats::history() gives the opposite order.
        const json &entry = doc["history"].back();
        EXPECT_DOUBLE_EQ(entry["wpm"].get<double>(), c.wpm) << c.name;
        EXPECT_DOUBLE_EQ(entry["duration"].get<double>(), c.storedDuration) << c.name;
        EXPECT_EQ(doc["total_sessions"], 1) << c.name;
        // The total adds the duration as it was passed, not the rounded one of the entry: 0.333
        // stays 0.333 here although the entry says 0.33. A negative duration adds nothing.
        EXPECT_DOUBLE_EQ(doc["total_duration_secs"].get<double>(), std::max(c.duration, 0.0)) << c.name;
        // Without any duration there is no rate to work out, and the average has to be 0 instead
        // of the result of a division by zero.
        if (c.duration <= 0) {
            EXPECT_EQ(Stats::today().avgWPM, 0) << c.name;
        }
    }
}

TEST_F(StatsTest, PreviewKeepsEightyUserPerceivedCharacters)
{
    const QString plain = QString(100, 'x');
    QString flags;
    // A flag is one character to the reader but two code points, each a surrogate pair, so four
    // UTF-16 units. The 85 flags take 340 units, and a cut at 80 units would leave only 20 of
    // them.
    for (int i = 0; i < 85; ++i)
        flags += QString::fromUtf8("🇩🇪");
    Stats::record(plain, 1);
    Stats::record(flags, 1);

    const auto history = Stats::history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].textPreview, QString(80, 'x'));
    EXPECT_EQ(history[1].fullText, plain);
    // 80 flags of four units each, so 320 units. Only the preview is cut; the full text keeps all
    // 85.
    EXPECT_EQ(history[0].textPreview, flags.left(80 * 4));
    EXPECT_EQ(history[0].fullText, flags);
}

TEST_F(StatsTest, HistoryOffStillCountsTotalsAndToday)
{
    Stats::record("first entry here", 3);
    // The switch decides only about new entries. The one recorded before stays in the file, and
    // the totals go on counting: 3 + 2 + 3 words make the 8 expected below.
    Config::shared().setHistoryEnabled(false);
    Stats::record("second one", 2);
    Stats::recordMeeting("a meeting transcript", 60, 4);

    const json doc = readStats();
    EXPECT_EQ(doc["total_words"], 8);
    EXPECT_EQ(doc["total_sessions"], 3);
    EXPECT_EQ(doc["history"].size(), 1u);
    EXPECT_EQ(Stats::today().sessions, 3);
}

TEST_F(StatsTest, MeetingEntryHasPreviewLineAndNoFullText)
{
    Stats::recordMeeting("we agreed on the plan", 120, 12);

    // A copy, not a reference: the document returned by readStats is gone at the end of this
    // statement, and a reference into it would dangle.
    const json entry = readStats()["history"][0];
    EXPECT_EQ(entry["text_preview"], "Meeting — 12 segments, 5 words");
    EXPECT_EQ(entry["type"], "meeting");
    EXPECT_FALSE(entry.contains("full_text"));
    // Five words in 120 seconds. The rate of a meeting comes from its whole length, like that of a
    // dictation.
    EXPECT_EQ(entry["wpm"], 2.5);
    EXPECT_EQ(entry.size(), 8u);

    const auto history = Stats::history();
    ASSERT_EQ(history.size(), 1u);
    // With no full text stored, reading falls back to the preview, so whoever shows the history
    // needs no special case for meetings.
    EXPECT_EQ(history[0].fullText, "Meeting — 12 segments, 5 words");
    EXPECT_EQ(Stats::unsyncedEntries().at(0)["type"], "meeting");
}

TEST_F(StatsTest, DayBucketsFollowLocalCalendarDays)
{
    g_now = berlin(2025, 3, 1, 23, 30);   // 22:30 UTC
    Stats::record("late evening words", 3);
    g_now = berlin(2025, 3, 2, 0, 30);    // still March 1st in UTC
    Stats::record("after midnight", 2);

    const json doc = readStats();
    EXPECT_EQ(doc["daily"]["2025-03-01"]["words"], 3);
    EXPECT_EQ(doc["daily"]["2025-03-02"]["words"], 2);
    // The timestamp is in UTC and the bucket is a local day, so the two can name different dates:
    // this entry says 1 March but counts for 2 March. The bucket must not be derived from the
    // first ten characters of the timestamp.
    EXPECT_EQ(doc["history"][1]["ts"], "2025-03-01T23:30:00Z");
    // The argument may be in any zone, as the key is taken after conversion to local time: 23:30
    // UTC is 00:30 of the next day in Berlin.
    EXPECT_EQ(Stats::dayKey(QDateTime(QDate(2025, 3, 1), QTime(23, 30), Qt::UTC)), "2025-03-02");

    const auto days = Stats::days(g_now);
    ASSERT_EQ(days.size(), 7u);
    // Index 6 is the day passed in and index 5 the day before it.
    EXPECT_EQ(days[5].words, 3);
    EXPECT_DOUBLE_EQ(days[5].duration, 3);
    EXPECT_EQ(days[6].words, 2);
    EXPECT_EQ(Stats::today().words, 2);

    // A week across the start of summer time: seven consecutive local midnights.
    const auto spring = Stats::days(berlin(2025, 3, 31, 12, 0));
    ASSERT_EQ(spring.size(), 7u);
    // 30 March has only 23 hours. Going back from midnight of the 31st by 24 hours would land at
    // 23:00 on the 29th, skipping a day, so the steps have to be calendar days.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(spring[i].date.date(), QDate(2025, 3, 25).addDays(i));
        EXPECT_EQ(spring[i].date.time(), QTime(0, 0));
    }
}

TEST_F(StatsTest, StreakCountsConsecutiveActiveDays)
{
    // A day that has only begun does not end a streak: with nothing today, counting starts from
    // yesterday. If yesterday is empty too the streak is 0, however many active days lie before
    // it.
    const struct {
        const char *name;
        std::vector<int> activeDaysAgo;
        qint64 streak;
    } cases[] = {
        {"today and three days before", {0, 1, 2, 3}, 4},
        {"nothing today yet", {1, 2, 3}, 3},
        {"a gap ends the streak", {0, 2, 3}, 1},
        {"a gap right before today", {2, 3}, 0},
        {"only today", {0}, 1},
        {"none", {}, 0},
    };
    for (const auto &c : cases) {
        // The days are counted back from 1 March, the date SetUp gives g_now. The two have to stay
        // the same for "days ago" to be true.
        json daily = json::object();
        for (int ago : c.activeDaysAgo)
            daily[QDate(2025, 3, 1).addDays(-ago).toString(Qt::ISODate).toStdString()] = {{"words", 5}, {"sessions", 1}, {"duration", 2.0}};
        writeStats(json{{"daily", daily}});
        EXPECT_EQ(Stats::streak(g_now), c.streak) << c.name;
    }

    // A bucket with zero or non-whole sessions is not an active day.
    writeStats(json{{"daily", {{"2025-03-01", {{"sessions", 0}}},
                               {"2025-02-28", {{"sessions", 2}}},
                               {"2025-02-27", {{"sessions", 1.5}}}}}});
    // Today has no session and is passed over, 28 February counts, and the 1.5 sessions of 27
    // February are not a whole number and end the streak at 1.
    EXPECT_EQ(Stats::streak(g_now), 1);
}

TEST_F(StatsTest, TimeSavedTexts)
{
    // The expected texts follow from typing at 40 words a minute, or 1.5 seconds a word, less the
    // time spent speaking. 3000 words are 75 minutes of typing, less 5 of speech: 70 minutes,
    // shown as 1.2 hours. Minutes are cut, not rounded, so 1.5 shows as "1 min", and a loss shows
    // as 0.
    const struct {
        qint64 words;
        double seconds;
        const char *text;
    } today[] = {
        {120, 60, "2 min"},        // 3 - 1
        {3000, 300, "1.2 hrs"},    // 70 minutes
        {100, 151, "0 min"},       // more than 1.5 s per word
        {30, 0, "0 min"},          // under one minute
        {80, 30, "1 min"},         // 1.5 minutes
        {0, 0, "0 min"},
    };
    for (const auto &c : today)
        EXPECT_EQ(Stats::timeSavedText({c.words, 1, c.seconds, 0}), c.text) << c.words << " words";

    // The summary holds its duration in minutes, where the day's figures above hold seconds.
    // 120,000 words are 3000 minutes or 50 hours, which is 2.08 days and shows as 2.1.
    const struct {
        qint64 words;
        double minutes;
        const char *text;
    } totals[] = {
        {120'000, 0, "2.1 days"},    // 3000 minutes
        {3000, 5, "1.2 hrs"},
        {600, 3, "12 min"},
        {10, 5, "0 min"},
    };
    for (const auto &c : totals)
        EXPECT_EQ(Stats::totalTimeSavedText({c.words, 1, c.minutes, 0, 1}), c.text) << c.words << " words";

    // 80 words are 2 minutes of typing less half a minute of speech, and 40 words in no time save
    // a full minute: 1.5 + 1 = 2.5.
    EXPECT_DOUBLE_EQ(Stats::minutesSaved({{{}, 80, 30}, {{}, 40, 0}}), 2.5);
    // Ten words save a quarter of a minute of typing but took ten minutes to say. The result stops
    // at 0 and does not go negative.
    EXPECT_EQ(Stats::minutesSaved({{{}, 10, 600}}), 0);
}

TEST_F(StatsTest, SummaryTakesMembersByType)
{
    // A whole number written as 4.0 is accepted as a count. The 300 seconds become 5 minutes, and
    // 600 words in them give an average of 120.
    writeStats(json{{"total_words", 600}, {"total_sessions", 4.0}, {"total_duration_secs", 300},
                    {"daily", {{"2025-03-01", {{"words", 1}}}, {"2025-02-01", 7}}}});
    auto summary = Stats::summary();
    EXPECT_EQ(summary.totalWords, 600);
    EXPECT_EQ(summary.totalSessions, 4);
    EXPECT_DOUBLE_EQ(summary.totalMinutes, 5);
    EXPECT_EQ(summary.averageWPM, 120);
    // The active days are the number of members of "daily", whatever their values are. The day's
    // figures are stricter, as the next check shows: one member that is no object makes the whole
    // of "daily" count as empty.
    EXPECT_EQ(summary.daysActive, 2) << "members need not be buckets here";
    EXPECT_EQ(Stats::today().words, 0) << "a daily with a non-object member counts as empty";

    // A string, a fraction and a boolean each count as a missing number. None of them is
    // converted, so "600" gives 0 and not 600.
    writeStats(json{{"total_words", "600"}, {"total_sessions", 1.5}, {"total_duration_secs", true},
                    {"daily", json::array()}});
    summary = Stats::summary();
    EXPECT_EQ(summary.totalWords, 0);
    EXPECT_EQ(summary.totalSessions, 0);
    EXPECT_EQ(summary.totalMinutes, 0);
    EXPECT_EQ(summary.averageWPM, 0);
    EXPECT_EQ(summary.daysActive, 0);

    // A hand-edited tiny duration: the operation completes.
    writeStats(json{{"total_words", 9'000'000'000'000'000'000LL}, {"total_duration_secs", 1e-300},
                    {"daily", {{"2025-03-01", {{"words", 5}, {"duration", 1e-300}}}}}});
    // The quotient here overflows even a double, and today's, about 3e302, is finite but far
    // beyond any 64-bit integer. Converting either to an integer would be undefined behaviour, so
    // a rate out of range has to come back as 0.
    EXPECT_EQ(Stats::summary().averageWPM, 0);
    EXPECT_EQ(Stats::today().avgWPM, 0);
}

// A file that cannot be used is read as empty, and set aside (or, used in part, a copy of it
// kept) as it is read, so that the user is told then, not at the next dictation; the next
// recording writes a new file with the rest, and tells nothing twice.
TEST_F(StatsTest, UnusableContentIsSetAsideWhenRead)
{
    using enum SetAsideFiles::StillUsed;
    const QString ts = utcTs(g_now);
    // The word total tells how much of the file survived: 7 is the old 5 plus the two recorded, 2
    // means that the old total was lost. One bad element drops the whole history, so the readable
    // entry beside it goes as well and only the new one is left.
    const struct {
        const char *name;
        QByteArray content;
        qint64 totalWords;   // after recording two words
        size_t history;
        SetAsideFiles::StillUsed kept;   // Invalid: not moved aside
    } cases[] = {
        {"not JSON", "{\"total_words\": 5,", 2, 1, Nothing},
        {"one damaged byte", "{\"total_words\": 5, \"history\": [\x01]}", 2, 1, Nothing},
        {"not an object", "[1, 2]", 2, 1, Nothing},
        {"history not an array of objects",
         QByteArray::fromStdString(json{{"total_words", 5}, {"history", {historyElement(ts, 3, "old words here"), "x"}}}.dump()),
         7, 1, TheReadableRest},
        {"daily not an object of objects",
         QByteArray::fromStdString(json{{"total_words", 5}, {"daily", {{"2025-03-01", 9}}}, {"history", json::array()}}.dump()),
         7, 1, TheReadableRest},
        {"wrongly typed totals", R"({"total_words": "5", "history": []})", 2, 1, Invalid},
        {"nested 100,000 levels deep (200 KB)",
         "{\"total_words\":5,\"x\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}", 2, 1, Nothing},
        {"an entry nested 65 levels deep",
         "{\"total_words\":5,\"history\":[{\"x\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}]}", 2, 1, Nothing},
        {"layout of another writer", "{\"total_words\":5,\"history\":[]}", 7, 1, Invalid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the copy from the case before would still hold the name, and the copy of
        // this case could not be found under it.
        QFile::remove(Stats::filePath() + ".bad");
        writeStats(c.content);
        // Has to exist before the first read, as that read is what gives the notice. It lives to
        // the end of the case, so it also hears a second notice, should the recording give one.
        SetAsideRecorder told;
        EXPECT_EQ(Stats::today().words, 0);
        EXPECT_TRUE(Stats::history().empty());
        // Invalid stands in this table for a file that is usable, or merely has wrong totals, and
        // is neither moved nor copied.
        const bool setAside = c.kept != Invalid;
        ASSERT_EQ(told.notices.size(), setAside ? 1u : 0u) << "told when read";
        // With nothing usable the file itself is moved away and its place is empty. With a usable
        // rest only a copy is made, and the original stays because the figures still come from it.
        EXPECT_EQ(QFile::exists(Stats::filePath()), c.kept != Nothing) << "a file used in part stays until rewritten";
        if (setAside) {
            EXPECT_EQ(TestEnvironment::readFile(Stats::filePath() + ".bad"), c.content);
            EXPECT_EQ(told.notices[0].keptAt, Stats::filePath() + ".bad");
            EXPECT_EQ(told.notices[0].stillUsed, c.kept);
        }

        Stats::record("two words", 1);
        const json doc = readStats();
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["total_words"], c.totalWords);
        EXPECT_EQ(doc["history"].size(), c.history);
        // Only the bucket of today's recording. An unusable "daily" is replaced as a whole and not
        // mixed with the new bucket.
        EXPECT_EQ(doc["daily"].size(), 1u);
        EXPECT_EQ(Stats::today().words, 2);
        EXPECT_EQ(told.notices.size(), setAside ? 1u : 0u) << "told once";
        EXPECT_FALSE(QFile::exists(Stats::filePath() + ".bad.1")) << "kept once";
        if (setAside) {
            EXPECT_EQ(TestEnvironment::readFile(Stats::filePath() + ".bad"), c.content) << "the copy outlives the rewrite";
        }
    }
}

// The user is told of a file set aside once the store is free again: what the notice brings up
// may read the statistics (the main window's home does), on the same thread.
TEST_F(StatsTest, ANoticeMayReadTheStatisticsAgain)
{
    writeStats(QByteArray("{\"total_words\": 5,"));
    int heard = 0;
    // Adds 1 for the notice and then whatever total the store reports, so a result of 1 proves two
    // things at once: the notice came a single time, and the nested read saw an empty store. A
    // second notice or the old total of 5 would make it larger. A store still locked here would
    // hang.
    SetAsideFiles::setListener([&](const SetAsideFiles::Notice &) { heard += 1 + int(Stats::summary().totalWords); });
    EXPECT_EQ(Stats::today().words, 0);
    // The listener refers to a local variable, so it has to be taken out before the test returns.
    SetAsideFiles::setListener({});
    EXPECT_EQ(heard, 1);
    QFile::remove(Stats::filePath() + ".bad");
}

// What stands in the file's place and is no file of statistics (a FIFO is not waited on, a file
// over the size cap is not read, a folder) counts as empty and is set aside as it is read; the
// next recording writes the file.
TEST_F(StatsTest, WhatIsNoStatisticsFileIsSetAsideUnread)
{
    const QByteArray path = QFile::encodeName(Stats::filePath());
    const struct {
        const char *name;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }, S_IFIFO},
        // Sparse: over the cap without writing 256 MiB.
        {"over 256 MiB", [&] {
             writeStats(QByteArray("{}"));
             // One byte over the cap. truncate only changes a file that exists, which is why a
             // small one is written first.
             ASSERT_EQ(::truncate(path.constData(), 256LL * 1024 * 1024 + 1), 0);
         }, S_IFREG},
        {"a folder", [&] { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }, S_IFDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Stats::filePath());
        ::rmdir((path + ".bad").constData());
        // What was set aside is a folder or a file depending on the case. QFile::remove does not
        // take away a folder and rmdir takes nothing else, so both are tried and the one that does
        // not apply fails without harm.
        QFile::remove(Stats::filePath() + ".bad");
        c.make();
        SetAsideRecorder told;
        EXPECT_EQ(Stats::summary().totalWords, 0);
        EXPECT_TRUE(Stats::history().empty());
        ASSERT_EQ(told.notices.size(), 1u) << "told when read";
        EXPECT_EQ(told.notices[0].stillUsed, SetAsideFiles::StillUsed::Nothing);
        struct stat kept {};
        // lstat looks at the entry without opening it. Opening the FIFO to read would wait for a
        // writer.
        ASSERT_EQ(::lstat((path + ".bad").constData(), &kept), 0);
        // The kind is unchanged, so the thing itself was moved, not read and written out as a new
        // file.
        EXPECT_EQ(kept.st_mode & S_IFMT, c.type);

        Stats::record("two words", 1);
        EXPECT_EQ(readStats()["total_words"], 2);
        EXPECT_EQ(told.notices.size(), 1u);
    }
    ::rmdir((path + ".bad").constData());
}

TEST_F(StatsTest, UnknownMembersSurviveARecording)
{
    writeStats(json{{"total_words", 1}, {"extra", {{"kept", true}}},
                    {"daily", {{"2025-03-01", {{"words", 1}, {"sessions", 1}, {"duration", 1}}}}},
                    {"history", {json{{"ts", "x"}, {"custom", 1}}}}});
    Stats::record("one more", 1);
    const json doc = readStats();
    EXPECT_EQ(doc["extra"]["kept"], true);
    EXPECT_EQ(doc["history"][0]["custom"], 1);
    // The recording adds to the bucket that was there, 1 + 1, and does not start a new one.
    EXPECT_EQ(doc["daily"]["2025-03-01"]["sessions"], 2);
}

// A read of the totals only scans the file; the history's text is read from the file when an
// operation first needs it, in either layout, and a recording keeps every entry as it was.
TEST_F(StatsTest, HistoryTextReadOnDemandKeepsEveryEntry)
{
    const QByteArray path = QFile::encodeName(Stats::filePath());
    // Without the new time the store could answer from what it kept while writing, and the reading
    // on demand would not be exercised.
    const auto ageFile = [&] {
        // Long ago: a new identity, and one the store trusts.
        const struct timespec times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    const auto writeOurs = [] {
        for (const char *text : {"first words here", "second words here", "third words here"})
            Stats::record(QString::fromLatin1(text), 2);
    };
    // Here "daily" comes before "history" and the indent is two spaces, so a scan that expected
    // the store's own layout would not find the entries where it looks. The total of 9 matches the
    // three entries of three words that the other writer leaves.
    const auto writeOther = [] {
        json history = json::array();
        for (const char *text : {"first words here", "second words here", "third words here"})
            history.push_back(historyElement(utcTs(g_now), 3, QString::fromLatin1(text)));
        writeStats(json{{"daily", json::object()}, {"history", history}, {"total_words", 9}});
    };
    // The operation in firstUse is the first to need the entries after a read of the totals. Where
    // it does nothing, the recording that follows is the first, and it has to load the old entries
    // before it can add one.
    struct Case {
        const char *name;
        std::function<void()> write;
        std::function<void()> firstUse;
    };
    const Case cases[] = {
        {"our layout, history first", writeOurs, [] { EXPECT_EQ(Stats::history().size(), 3u); }},
        {"our layout, sync first", writeOurs, [] { EXPECT_EQ(Stats::unsyncedEntries().size(), 3u); }},
        {"our layout, recording first", writeOurs, [] {}},
        {"another layout, history first", writeOther, [] { EXPECT_EQ(Stats::history().size(), 3u); }},
        {"another layout, recording first", writeOther, [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Stats::filePath());
        c.write();
        ageFile();
        // Taken straight from the file, so the store has still not read the entries when the
        // summary is asked for.
        const json before = readStats();
        const QByteArray bytesBefore = TestEnvironment::readFile(Stats::filePath());
        // Must stay ahead of firstUse: it brings the store to the state under test, with the
        // totals known and the history's text not yet read.
        EXPECT_GE(Stats::summary().totalWords, 9);
        c.firstUse();
        Stats::record("fourth", 1);

        const json after = readStats();
        ASSERT_EQ(after["history"].size(), 4u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(after["history"][i], before["history"][i]) << i;
        EXPECT_EQ(after["history"][3]["full_text"], "fourth");
        const auto history = Stats::history();
        ASSERT_EQ(history.size(), 4u);
        EXPECT_EQ(history[3].fullText, "first words here");
        if (bytesBefore.startsWith("{\n    \"history\": [")) {
            // In the store's layout a bracket after exactly four spaces closes the history, as
            // anything inside an entry is indented further. Everything before it has to be the
            // beginning of the new file too, so the recording may only append after the last
            // entry.
            const qsizetype lastEntryEnd = bytesBefore.indexOf("\n    ]");
            EXPECT_TRUE(TestEnvironment::readFile(Stats::filePath()).startsWith(bytesBefore.left(lastEntryEnd)))
                << "the entries' bytes are kept as they were";
        }
    }
}

TEST_F(StatsTest, HistoryIsNewestFirstAndSkipsUnreadableElements)
{
    writeStats(json{{"history", {
        json{{"ts", "2025-02-01T10:00:00Z"}, {"text_preview", "oldest"}, {"full_text", 5}, {"words", 2.0}},
        json{{"ts", "2025-02-02T10:00:00Z"}, {"entry_id", "NO-PREVIEW"}},
        json{{"ts", 7}, {"text_preview", "numeric ts"}},
        json{{"ts", "2025-02-03T10:00:00Z"}, {"text_preview", "newest"}, {"full_text", "newest full"},
             {"wpm", 120}, {"duration", 1.5}, {"words", 3}},
    }}});

    const auto history = Stats::history();
    // Two of the four are left out, one for having no preview and one for a timestamp that is not
    // a string. An odd full text or count does not cost an entry its place.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].fullText, "newest full");
    EXPECT_EQ(history[0].wpm, 120);
    EXPECT_EQ(history[0].duration, 1.5);
    EXPECT_EQ(history[0].words, 3);
    EXPECT_EQ(history[1].ts, "2025-02-01T10:00:00Z");
    EXPECT_EQ(history[1].fullText, "oldest") << "a non-string full text falls back to the preview";
    EXPECT_EQ(history[1].words, 2);
    EXPECT_NE(history[0].id, history[1].id);
    // The id belongs to the result of one read and not to the stored entry, so it cannot be kept
    // to find the entry again later. The stored entry_id serves for that.
    EXPECT_NE(history[0].id, Stats::history()[0].id) << "ids are new at every read";
    EXPECT_EQ(history[0].id.version(), QUuid::Random);

    // A limited read gives the newest readable entries, skipping the unreadable ones as it goes.
    const auto newest = Stats::history(2);
    // The limit counts the entries returned, not the elements looked at: the two unreadable ones
    // lie between these two and use up nothing.
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].fullText, "newest full");
    EXPECT_EQ(newest[1].fullText, "oldest");
    EXPECT_EQ(Stats::history(1).size(), 1u);
    EXPECT_TRUE(Stats::history(0).empty());

    const auto unsynced = Stats::unsyncedEntries();
    // The sync gets the raw elements, including those that history() cannot show, in the order of
    // the file and not newest first.
    ASSERT_EQ(unsynced.size(), 4u) << "every stored element is offered to the sync";
    EXPECT_EQ(unsynced[1]["entry_id"], "NO-PREVIEW");
}

TEST_F(StatsTest, UnsyncedEntriesMigrateOldEntriesOnce)
{
    writeStats(json{{"history", {
        json{{"ts", "2025-02-01T10:00:00Z"}, {"text_preview", "old version"}, {"words", 2}},
        json{{"entry_id", "A"}, {"ts", "2025-02-02T10:00:00Z"}, {"text_preview", "done"}, {"synced", true}},
        json{{"entry_id", "B"}, {"ts", "2025-02-03T10:00:00Z"}, {"text_preview", "string flag"}, {"synced", "true"}},
    }}});

    const auto first = Stats::unsyncedEntries();
    // The first entry has neither an id nor a flag and gets both. Only the boolean true counts as
    // synced, so the string "true" leaves its entry among the unsynced.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_TRUE(first[0]["entry_id"].is_string());
    EXPECT_EQ(first[0]["synced"], false);
    EXPECT_EQ(first[0]["text_preview"], "old version");
    EXPECT_EQ(first[1]["entry_id"], "B");

    // A copy, since the document read here does not outlive the statement.
    const json stored = readStats()["history"][0];
    EXPECT_EQ(stored["entry_id"], first[0]["entry_id"]) << "the new id is saved";
    // Asking again must give the same id. A fresh one at each call would make the same entry look
    // like a new one every time it was offered.
    EXPECT_EQ(Stats::unsyncedEntries()[0]["entry_id"], first[0]["entry_id"]);
}

TEST_F(StatsTest, MarkSyncedMarksOnlyGivenEntries)
{
    Stats::record("first dictation text", 2);
    Stats::record("second dictation text", 2);
    Stats::record("third dictation text", 2);
    const auto unsynced = Stats::unsyncedEntries();
    ASSERT_EQ(unsynced.size(), 3u);
    const QString middleId = QString::fromStdString(unsynced[1]["entry_id"].get<std::string>());

    // An id that no entry has is passed over and does not stop the others from being marked.
    Stats::markSynced({middleId, "UNKNOWN-ID"});
    // Recording after marking rewrites or extends the history once more, so the checks below also
    // show that the new flag survives it and that the new entry starts unsynced.
    Stats::record("fourth dictation text", 2);
    const auto left = Stats::unsyncedEntries();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0]["entry_id"], unsynced[0]["entry_id"]);
    EXPECT_EQ(left[1]["entry_id"], unsynced[2]["entry_id"]);
    const json doc = readStats();
    ASSERT_EQ(doc["history"].size(), 4u);
    const char *texts[] = {"first", "second", "third", "fourth"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doc["history"][i]["synced"], i == 1) << i;
        EXPECT_EQ(doc["history"][i]["full_text"], std::string(texts[i]) + " dictation text") << i;
    }

    // A file without a history gets an empty one; the rest stays.
    writeStats(json{{"total_words", 3}});
    // Even with nothing to mark the call leaves a "history" array in the file.
    Stats::markSynced({});
    const json saved = readStats();
    EXPECT_EQ(saved["history"], json::array());
    EXPECT_EQ(saved["total_words"], 3);
}

TEST_F(StatsTest, MergeRemoteKeepsTodaysServerBucket)
{
    Stats::mergeRemote(json{{"daily", {{"2025-03-01", {{"words", 300}, {"sessions", 4}, {"duration", 120.0}}},
                                       {"2025-02-28", {{"words", 1}}}}},
                            {"total_words", 5000}});
    auto server = Stats::serverToday();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->words, 300);
    EXPECT_EQ(server->sessions, 4);
    EXPECT_EQ(server->duration, 120);
    // 300 words in 120 seconds are 150 a minute. The rate is worked out here, as the reply does
    // not hold one.
    EXPECT_EQ(server->avgWPM, 150);
    EXPECT_FALSE(QFile::exists(Stats::filePath())) << "nothing is written";

    // A reply without a usable bucket for today still replaces the one before, so the result is a
    // figure of zero, neither empty nor the 300 words from above.
    for (const json &reply : {json{{"total_words", 1}}, json{{"daily", {{"2025-03-01", 5}}}}, json("broken")}) {
        Stats::mergeRemote(reply);
        server = Stats::serverToday();
        ASSERT_TRUE(server) << reply.dump();
        EXPECT_EQ(server->words, 0) << reply.dump();
        EXPECT_EQ(server->sessions, 0) << reply.dump();
    }
}

// The kept figures are for the day the reply came in: after midnight the backend's count of
// yesterday must not stand for today.
TEST_F(StatsTest, ServerTodayLastsUntilItsDayEnds)
{
    g_now = berlin(2025, 3, 1, 23, 59, 30);
    Stats::mergeRemote(json{{"daily", {{"2025-03-01", {{"sessions", 7}}}}}});
    ASSERT_TRUE(Stats::serverToday());
    EXPECT_EQ(Stats::serverToday()->sessions, 7);
    EXPECT_EQ(Stats::serverStats()->day, "2025-03-01");

    g_now = berlin(2025, 3, 2, 0, 0, 10);
    // The day noted at the merge is compared with the clock at each call, so forty seconds across
    // midnight are enough to drop the figure, with no new merge.
    EXPECT_FALSE(Stats::serverToday()) << "yesterday's reply is no figure for today";
    EXPECT_TRUE(Stats::serverStats()) << "the rest of the reply is kept";

    Stats::mergeRemote(json{{"daily", {{"2025-03-02", {{"sessions", 1}}}}}});
    ASSERT_TRUE(Stats::serverToday());
    EXPECT_EQ(Stats::serverToday()->sessions, 1);
}

// Besides today's bucket the server's totals, active days and history are kept in memory.
TEST_F(StatsTest, MergeRemoteKeepsTheServersTotalsAndHistory)
{
    Stats::mergeRemote(json{
        {"total_words", 5000}, {"total_sessions", 40.0}, {"total_duration_secs", 1234.5}, {"days_active", 12},
        {"daily", {{"2025-03-01", {{"words", 30}, {"sessions", 2}, {"duration", 12}}}}},
        {"history", {historyElement("2025-02-27T08:00:00Z", 4, "older words on the server"),
                     json{{"ts", "2025-02-28T08:00:00Z"}, {"words", 3}},  // no preview: not readable
                     json{{"ts", "2025-02-28T09:00:00Z"}, {"text_preview", "Meeting — 2 segments, 9 words"},
                          {"words", 9}, {"type", "meeting"}}}}});
    auto server = Stats::serverStats();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->totalWords, 5000);
    EXPECT_EQ(server->totalSessions, 40);
    EXPECT_DOUBLE_EQ(server->totalDurationSecs, 1234.5);
    EXPECT_EQ(server->daysActive, 12);
    EXPECT_EQ(server->today.words, 30);
    EXPECT_EQ(server->today.avgWPM, 150);
    // The element without a preview is left out, by the same rule as for the local history.
    ASSERT_EQ(server->history.size(), 2u);
    // The server's entries stay in the order of the reply, here oldest first, while
    // Stats::history() gives the newest first. Code that joins the two has to allow for that.
    EXPECT_EQ(server->history[0].fullText, "older words on the server");
    EXPECT_EQ(server->history[0].words, 4);
    EXPECT_EQ(server->history[1].fullText, "Meeting — 2 segments, 9 words");
    EXPECT_FALSE(server->history[1].id.isNull());
    EXPECT_TRUE(Stats::history().empty()) << "the local history is not touched";
    EXPECT_FALSE(QFile::exists(Stats::filePath()));

    // Each merge replaces the whole copy; wrong types count as missing.
    Stats::mergeRemote(json{{"total_words", "5000"}, {"days_active", 2.5}, {"history", {json{{"ts", "x"}}, 7}}});
    server = Stats::serverStats();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->totalWords, 0);
    EXPECT_EQ(server->totalSessions, 0);
    EXPECT_EQ(server->daysActive, 0);
    EXPECT_EQ(server->today.words, 0);
    EXPECT_TRUE(server->history.empty());
}

// The parsed file is reused between calls; a change made by someone else must still be seen.
TEST_F(StatsTest, ChangesByOtherWritersAreSeen)
{
    Stats::record("one two three", 3);
    // Makes sure that the store holds a parsed copy before the file is changed behind it.
    EXPECT_EQ(Stats::today().words, 3);

    writeStats(json{{"daily", {{"2025-03-01", {{"words", 40}, {"sessions", 2}, {"duration", 9}}}}}});
    EXPECT_EQ(Stats::today().words, 40);
    // Rewritten in place with the same size within one tick of the file system's clock: the
    // file's identity (inode, size, modification time) is unchanged.
    const QByteArray path = QFile::encodeName(Stats::filePath());
    struct stat before = {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    // 41 has as many digits as 40, so the size stays the same, and the times are put back below. A
    // store that went by those alone would still answer 40.
    writeStats(json{{"daily", {{"2025-03-01", {{"words", 41}, {"sessions", 2}, {"duration", 9}}}}}});
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    EXPECT_EQ(Stats::today().words, 41);

    QFile::remove(Stats::filePath());
    // A file that has gone must not be answered for from memory either.
    EXPECT_EQ(Stats::today().words, 0);
    EXPECT_TRUE(Stats::history().empty());
}

// Adds a way to set up a history and to take the built context apart again. The tests pass entries
// newest first, as the context lists them, so the input and the expected texts read in the same
// order.
class MemoryContextTest : public StatsTest
{
protected:
    void writeHistory(const std::vector<json> &newestFirst)
    {
        json history = json::array();
        // The file holds the oldest entry first, so the list is turned round on the way in.
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
            history.push_back(*it);
        writeStats(json{{"history", history}});
    }

    // The numbered entries' texts in the order listed.
    static QStringList listed(const std::optional<QString> &context)
    {
        QStringList texts;
        // An absent context gives an empty list, the same as one without entries. A test that has
        // to tell them apart checks the optional itself.
        if (!context)
            return texts;
        // One match is a numbered label line ending in a colon, one line of text and a blank line.
        // The label may hold colons of its own, as in 10:30. A text with a line break in it would
        // not match, so the tests use texts of one line.
        static const QRegularExpression entry(R"(\[\d+\] [^\n]*:\n([^\n]*)\n\n)");
        for (auto it = entry.globalMatch(*context); it.hasNext();)
            texts << it.next().captured(1);
        return texts;
    }
};

TEST_F(MemoryContextTest, NothingWithoutQualifyingEntries)
{
    EXPECT_FALSE(Stats::memoryContext("what did I say today", 30));
    // Both are too short: two words do not qualify, while three do, as "Hello there friend" shows
    // in the next test.
    writeHistory({historyElement(utcTs(g_now), 2, "two words"), historyElement(utcTs(g_now), 0, "")});
    EXPECT_FALSE(Stats::memoryContext("what did I say", 30));
    // Long enough, but three days old. The phrase "yesterday" rules it out, and with nothing left
    // there is no context at all, not one with a heading and no entries.
    writeHistory({historyElement(utcTs(g_now.addDays(-3)), 5, "five words long enough here")});
    EXPECT_FALSE(Stats::memoryContext("what did I say yesterday", 30));
}

TEST_F(MemoryContextTest, FormatsNumberedEntriesWithLocalDates)
{
    // The second timestamp cannot be parsed. Such an entry is kept, and its timestamp is shown as
    // it stands in place of a date.
    writeHistory({historyElement("2025-03-01T09:30:00Z", 3, "Hello there friend"),
                  historyElement("yesterday-ish", 4, "entry with odd time")});
    const auto context = Stats::memoryContext("What did I write?", 30);
    ASSERT_TRUE(context);
    const QStringList lines = context->split('\n');
    // The heading and a blank line, then three lines for each of the two entries (label, text,
    // blank), then the empty piece that split gives after the last line break: 2 + 6 + 1.
    ASSERT_EQ(lines.size(), 9) << context->toStdString();
    EXPECT_EQ(lines[0], "Here are the user's 2 most recent dictation entries:");
    EXPECT_EQ(lines[1], "");
    // Medium date and short time in Berlin time (ICU puts a narrow space before AM).
    EXPECT_TRUE(QRegularExpression(R"(^\[1\] Mar 1, 2025,? (at )?10:30[\s\x{202F}]?AM:$)").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Hello there friend");
    EXPECT_EQ(lines[5], "[2] yesterday-ish:");
    EXPECT_EQ(lines[6], "entry with odd time");
    EXPECT_TRUE(context->endsWith("entry with odd time\n\n"));
}

TEST_F(MemoryContextTest, TimePhraseSetsTheEarliestEntry)
{
    g_now = berlin(2025, 3, 20, 15, 0);
    // The entries lie close to each limit. "Yesterday" starts at midnight of the 19th, so 00:10 is
    // in and 23:50 the evening before is out. A week goes back to the same hour, 13 March 15:00,
    // between the entries of 14:00 and 16:00. A month is a calendar month: 30 days would reach 18
    // February and let in the entry of the 19th.
    writeHistory({
        historyElement(utcTs(berlin(2025, 3, 20, 9, 0)), 3, "this morning"),
        historyElement(utcTs(berlin(2025, 3, 19, 0, 10)), 3, "early yesterday"),
        historyElement(utcTs(berlin(2025, 3, 18, 23, 50)), 3, "two days ago"),
        historyElement(utcTs(berlin(2025, 3, 13, 16, 0)), 3, "six days ago"),
        historyElement(utcTs(berlin(2025, 3, 13, 14, 0)), 3, "seven days ago"),
        historyElement(utcTs(berlin(2025, 2, 21, 16, 0)), 3, "within the month"),
        historyElement(utcTs(berlin(2025, 2, 19, 16, 0)), 3, "before the month"),
        historyElement("not a date", 3, "undated entry"),
    });
    const QStringList all = {"this morning", "early yesterday", "two days ago", "six days ago", "seven days ago",
                             "within the month", "before the month", "undated entry"};
    // Case does not matter, and with two phrases in one question "today" wins over "last week". An
    // entry without a readable date cannot be shown to be too old, so it stays in for every
    // phrase.
    const struct {
        const char *query;
        QStringList texts;
    } cases[] = {
        {"What did I say TODAY", {"this morning", "undated entry"}},
        {"yesterday", {"this morning", "early yesterday", "undated entry"}},
        {"summarise last week", {"this morning", "early yesterday", "two days ago", "six days ago", "undated entry"}},
        {"this week please", {"this morning", "early yesterday", "two days ago", "six days ago", "undated entry"}},
        {"last month", {"this morning", "early yesterday", "two days ago", "six days ago", "seven days ago", "within the month", "undated entry"}},
        {"both today and last week", {"this morning", "undated entry"}},
        {"anything at all", all},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(Stats::memoryContext(c.query, 30)), c.texts) << c.query;
}

TEST_F(MemoryContextTest, KeepsTheNewestUpToTheLimit)
{
    std::vector<json> newestFirst;
    // The entries are between 155 and 199 days old. The question has no time phrase, so age does
    // not shut them out and only the limit does.
    for (int i = 45; i >= 1; --i)
        newestFirst.push_back(historyElement(utcTs(g_now.addDays(-200 + i)), 3, QString("entry number %1").arg(i)));
    // Six words, so length does not rule it out; its text alone does, in whatever case it is
    // written.
    newestFirst.insert(newestFirst.begin() + 3, historyElement(utcTs(g_now), 6, "No Matching Entries Found for that"));
    // Both extra entries stand among the first thirty. If a skipped one used up a place, the list
    // would end before entry 16.
    newestFirst.insert(newestFirst.begin() + 5, historyElement(utcTs(g_now), 2, "too short"));
    writeHistory(newestFirst);

    const auto context = Stats::memoryContext("what did I talk about", 30);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->startsWith("Here are the user's 30 most recent dictation entries:\n\n"));
    const QStringList texts = listed(context);
    ASSERT_EQ(texts.size(), 30);
    EXPECT_EQ(texts.front(), "entry number 45");
    // From 45 down to 16 are exactly thirty entries.
    EXPECT_EQ(texts.back(), "entry number 16");
    EXPECT_TRUE(context->contains("\n[30] "));
    EXPECT_FALSE(context->contains("[31]"));
    EXPECT_FALSE(context->contains("too short"));
    EXPECT_FALSE(context->contains("Matching", Qt::CaseInsensitive));
}

} // namespace
