// The History page's rows: filter, search and day sections under Berlin time with an injected
// clock, and the view model's load, switch, empty states, expand and copy over fakes.
#include "HistoryViewModel.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QDateTime berlin(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

HistoryEntry entry(const QString &ts, const QString &text, qint64 words = 3, double wpm = 100)
{
    return {.id = QUuid::createUuid(), .ts = ts, .words = words, .wpm = wpm, .textPreview = text.left(20), .fullText = text};
}

class HistoryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The rows' full texts, and the headings above the rows that start a section, as the page
    // shows them. A section starts exactly where the heading changes.
    static QStringList rows(const HistoryListModel &model)
    {
        QStringList out;
        QString section;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            const QString heading = at.data(HistoryListModel::SectionRole).toString();
            const bool starts = at.data(HistoryListModel::SectionStartRole).toBool();
            EXPECT_EQ(starts, row == 0 || heading != section) << "row " << row << " under " << qPrintable(heading);
            if (starts)
                out << u"# "_s + heading;
            section = heading;
            out << at.data(HistoryListModel::FullTextRole).toString();
        }
        return out;
    }
};

// Now is Tuesday 31 March 2026, 12:00 in Berlin (summer time since Sunday 02:00), so "now minus
// seven days" is 24 March 12:00 winter time, 11:00 UTC: one hour later than 168 hours back.
TEST_F(HistoryTest, FiltersAndDaySections)
{
    HistoryListModel model;
    model.setIndex(HistoryIndex::build({
        entry(u"2026-03-31T09:00:00Z"_s, u"this morning"_s),
        entry(u"2026-03-30T22:00:00Z"_s, u"just after midnight"_s),
        entry(u"2026-03-30T21:59:59Z"_s, u"just before midnight"_s),
        entry(u"2026-03-24T11:00:01Z"_s, u"a moment inside the week"_s),
        entry(u"2026-03-24T11:00:00Z"_s, u"exactly seven days ago"_s),
        entry(u"2026-03-24T10:30:00Z"_s, u"inside 168 hours, outside the calendar week"_s),
        entry(u"2026-03-20T10:00:00.5Z"_s, u"fractional seconds"_s),
        entry(u"2026-03-20T10:00:00"_s, u"no zone"_s),
    }), false);
    const QDateTime now = berlin(2026, 3, 31, 12, 0);

    struct Case { const char *name; HistoryFilter filter; QStringList rows; };
    const Case cases[] = {
        {"all, grouped by local day", HistoryFilter::All,
         {u"# Today"_s, u"this morning"_s, u"just after midnight"_s,
          u"# Yesterday"_s, u"just before midnight"_s,
          u"# Tuesday, March 24"_s, u"a moment inside the week"_s, u"exactly seven days ago"_s,
          u"inside 168 hours, outside the calendar week"_s,
          u"# Earlier"_s, u"fractional seconds"_s, u"no zone"_s}},
        {"today: the same local day", HistoryFilter::Today,
         {u"# Today"_s, u"this morning"_s, u"just after midnight"_s}},
        {"this week: strictly after now minus seven calendar days", HistoryFilter::Week,
         {u"# Today"_s, u"this morning"_s, u"just after midnight"_s, u"# Yesterday"_s, u"just before midnight"_s,
          u"# Tuesday, March 24"_s, u"a moment inside the week"_s}},
    };
    for (const Case &c : cases) {
        model.apply({}, c.filter, now);
        EXPECT_EQ(rows(model), c.rows) << c.name;
    }

    // Unreadable times show no time; readable ones the local short time.
    model.apply({}, HistoryFilter::All, now);
    EXPECT_EQ(model.index(0).data(HistoryListModel::TimeTextRole).toString(),
              u"11:00\u202FAM"_s);
    EXPECT_EQ(model.index(model.rowCount() - 1).data(HistoryListModel::TimeTextRole).toString(), QString());
}

