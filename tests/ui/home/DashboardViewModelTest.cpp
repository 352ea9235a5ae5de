// The Home page's figures and texts: the pure rules as tables, then the view model over fakes
// and its statistics sync against the fake backend.
#include "BackendClient.h"
#include "Config.h"
#include "DashboardFormat.h"
#include "DashboardViewModel.h"
#include "FakeHttpServer.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// Builds a time in the process's own zone, which the fixture sets to Berlin.
QDateTime local(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class DashboardTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, and again for the derived sync suite. tzset() makes
    // the C library take up the new TZ value. Fixing zone and locale keeps the expected texts
    // independent of the machine, including those of the view model, which is given no locale
    // here.
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The keyring and sync tasks call the fakes: none may outlive them.
    void TearDown() override { Tasks::waitForAll(); }
};

TEST_F(DashboardTest, FormatMinutes)
{
    // Minutes are rounded before they are split into hours, so 59.5 becomes "1h 0m" and not "60
    // min". Hours do not roll over into days: 1500 / 60 gives 25h. A slightly negative value must
    // not show a minus sign, and NaN counts as zero.
    const std::pair<double, const char *> cases[] = {
        {0, "0 min"}, {59.4, "59 min"}, {59.5, "1h 0m"}, {60, "1h 0m"}, {125, "2h 5m"}, {1500, "25h 0m"},
        {-0.4, "0 min"}, {std::nan(""), "0 min"},
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(DashboardFormat::formatMinutes(minutes), QString::fromUtf8(text)) << minutes;
}

TEST_F(DashboardTest, WeekFigures)
{
    // The arguments are words and seconds: 130 * 60 / 120 = 65. Zero seconds gives 0 instead of a
    // division by zero.
    EXPECT_EQ(DashboardFormat::weekWPM(130, 120), 65);
    EXPECT_EQ(DashboardFormat::weekWPM(100, 0), 0);
    EXPECT_EQ(DashboardFormat::weekWPM(100, 70), 85) << "85.7 is cut, not rounded";
    // A damaged statistics file: a near-zero duration gives a figure beyond 64 bits, shown whole.
    const QString huge = DashboardFormat::weekSubtitle(100, DashboardFormat::weekWPM(100, 1e-300), QLocale::c());
    EXPECT_TRUE(QRegularExpression(u"^100 words · [1-9][0-9]{300,} wpm average$"_s).match(huge).hasMatch())
        << huge.left(40).toStdString();

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DashboardFormat::weekSubtitle(1234, DashboardFormat::weekWPM(1234, 600), english),
              u"1,234 words · 123 wpm average"_s);
    // Having no words selects the hint. A speed of 0 alone does not, as the page test below
    // expects "120 words · 0 wpm average".
    EXPECT_EQ(DashboardFormat::weekSubtitle(0, 0, english), u"Hold the key and talk to get started"_s);

    // The singular is for exactly 1, and zero takes the plural. Unlike the subtitle, these counts
    // are not grouped: 1234 has no comma.
    const std::pair<qint64, const char *> dictations[] = {{1, "1 dictation"}, {0, "0 dictations"}, {1234, "1234 dictations"}};
    for (const auto &[n, text] : dictations)
        EXPECT_EQ(DashboardFormat::dictationsText(n), QString::fromUtf8(text));
    const std::pair<qint64, const char *> days[] = {{1, "1 day"}, {0, "0 days"}, {1234, "1234 days"}};
    for (const auto &[n, text] : days)
        EXPECT_EQ(DashboardFormat::daysText(n), QString::fromUtf8(text));
}

