// The history screen's page over a fixture meetings folder (a meeting with notes, named
// speakers, a bookmark and a template; a transcription; a legacy .txt; a notes.md without
// metadata): counts, the three states, the search with its snippets and clear button, and
// the way back from a detail.
#include "FakeMeetingEngine.h"
#include "MeetingHistoryViewModel.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MeetingHistoryTest : public ::testing::Test
{
protected:
    FakeMeetingEngine engine;
    std::unique_ptr<MeetingTabViewModel> tab;

    void SetUp() override
    {
        engine.meetings = MeetingLibrary::loadPastMeetings(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/meetings"_s);
        ASSERT_EQ(engine.meetings.size(), 4u);
        tab = std::make_unique<MeetingTabViewModel>(engine.services());
        tab->setShowMeetingHistory(true);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page().searching(); }, std::chrono::seconds(10)));
    }
    MeetingHistoryViewModel &page() { return *qobject_cast<MeetingHistoryViewModel *>(tab->screenPage()); }

    // Sets the query and waits for its rows.
    void search(const QString &query)
    {
        page().setSearchQuery(query);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page().searching(); }, std::chrono::seconds(10)));
    }
    std::vector<std::pair<QString, QString>> shown() // id, snippet
    {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &row : page().results()->rows())
            out.emplace_back(row.id, row.snippet);
        return out;
    }
};

TEST_F(MeetingHistoryTest, ListsAndSearches)
{
    const QString budget = u"meeting_2026-03-02_15-00-00.md"_s;
    const QString transcription = u"meeting_2026-03-01_10-30-00.md"_s;
    const QString legacy = u"meeting_2026-02-20_09-00-00.txt"_s;
    const QString plain = u"notes.md"_s;
    ASSERT_EQ(tab->screen(), MeetingScreens::Screen::History);
    EXPECT_EQ(page().countText(), u"4 saved · stays on this computer"_s);
    EXPECT_EQ(page().state(), u"list"_s);
    using Rows = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(shown(), (Rows{{budget, {}}, {transcription, {}}, {legacy, {}}, {plain, {}}}));
    EXPECT_EQ(page().results()->rows()[0].title, u"Weekly budget review"_s);
    EXPECT_EQ(page().results()->rows()[0].meta.endsWith(u"42:10 · 3 speakers"_s), true) << qPrintable(page().results()->rows()[0].meta);

    struct Case {
        const char *name;
        QString query;
        bool clear;
        QString state;
        Rows rows;
    };
    const Case cases[] = {
        {"capitals and spaces", u"  WEEKLY "_s, true, u"list"_s,
         {{budget, {}}, {legacy, u"[1:00] Speaker 1: Weekly chores."_s}}},
        {"the same trimmed", u"weekly"_s, true, u"list"_s, {{budget, {}}, {legacy, u"[1:00] Speaker 1: Weekly chores."_s}}},
        {"spaces only: all, no snippets", u"   "_s, true, u"list"_s,
         {{budget, {}}, {transcription, {}}, {legacy, {}}, {plain, {}}}},
        {"only in a heading: listed without snippet", u"budget review"_s, true, u"list"_s, {{budget, {}}}},
        {"a transcript line", u"client feedback"_s, true, u"list"_s,
         {{transcription, u"**[0:00] Speaker 1:** Dictating the client feedback from this morning."_s}}},
        {"no match", u"zebra"_s, true, u"noMatch"_s, {}},
        {"cleared", u""_s, false, u"list"_s, {{budget, {}}, {transcription, {}}, {legacy, {}}, {plain, {}}}},
    };
    for (const Case &c : cases) {
        search(c.query);
        EXPECT_EQ(page().showClear(), c.clear) << c.name;
        EXPECT_EQ(page().state(), c.state) << c.name;
        EXPECT_EQ(shown(), c.rows) << c.name;
        EXPECT_EQ(page().countText(), u"4 saved · stays on this computer"_s) << c.name;
    }
    search(u"weekly"_s);
    search(QString());
    EXPECT_FALSE(page().showClear());
    EXPECT_EQ(shown().size(), 4u);
}