// One section per calendar day: the same date of two years never shares a heading, a day of
// another year says which, and a day's entries gather where its first one lies.
TEST_F(HistoryTest, SectionsAreCalendarDays)
{
    HistoryListModel model;
    model.setIndex(HistoryIndex::build({
        entry(u"2026-03-10T10:00:00Z"_s, u"march this year"_s),
        entry(u"2026-03-09T10:00:00Z"_s, u"the day before"_s),
        entry(u"2026-03-10T08:00:00Z"_s, u"march this year, stored out of order"_s),
        entry(u"2025-03-10T10:00:00Z"_s, u"march last year"_s),
    }), false);
    model.apply({}, HistoryFilter::All, berlin(2026, 3, 31, 12, 0));
    EXPECT_EQ(rows(model), (QStringList{u"# Tuesday, March 10"_s, u"march this year"_s, u"march this year, stored out of order"_s,
                                        u"# Monday, March 9"_s, u"the day before"_s,
                                        u"# Monday, March 10, 2025"_s, u"march last year"_s}));
}

TEST_F(HistoryTest, SearchIsLiteralAndCaseBlind)
{
    HistoryListModel model;
    model.setIndex(HistoryIndex::build({
        entry(u"2026-03-31T09:00:00Z"_s, u"Say HeLLo to everyone"_s),
        entry(u"2026-03-31T08:00:00Z"_s, u"nothing to see (words)"_s, 7),
        entry(u"bad"_s, u"othello"_s),
    }), false);
    const QDateTime now = berlin(2026, 3, 31, 12, 0);
    struct Case { const char *name; QString query; HistoryFilter filter; int rows; };
    const Case cases[] = {
        {"trimmed and lower-cased", u"  HELLO \t"_s, HistoryFilter::All, 2},
        {"spaces only search nothing", u"   "_s, HistoryFilter::All, 3},
        {"spaces only: the filter decides", u"  "_s, HistoryFilter::Today, 2},
        {"only the text is searched, not the figures or heading", u"7 words"_s, HistoryFilter::All, 0},
        {"a line break is part of the search", u"hello\n"_s, HistoryFilter::All, 0},
        {"regex characters are literal", u"(words)"_s, HistoryFilter::All, 1},
    };
    for (const Case &c : cases) {
        model.apply(c.query, c.filter, now);
        EXPECT_EQ(model.rowCount(), c.rows) << c.name;
    }
}