TEST_F(DashboardTest, Greeting)
{
    struct Case { int hour; QString name; QString greeting; };
    // The greeting changes at 12 and at 17. Of the name, the first word is used after leading
    // spaces are dropped, and a blank name leaves out the comma as well.
    const Case cases[] = {
        {0, {}, u"Good morning"_s},          // 00:30
        {11, {}, u"Good morning"_s},         // 11:59
        {12, {}, u"Good afternoon"_s},
        {16, {}, u"Good afternoon"_s},       // 16:59
        {17, {}, u"Good evening"_s},
        {9, u"  Ada Lovelace"_s, u"Good morning, Ada"_s},
        {9, u"   "_s, u"Good morning"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DashboardFormat::greeting(c.hour, c.name), c.greeting) << c.hour << " " << c.name.toStdString();
}

// Makes consecutive days from a fixed Monday, one for each word count, with no speaking time.
// Seven values end on Sunday, March 15, the day on which the fakes' clock stands.
std::vector<Stats::Day> week(std::initializer_list<qint64> words)
{
    std::vector<Stats::Day> days;
    QDateTime day = local(2026, 3, 9, 0, 0);   // a Monday
    for (qint64 w : words) {
        days.push_back({day, w, 0});
        day = day.addDays(1);
    }
    return days;
}

TEST_F(DashboardTest, WeekBars)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    using Fill = DashboardFormat::Bar::Fill;

    // Heights are relative to the week's largest count: 10 words take the full 96 and 5 words take
    // 5 / 10 * 96 = 48. The last entry is treated as today.
    auto bars = DashboardFormat::weekBars(week({10, 0, 0, 0, 0, 0, 5}), english);
    ASSERT_EQ(bars.size(), 7u);
    EXPECT_EQ(bars[0].height, 96);
    EXPECT_EQ(bars[0].fill, Fill::Active);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(bars[size_t(i)].height, 3) << i;
        EXPECT_EQ(bars[size_t(i)].fill, Fill::Empty) << i;
        EXPECT_TRUE(bars[size_t(i)].count.isEmpty()) << i;
    }
    EXPECT_EQ(bars[6].height, 48);
    EXPECT_EQ(bars[6].fill, Fill::Today);
    EXPECT_EQ(bars[6].count, u"5"_s);
    EXPECT_EQ(bars[0].dayLabel, u"Mon"_s);
    EXPECT_EQ(bars[6].dayLabel, u"Sun"_s);

    // With a largest count of 0 there is nothing to scale by, and the bars must still get the
    // minimum height.
    bars = DashboardFormat::weekBars(week({0, 0, 0, 0, 0, 0, 0}), english);
    for (const auto &bar : bars) {
        EXPECT_EQ(bar.height, 3);
        EXPECT_TRUE(bar.count.isEmpty()) << "no count on an empty day";
    }
    EXPECT_EQ(bars[6].fill, Fill::Today) << "today's bar is highlighted whatever its count";

    // 1 / 1234 * 96 is below 0.1, so the bar is raised to 3. That is also the height of an empty
    // day, which leaves the fill to tell the two apart.
    bars = DashboardFormat::weekBars(week({0, 1, 0, 0, 0, 0, 1234}), english);
    EXPECT_EQ(bars[1].height, 3) << "at least 3 high";
    EXPECT_EQ(bars[1].fill, Fill::Active);
    EXPECT_EQ(bars[6].count, u"1,234"_s);
    EXPECT_EQ(bars[6].tooltip, u"Sunday: 1,234 words"_s);

    EXPECT_TRUE(DashboardFormat::weekBars({}, english).empty());
}

TEST_F(DashboardTest, DatesInTheLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime now = local(2025, 1, 31, 20, 0);
    EXPECT_EQ(DashboardFormat::headerDate(now, english), u"Friday, January 31"_s);
    EXPECT_EQ(DashboardFormat::headerDate(now, german), u"Freitag, 31. Januar"_s);

    // 09:15 UTC is 10:15 in Berlin.
    EXPECT_EQ(DashboardFormat::recentTimeText(u"2025-01-31T09:15:00Z"_s, now, english),
              u"10:15\u202FAM"_s);
    EXPECT_EQ(DashboardFormat::recentTimeText(u"2025-01-31T09:15:00Z"_s, now, german), u"10:15"_s);
    EXPECT_EQ(DashboardFormat::recentTimeText(u"2025-01-31T09:15:00Z"_s, now.addDays(1), english), u"Jan 31"_s);
    // The accepted form is strict: a stamp with fractional seconds gives an empty text rather than
    // a guessed time.
    EXPECT_EQ(DashboardFormat::recentTimeText(u"2025-01-31T09:15:00.5Z"_s, now, english), QString());
    EXPECT_EQ(DashboardFormat::recentTimeText(u"2025-01-31T09:15:00"_s, now, english), QString()) << "no zone";
}