TEST_F(MeetingHistoryTest, BackFromADetailKeepsTheQuery)
{
    MeetingHistoryViewModel *first = &page();
    search(u"weekly"_s);
    first->openMeeting(u"meeting_2026-02-20_09-00-00.txt"_s);
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Detail);
    EXPECT_FALSE(tab->showMeetingHistory());
    tab->returnToHistory();
    EXPECT_EQ(&page(), first);
    EXPECT_EQ(page().searchQuery(), u"weekly"_s);
    EXPECT_EQ(shown().size(), 2u);

    // Deleting from the detail lands on idle; the list and the count follow.
    page().openMeeting(u"meeting_2026-02-20_09-00-00.txt"_s);
    tab->deleteSelectedMeeting();
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Idle);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !first->searching(); }, std::chrono::seconds(10)));
    EXPECT_EQ(first->countText(), u"3 saved · stays on this computer"_s);
    EXPECT_EQ(first->results()->count(), 1);

    // Back on the history screen, the back control returns to idle.
    tab->setShowMeetingHistory(true);
    page().back();
    EXPECT_EQ(tab->screen(), MeetingScreens::Screen::Idle);
}

// Another main-window tab and back makes the meetings tab anew: the search text is the
// engine's, so the history opens again already filtered.
TEST_F(MeetingHistoryTest, TheQueryOutlivesTheTab)
{
    search(u"weekly"_s);
    tab = std::make_unique<MeetingTabViewModel>(engine.services());
    tab->setShowMeetingHistory(true);
    EXPECT_EQ(page().searchQuery(), u"weekly"_s);
    EXPECT_TRUE(page().showClear());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return page().results()->count() == 2; }, std::chrono::seconds(10)));
    page().clearSearch();
    EXPECT_EQ(engine.searchQuery(), QString());
}

// Typing on searches only the meetings the rows shown hold, and finds what a search of every
// meeting finds; a shorter query or a changed list searches every meeting again.
TEST_F(MeetingHistoryTest, TypingOnSearchesOnlyTheRowsShown)
{
    auto asked = [&] {
        QMutexLocker lock(&engine.searches->mutex);
        return engine.searches->asked.isEmpty() ? -1 : int(engine.searches->asked.back().size());
    };
    auto fresh = [&](const QString &query) {
        search(QString());
        engine.setMeetings(engine.meetings); // a list change: no rows to narrow
        search(query);
        EXPECT_EQ(asked(), 4) << query.toStdString();
        return shown();
    };
    struct Step {
        QString query;
        int asked;
    };
    const Step steps[] = {
        {u"e"_s, 4}, {u"ee"_s, -2}, {u"WEEK"_s, -2}, {u"weekly c"_s, -2}, {u"weekly"_s, 4}, {u"weekly chores"_s, -2},
    };
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> seen;
    int rowsBefore = 4;
    for (const Step &step : steps) {
        search(step.query);
        // -2: as many as the rows of the query before.
        EXPECT_EQ(asked(), step.asked == -2 ? rowsBefore : step.asked) << step.query.toStdString();
        rowsBefore = int(shown().size());
        seen.emplace_back(step.query, shown());
    }
    for (const auto &[query, rows] : seen)
        EXPECT_EQ(fresh(query), rows) << query.toStdString();
}

TEST(MeetingHistoryEmptyTest, NoMeetingsWhateverTheQuery)
{
    FakeMeetingEngine engine;
    MeetingTabViewModel tab(engine.services());
    tab.setShowMeetingHistory(true);
    auto *page = qobject_cast<MeetingHistoryViewModel *>(tab.screenPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->countText(), u"0 saved · stays on this computer"_s);
    EXPECT_EQ(page->state(), u"empty"_s);
    page->setSearchQuery(u"anything"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !page->searching(); }, std::chrono::seconds(10)));
    EXPECT_EQ(page->state(), u"empty"_s);
}

} // namespace