// A search or filter changes the rows in place: the rows a view made take their new entries,
// the others come or go at the end, never a reset (which makes the view build every row it
// shows again). Headings and flags follow the entries.
TEST_F(HistoryTest, ASearchChangesTheRowsInPlace)
{
    HistoryListModel model;
    model.setIndex(HistoryIndex::build({
        entry(u"2026-03-31T09:00:00Z"_s, u"plan the launch"_s),
        entry(u"2026-03-30T09:00:00Z"_s, u"lunch with Sam"_s),
        entry(u"2026-03-30T08:00:00Z"_s, u"launch review"_s),
        entry(u"bad"_s, u"launch notes"_s),
    }), false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy chosen(&model, &HistoryListModel::rowsChosen);
    const QDateTime now = berlin(2026, 3, 31, 12, 0);
    model.apply({}, HistoryFilter::All, now);
    model.setExpanded(2, true); // "launch review"
    struct Case { QString query; HistoryFilter filter; QStringList rows; };
    const Case cases[] = {
        {u"launch"_s, HistoryFilter::All, {u"# Today"_s, u"plan the launch"_s, u"# Yesterday"_s, u"launch review"_s,
                                           u"# Earlier"_s, u"launch notes"_s}},
        {u"review"_s, HistoryFilter::All, {u"# Yesterday"_s, u"launch review"_s}},
        {u"l"_s, HistoryFilter::Today, {u"# Today"_s, u"plan the launch"_s}},
        {u"nothing"_s, HistoryFilter::All, {}},
        {{}, HistoryFilter::All, {u"# Today"_s, u"plan the launch"_s, u"# Yesterday"_s, u"lunch with Sam"_s,
                                  u"launch review"_s, u"# Earlier"_s, u"launch notes"_s}},
    };
    for (const Case &c : cases) {
        model.apply(c.query, c.filter, now);
        EXPECT_EQ(rows(model), c.rows) << qPrintable(c.query);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(chosen.count(), 1 + int(std::size(cases)));
    EXPECT_TRUE(model.index(2).data(HistoryListModel::ExpandedRole).toBool()) << "the flag stays with its entry";
    EXPECT_EQ(model.index(2).data(HistoryListModel::TextRole).toString(), u"launch review"_s);
}

TEST_F(HistoryTest, FiguresLine)
{
    HistoryListModel model;
    model.setIndex(HistoryIndex::build({entry(u"x"_s, u"a"_s, 12, 95.9), entry(u"x"_s, u"b"_s, 1, 1e300),
                                        entry(u"x"_s, u"c"_s, 0, std::nan(""))}), false);
    model.apply({}, HistoryFilter::All, berlin(2026, 3, 31, 12, 0));
    EXPECT_EQ(model.index(0).data(HistoryListModel::FiguresRole).toString(), u"12 words · 95 wpm"_s);
    const QString huge = model.index(1).data(HistoryListModel::FiguresRole).toString();
    EXPECT_TRUE(huge.startsWith(u"1 words · 1000000"_s) && !huge.contains(u'e')) << "beyond 64 bits, still whole digits";
    EXPECT_EQ(model.index(2).data(HistoryListModel::FiguresRole).toString(), u"0 words · 0 wpm"_s);
}

// A fake history store and clipboard for the view model.
struct FakeHistory {
    bool enabled = true;
    std::vector<bool> stored;   // the values the switch stored
    std::vector<HistoryEntry> entries;
    std::vector<size_t> reads;  // the limits asked for
    QStringList clipboard;
    QDateTime now = berlin(2026, 3, 31, 12, 0);

    HistoryEnvironment environment(size_t firstPage = 60)
    {
        return {
            .now = [this] { return now; },
            .historyEnabled = [this] { return enabled; },
            .setHistoryEnabled = [this](bool on) { enabled = on; stored.push_back(on); },
            .history = [this](size_t limit) {
                reads.push_back(limit);
                return std::vector<HistoryEntry>(entries.begin(), entries.begin() + qsizetype(std::min(limit, entries.size())));
            },
            .copyToClipboard = [this](const QString &text) { clipboard << text; },
            .copiedResetMs = 100,
            .firstPage = firstPage,
        };
    }
};

TEST_F(HistoryTest, EmptyStatesAndTheSwitch)
{
    FakeHistory store;
    HistoryViewModel model(store.environment());
    model.load();
    EXPECT_EQ(model.content(), HistoryViewModel::Nothing);
    EXPECT_EQ(model.emptyTitle(), u"Nothing yet"_s);
    EXPECT_EQ(model.emptyMessage(), u"Your dictations will show up here."_s);
    EXPECT_EQ(model.countText(), u"0 saved · stays on this computer, never uploaded"_s);

    store.entries = {entry(u"2026-03-30T09:00:00Z"_s, u"yesterday's words"_s)};
    model.load();
    EXPECT_EQ(model.content(), HistoryViewModel::List);
    model.setFilter(int(HistoryFilter::Today));
    EXPECT_EQ(model.content(), HistoryViewModel::NoMatches);
    EXPECT_EQ(model.emptySymbol(), u"magnifyingglass"_s);
    EXPECT_EQ(model.emptyTitle(), u"No matches"_s);
    EXPECT_EQ(model.emptyMessage(), u"Try a different word."_s);
    EXPECT_EQ(model.countText(), u"1 saved · stays on this computer, never uploaded"_s) << "the count ignores the filter";
    model.setQuery(u"nothing like it"_s);
    model.setFilter(int(HistoryFilter::All));
    EXPECT_EQ(model.content(), HistoryViewModel::NoMatches);
    EXPECT_EQ(model.countText(), u"1 saved · stays on this computer, never uploaded"_s) << "and the search";
    model.setFilter(7);
    EXPECT_EQ(model.filter(), int(HistoryFilter::All)) << "no such filter";

    model.setHistoryEnabled(false);
    EXPECT_EQ(store.stored, std::vector<bool>{false});
    EXPECT_EQ(model.content(), HistoryViewModel::Off);
    EXPECT_EQ(model.emptySymbol(), u"eye.slash"_s);
    EXPECT_EQ(model.emptyTitle(), u"History is off"_s);
    EXPECT_EQ(model.emptyMessage(), u"Turn on Save history to keep your dictations here."_s);
    EXPECT_EQ(model.countText(), u"Saving is off"_s);

    const size_t readsBefore = store.reads.size();
    model.setQuery({});
    model.setHistoryEnabled(true);
    EXPECT_GT(store.reads.size(), readsBefore) << "turning it on reloads";
    EXPECT_EQ(model.content(), HistoryViewModel::List);
    EXPECT_EQ(model.entries()->rowCount(), 1);
}

// The newest page comes at once and the rest from a task; what the user did to the first rows
// meanwhile stays.
TEST_F(HistoryTest, LoadsTheNewestPageFirst)
{
    FakeHistory store;
    for (int i = 0; i < 5; ++i)
        store.entries.push_back(entry(u"2026-03-31T0%1:00:00Z"_s.arg(9 - i), u"entry %1 with a longer text"_s.arg(i)));
    HistoryViewModel model(store.environment(2));
    model.load();
    EXPECT_EQ(store.reads.front(), 2u);
    EXPECT_EQ(model.entries()->rowCount(), 2);
    model.toggleExpanded(0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.loading(); }));
    EXPECT_EQ(model.entries()->rowCount(), 5);
    EXPECT_EQ(model.countText(), u"5 saved · stays on this computer, never uploaded"_s);
    EXPECT_TRUE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool());
    EXPECT_EQ(model.entries()->index(0).data(HistoryListModel::TextRole).toString(), u"entry 0 with a longer text"_s);
    EXPECT_EQ(model.entries()->index(1).data(HistoryListModel::TextRole).toString(), u"entry 1 with a longe"_s)
        << "collapsed rows show the preview";

    // Searching keeps the flag; a new load clears it.
    model.setQuery(u"entry 0"_s);
    EXPECT_TRUE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool());
    model.toggleExpanded(0);
    EXPECT_FALSE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool());
    model.toggleExpanded(0);
    model.load();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.loading(); }));
    EXPECT_FALSE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool());
}