// Runs `change` (nothing by default: the read a new page starts) and waits until the page shows
// the statistics it read.
bool shown(DashboardViewModel &model, const std::function<void()> &change = {})
{
    // The signal is connected before `change` runs so that it cannot be missed. The result is
    // false if no read is reported before the wait gives up.
    bool done = false;
    const QMetaObject::Connection connection =
        QObject::connect(&model, &DashboardViewModel::reloaded, &model, [&done] { done = true; });
    if (change)
        change();
    const bool ok = TestEnvironment::waitFor([&done] { return done; });
    // The lambda holds a reference to the local `done`, so the connection must end before this
    // function returns; a later reload of the same model would otherwise write through it.
    QObject::disconnect(connection);
    // An earlier read whose figures were not taken may still be running over the fakes.
    Tasks::waitForAll();
    return ok;
}

// A fake of every store the page reads.
struct FakeStores {
    QDateTime now = local(2026, 3, 15, 9, 30);
    TodayStats localToday{.words = 10, .sessions = 2};
    std::optional<TodayStats> serverToday;
    bool historyEnabled = true;
    std::vector<HistoryEntry> history;
    size_t historyReads = 0;
    QStringList learned;
    QString userName = u"  Ada Lovelace"_s;
    int tabsHistory = 0, tabsDictionary = 0;
    // Atomic because the reads that could raise it may come from several threads.
    std::atomic<int> statisticsReadOnTheMainThread = 0;

    // A read of the statistics store: the first one of a run scans the whole file.
    void statisticsRead()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++statisticsReadOnTheMainThread;
    }

    DashboardEnvironment environment()
    {
        // Designated initializers have to follow the order in which DashboardEnvironment declares
        // its members, so a new entry cannot be put just anywhere.
        return {
            .now = [this] { return now; },
            .localToday = [this] { statisticsRead(); return localToday; },
            .serverToday = [this] { statisticsRead(); return serverToday; },
            .days = [this](const QDateTime &) { statisticsRead(); return week({100, 0, 0, 0, 0, 0, 20}); },
            .streak = [this](const QDateTime &) { statisticsRead(); return qint64(1); },
            .historyEnabled = [this] { return historyEnabled; },
            .newestHistory = [this](size_t limit) {
                statisticsRead();
                ++historyReads;
                // The limit is cut to what is stored, so asking for more entries than there are
                // does not run past the end.
                return std::vector<HistoryEntry>(history.begin(), history.begin() + qsizetype(std::min(limit, history.size())));
            },
            .learnedTerms = [this] { return learned; },
            .hotkey = [] { return u"shift_l"_s; },
            .userName = [name = userName] { return name; },   // runs on a task: no reference to the fake
            .syncStats = [] {},
            .showHistory = [this] { ++tabsHistory; },
            .showDictionary = [this] { ++tabsDictionary; },
        };
    }
};

std::vector<HistoryEntry> entries(int count)
{
    std::vector<HistoryEntry> result;
    // Entries run from newest to oldest, with the minute counting down from 9. The pattern has
    // room for one digit, so a count above 10 would give malformed stamps. Entry 0 is at 08:09
    // UTC, which is 9:09 in Berlin in mid-March.
    for (int i = 0; i < count; ++i)
        result.push_back({.ts = u"2026-03-15T08:0%1:00Z"_s.arg(9 - i), .textPreview = u"entry %1"_s.arg(i)});
    return result;
}