TEST_F(HistoryTest, CopyPutsTheFullTextAndShowsTheCheck)
{
    FakeHistory store;
    store.entries = {entry(u"2026-03-31T09:00:00Z"_s, u"a long dictation that the preview cuts short"_s)};
    HistoryViewModel model(store.environment());
    model.load();
    model.copy(0);
    EXPECT_EQ(store.clipboard, QStringList{u"a long dictation that the preview cuts short"_s}) << "the full text, collapsed or not";
    EXPECT_TRUE(model.entries()->index(0).data(HistoryListModel::CopiedRole).toBool());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !model.entries()->index(0).data(HistoryListModel::CopiedRole).toBool(); }));
    model.copy(3);
    EXPECT_EQ(store.clipboard.size(), 1) << "no such row";
}

// A second copy within 1.5 s keeps the check for 1.5 s after itself: the first copy's reset
// does not cut it short.
TEST_F(HistoryTest, EachCopyHoldsTheCheckForItsWholeTime)
{
    FakeHistory store;
    store.entries = {entry(u"2026-03-31T09:00:00Z"_s, u"words"_s)};
    std::vector<std::pair<int, std::function<void()>>> due;   // (at ms, work)
    int nowMs = 0;
    HistoryEnvironment env = store.environment();
    env.copiedResetMs = 1500;
    env.afterDelay = [&](int delayMs, const QObject *, std::function<void()> work) { due.emplace_back(nowMs + delayMs, std::move(work)); };
    HistoryViewModel model(env);
    model.load();
    const auto copied = [&] { return model.entries()->index(0).data(HistoryListModel::CopiedRole).toBool(); };
    const auto advanceTo = [&](int ms) {
        nowMs = ms;
        for (auto &[at, work] : due)
            if (work && at <= ms)
                std::exchange(work, nullptr)();
    };
    model.copy(0);
    advanceTo(1000);
    model.copy(0);
    advanceTo(1500);
    EXPECT_TRUE(copied()) << "the second copy's check stays";
    advanceTo(2499);
    EXPECT_TRUE(copied());
    advanceTo(2500);
    EXPECT_FALSE(copied());
}