TEST_F(DashboardTest, RecentRowsAndLearnedTerms)
{
    struct Case { const char *name; int stored; bool enabled; int rows; const char *empty; };
    const Case cases[] = {
        {"five stored: the four newest", 5, true, 4, "Your dictations will show up here."},
        {"three stored: all three", 3, true, 3, "Your dictations will show up here."},
        {"history off: none, and the history is not read", 5, false, 0, "History is off. Turn it on in History."},
    };
    for (const Case &c : cases) {
        FakeStores stores;
        stores.history = entries(c.stored);
        stores.historyEnabled = c.enabled;
        DashboardViewModel model(stores.environment());
        ASSERT_TRUE(shown(model, [&] { model.reload(); })) << c.name;
        ASSERT_EQ(model.recent()->rowCount(), c.rows) << c.name;
        EXPECT_EQ(model.recentEmptyText(), QString::fromUtf8(c.empty)) << c.name;
        if (c.rows > 0) {
            const QModelIndex first = model.recent()->index(0);
            EXPECT_EQ(first.data(RecentListModel::PreviewRole).toString(), u"entry 0"_s) << c.name;
            EXPECT_EQ(first.data(RecentListModel::TimeTextRole).toString(),
                      u"9:09\u202FAM"_s) << c.name;
        }
        // One read is expected even though reload() directly follows the construction. With
        // history off the count must be 0, so the setting has to be checked before the store is
        // touched, not used to hide rows already read.
        EXPECT_EQ(stores.historyReads, c.enabled ? 1u : 0u) << c.name;
    }

    FakeStores stores;
    DashboardViewModel model(stores.environment());
    ASSERT_TRUE(shown(model));
    EXPECT_TRUE(model.learned().isEmpty());
    EXPECT_EQ(model.learnedText(), u"Names and terms you use will show up here as it learns to spell them."_s);
    for (int i = 0; i < 12; ++i)
        stores.learned << u"Term%1"_s.arg(i);
    // The learned terms are expected as soon as reload() returns, without waiting for a task as
    // the statistics need. Of the 12 terms, 10 are kept for display.
    model.reload();
    EXPECT_EQ(model.learned().size(), 10);
    EXPECT_EQ(model.learnedText(), u"Names it now spells correctly, picked up from your screen and what you say."_s);
}

TEST_F(DashboardTest, PageFiguresAndNavigation)
{
    FakeStores stores;
    DashboardViewModel model(stores.environment());
    ASSERT_TRUE(shown(model, [&] { model.appear(); }));
    EXPECT_EQ(model.dateText(), u"Sunday, March 15"_s);
    EXPECT_EQ(model.hotkeyLabel(), u"shift"_s);
    EXPECT_EQ(model.todayText(), u"2 dictations"_s);
    EXPECT_EQ(model.streakText(), u"1 day"_s);
    EXPECT_EQ(model.subtitle(), u"120 words · 0 wpm average"_s) << "no seconds recorded";
    EXPECT_EQ(model.weekWords(), 120);
    EXPECT_EQ(model.bars().size(), 7);
    // The user name is fetched on a task of its own, so `reloaded` does not promise that it has
    // arrived. The greeting is waited for separately.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return model.greeting() == u"Good morning, Ada"_s; }))
        << model.greeting().toStdString();
    EXPECT_EQ(model.supportEmail(), u"support@orvella.app"_s);

    stores.history = entries(2);
    // The rows must be read into the model first, because openRecent() checks its index against
    // them: with two rows, 5 is ignored and 1 is accepted.
    ASSERT_TRUE(shown(model, [&] { model.reload(); }));
    model.openRecent(5);
    EXPECT_EQ(stores.tabsHistory, 0) << "no such row";
    model.openRecent(1);
    model.viewAll();
    model.openDictionary();
    // One from openRecent(1) and one from viewAll(), since both lead to the History tab.
    EXPECT_EQ(stores.tabsHistory, 2);
    EXPECT_EQ(stores.tabsDictionary, 1);
}

// The statistics are never read on the main thread: the first read of a run scans the whole
// file, and a read while the launch's task scans it would wait for that scan. The page shows
// what it has, then the figures its task read.
TEST_F(DashboardTest, StatisticsAreReadOnATask)
{
    FakeStores stores;
    stores.history = entries(3);
    DashboardViewModel model(stores.environment());
    // Checked before the event loop has run, so it shows that the constructor neither waits for
    // the statistics nor reads them itself.
    EXPECT_EQ(model.todayText(), u"0 dictations"_s) << "nothing read yet";
    ASSERT_TRUE(shown(model, [&] { model.appear(); }));
    EXPECT_EQ(model.todayText(), u"2 dictations"_s);
    EXPECT_EQ(model.weekWords(), 120);
    EXPECT_EQ(model.streakText(), u"1 day"_s);
    EXPECT_EQ(model.recent()->rowCount(), 3);
    Tasks::waitForAll();
    EXPECT_EQ(stores.statisticsReadOnTheMainThread, 0);
}

// The Today tile against the fake backend: the sync's reply for today replaces the local
// count; a failed sync or a reply kept from yesterday leaves it.
class DashboardSyncTest : public DashboardTest
{
protected:
    void SetUp() override
    {
        // The statistics and the page share this one clock. Both read `now` through the fixture,
        // so assigning it moves the day for both at once.
        Stats::setClock([this] { return now; });
        Config::shared().setHistoryEnabled(true);
        // The local counts must start from zero, whatever an earlier test has recorded.
        QFile::remove(Stats::filePath());
        client = std::make_unique<BackendClient>(BackendClient::Params{
            .origin = QString::fromStdString(server.origin()),
            .loadToken = [] { return std::optional<QString>(u"secret-token"_s); },
            .saveToken = [](const QString &) {},
        });
    }
    // The tasks are awaited first because they may still use the client and the clock. Only then
    // is the clock released, which refers to this fixture and would otherwise outlive it.
    void TearDown() override
    {
        DashboardTest::TearDown();
        Stats::setClock({});
    }

    // Each call builds a new page over the same statistics store, so what an earlier page synced
    // is there for the next one. The functions not named here keep their defaults.
    std::unique_ptr<DashboardViewModel> page()
    {
        auto model = std::make_unique<DashboardViewModel>(DashboardEnvironment{
            .now = [this] { return now; },
            .localToday = [] { return Stats::today(); },
            .serverToday = [] { return Stats::serverToday(); },
            .userName = [] { return QString(); },
            .syncStats = [this] { client->syncStats(); },
        });
        return model;
    }

    bool syncAndWait(DashboardViewModel &model)
    {
        bool finished = false;
        QObject::connect(&model, &DashboardViewModel::syncFinished, &model, [&] { finished = true; });
        // Appearing starts the sync, so the signal is connected beforehand. It also arrives after
        // a failed sync, so a true result says that the sync ended, not that it succeeded.
        model.appear();
        return TestEnvironment::waitFor([&] { return finished; });
    }

    QDateTime now = local(2026, 3, 15, 9, 30);
    FakeHttpServer server;
    // Declared after the server and the clock value, and so destroyed before them.
    std::unique_ptr<BackendClient> client;
};

TEST_F(DashboardSyncTest, TodayTileFollowsTheBackendForToday)
{
    Stats::record(u"one two three"_s, 2);   // one local dictation today
    // The backend's 7 differs from the single local dictation, so the tile shows which of the two
    // it took.
    server.reply("POST", "/api/v1/stats/sync", {.status = 200, .body = R"({"daily":{"2026-03-15":{"sessions":7}}})"});

    auto model = page();
    ASSERT_TRUE(shown(*model));
    EXPECT_EQ(model->todayText(), u"1 dictation"_s) << "the local count before any sync";
    ASSERT_TRUE(syncAndWait(*model));
    const auto requests = server.requests("POST", "/api/v1/stats/sync");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bearer(), "secret-token");
    // One day has been recorded, so one entry is sent.
    EXPECT_EQ(json::parse(requests[0].body)["entries"].size(), 1u);
    EXPECT_EQ(model->todayText(), u"7 dictations"_s);
    const auto later = page();
    ASSERT_TRUE(shown(*later));
    EXPECT_EQ(later->todayText(), u"7 dictations"_s) << "a page built later starts from the backend's count";

    // A refused sync leaves the tile.
    server.reply("POST", "/api/v1/stats/sync", {.status = 500, .body = R"({"daily":{"2026-03-15":{"sessions":99}}})"});
    ASSERT_TRUE(syncAndWait(*model));
    EXPECT_EQ(model->todayText(), u"7 dictations"_s);

    // After midnight yesterday's reply stands for nothing: the local count (none yet) shows,
    // and a failing sync does not bring the old figure back.
    now = local(2026, 3, 16, 0, 5);
    auto tomorrow = page();
    ASSERT_TRUE(shown(*tomorrow));
    EXPECT_EQ(tomorrow->todayText(), u"0 dictations"_s);
    ASSERT_TRUE(syncAndWait(*tomorrow));
    EXPECT_EQ(tomorrow->todayText(), u"0 dictations"_s);
}

} // namespace