// Over a long history a keystroke's search runs off the main thread, and the latest keystroke
// wins: its rows show when its search comes back, whenever the searches it overtook end, and a
// search overtaken stops early. The rows keep their order and their flags.
TEST_F(HistoryTest, ALongHistoryIsSearchedOffTheMainThreadTheLatestKeystrokeWinning)
{
    FakeHistory store;
    for (int i = 0; i < 30; ++i)
        store.entries.push_back(entry(u"2026-03-3%1T09:00:00Z"_s.arg(1 - i % 2), u"note %1 about %2"_s.arg(i).arg(i % 3 ? u"lunch"_s : u"launch"_s)));
    std::vector<std::function<void()>> background;
    HistoryEnvironment env = store.environment(100);
    env.searchOnTaskFrom = 10;
    env.runInBackground = [&](std::function<void()> work) { background.push_back(std::move(work)); };
    HistoryViewModel model(env);
    model.load();
    ASSERT_EQ(background.size(), 1u) << "the whole list, searched off the main thread";
    std::exchange(background, {}).front()();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.entries()->rowCount(), 30);
    model.toggleExpanded(0); // "note 0 about launch"

    QStringList shown;  // the first row after each change of the rows
    QObject::connect(model.entries(), &HistoryListModel::rowsChosen, &model, [&] {
        shown << model.entries()->index(0).data(HistoryListModel::FullTextRole).toString();
    });
    model.setQuery(u"lunch"_s);
    model.setQuery(u"launch"_s);
    EXPECT_EQ(model.entries()->rowCount(), 30) << "the keystroke's step does not search";
    ASSERT_EQ(background.size(), 2u);
    background[1]();  // the latest keystroke's search ends first
    QCoreApplication::processEvents();
    background[0]();  // the one it overtook ends later: dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{u"note 0 about launch"_s});
    ASSERT_EQ(model.entries()->rowCount(), 10);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(model.entries()->index(row).data(HistoryListModel::FullTextRole).toString(),
                  u"note %1 about launch"_s.arg(row % 5 * 6 + row / 5 * 3)) << row; // today's, then yesterday's
    EXPECT_TRUE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool());
    EXPECT_EQ(model.countText(), u"30 saved · stays on this computer, never uploaded"_s);
}

// Typing on searches only the rows the text before found; a letter taken back shows its rows
// at once, without a search; another filter searches afresh. The rows are those a search of
// the whole history finds, with its sections in its order (the rows of an earlier search are
// grouped by day, and narrowing them must not keep that order: "lu" finds yesterday first).
TEST_F(HistoryTest, TypingOnNarrowsAndALetterTakenBackNeedsNoSearch)
{
    FakeHistory store;
    for (int i = 0; i < 30; ++i)
        store.entries.push_back(entry(u"2026-03-3%1T09:00:00Z"_s.arg(1 - i % 2),
                                      u"note %1 about %2"_s.arg(i).arg(i % 3 ? u"lunch"_s : u"launch"_s)));
    std::vector<std::function<void()>> background;
    HistoryEnvironment env = store.environment(100);
    env.searchOnTaskFrom = 10;
    env.now = [] { return berlin(2026, 3, 31, 12, 0); };
    env.runInBackground = [&](std::function<void()> work) { background.push_back(std::move(work)); };
    HistoryViewModel model(env);
    model.load();
    const auto runSearches = [&] {
        for (auto &work : std::exchange(background, {}))
            work();
        QCoreApplication::processEvents();
    };
    runSearches();
    const auto shown = [&] { return rows(*model.entries()); };
    const auto whole = [&](const QString &query, HistoryFilter filter) {
        HistoryListModel fresh;
        fresh.setIndex(model.entries()->sharedIndex(), false);
        fresh.apply(query, filter, berlin(2026, 3, 31, 12, 0));
        return rows(fresh);
    };
    // Each step: the filter (its own search run first), then the text typed; whether the text
    // needed a search.
    struct Step { QString query; int filter; bool searches; };
    const Step steps[] = {
        {u"l"_s, 0, true}, {u"la"_s, 0, true}, {u"lau"_s, 0, true}, {u"la"_s, 0, false}, {u"l"_s, 0, false},
        {u"lu"_s, 0, true}, {u"lu"_s, 1, false}, {u"l"_s, 1, true}, {u"lu"_s, 1, true}, {u"lu"_s, 2, false},
        {u"note 1"_s, 2, true},
    };
    for (const Step &step : steps) {
        model.setFilter(step.filter);
        runSearches();
        model.setQuery(step.query);
        EXPECT_EQ(!background.empty(), step.searches) << qPrintable(step.query) << " " << step.filter;
        runSearches();
        EXPECT_EQ(shown().join(u'|').toStdString(), whole(step.query, HistoryFilter(step.filter)).join(u'|').toStdString())
            << qPrintable(step.query) << " " << step.filter;
    }
}

} // namespace
