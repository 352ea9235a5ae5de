// A page's view model lives as long as its entry's lifetime says: the keeper over a small table,
// then every host of a page table left and visited again (a tab of the main window, a settings
// section, a screen of the meetings tab, an onboarding step), its page's model gone or the same
// one per the entry, and every model gone with its host.
#include "FakeMeetingEngine.h"
#include "HomePages.h"
#include "HomeTestServices.h"
#include "HomeViewModel.h"
#include "HomeWindowViewModel.h"
#include "MeetingTabViewModel.h"
#include "NotificationCenter.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "OnboardingSteps.h"
#include "OnboardingViewModel.h"
#include "PageKeeper.h"
#include "SettingsCards.h"
#include "SettingsTab.h"
#include "TabNavigation.h"
#include "UiEngine.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs the deletions a host leaves to the next pass of the event loop.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What leaving ends in a host: only the visit (a screen of the meetings tab, an onboarding
// step) or the section as well (a tab of the main window, a settings section).
enum class Leaving { Visit, Section };

bool outlives(PageLifetime lifetime, Leaving leaving)
{
    return lifetime == PageLifetime::Once || (lifetime == PageLifetime::PerSection && leaving == Leaving::Visit);
}

// `before` is a page's model read before its host left the page, `after` the one read on the
// next visit.
void expectKeptForItsLifetime(PageLifetime lifetime, Leaving leaving, const QPointer<QObject> &before, QObject *after,
                              const QString &what)
{
    ASSERT_NE(lifetime, PageLifetime::Unset) << qPrintable(what);
    ASSERT_TRUE(after) << qPrintable(what);
    if (outlives(lifetime, leaving)) {
        EXPECT_EQ(before.data(), after) << qPrintable(what) << ": dropped before its lifetime ended";
    } else {
        EXPECT_TRUE(before.isNull()) << qPrintable(what) << ": kept past its lifetime";
    }
}

// --- The keeper -------------------------------------------------------------------------------

struct Made : QObject
{
};

using TestEntry = PageEntry<int, int, int>;

TEST(PageKeeperTest, EachLifetimeEndsWithItsVisitSectionOrOwner)
{
    struct Case
    {
        const char *name;
        PageLifetime lifetime;
        Leaving leaving;
    } const cases[] = {
        {"per visit, a visit ends", PageLifetime::PerVisit, Leaving::Visit},
        {"per visit, a section ends", PageLifetime::PerVisit, Leaving::Section},
        {"per section, a visit ends", PageLifetime::PerSection, Leaving::Visit},
        {"per section, a section ends", PageLifetime::PerSection, Leaving::Section},
        {"once, a visit ends", PageLifetime::Once, Leaving::Visit},
        {"once, a section ends", PageLifetime::Once, Leaving::Section},
    };
    for (const Case &c : cases) {
        auto owner = std::make_unique<QObject>();
        PageKeeper<TestEntry> keeper(owner.get());
        int made = 0;
        const TestEntry entry{1, u"Page.qml"_s, [&made](int, int) -> QObject * { ++made; return new Made; }, c.lifetime};
        QPointer<QObject> before = keeper.page(entry, 0, 0);
        ASSERT_TRUE(before) << c.name;
        EXPECT_EQ(before->parent(), owner.get()) << c.name;
        EXPECT_EQ(keeper.page(entry, 0, 0), before.data()) << c.name; // one per lifetime, not per read
        {
            const auto leaving = c.leaving == Leaving::Visit ? keeper.endVisit() : keeper.endSection();
            settle();
            EXPECT_TRUE(before) << c.name << ": goes only once the host lets it";
        }
        settle();
        QObject *after = keeper.page(entry, 0, 0);
        expectKeptForItsLifetime(c.lifetime, c.leaving, before, after, QString::fromLatin1(c.name));
        EXPECT_EQ(made, outlives(c.lifetime, c.leaving) ? 1 : 2) << c.name;
        QPointer<QObject> last = after;
        owner.reset();
        EXPECT_FALSE(last) << c.name;
    }
}

// A model handed to the item that shows it goes with that item, not with its lifetime; with
// `Now` a model no item took goes as its visit ends. An entry without a factory, or whose
// factory gives nothing, has no model.
TEST(PageKeeperTest, AHandedOverModelGoesWithItsHolderAndNoFactoryGivesNull)
{
    QObject owner;
    PageKeeper<TestEntry> keeper(&owner, PageKeeper<TestEntry>::Drop::Now);
    const TestEntry entry{1, u"Page.qml"_s, [](int, int) -> QObject * { return new Made; }, PageLifetime::PerVisit};
    QPointer<QObject> untaken = keeper.page(entry, 0, 0);
    keeper.endVisit();
    EXPECT_FALSE(untaken);

    auto holder = std::make_unique<QObject>();
    QPointer<QObject> taken = keeper.page(entry, 0, 0);
    keeper.keepWith(taken, holder.get());
    EXPECT_EQ(keeper.page(entry, 0, 0), taken.data());
    keeper.endVisit();
    ASSERT_TRUE(taken);
    EXPECT_NE(keeper.page(entry, 0, 0), taken.data());
    holder.reset();
    EXPECT_FALSE(taken);

    EXPECT_EQ(keeper.page(TestEntry{2, u"Empty.qml"_s, {}, PageLifetime::Once}, 0, 0), nullptr);
    EXPECT_EQ(keeper.page(TestEntry{3, u"Null.qml"_s, [](int, int) -> QObject * { return nullptr; }, PageLifetime::Once},
                          0, 0),
              nullptr);
}

// Entries of one key that name the same shared model get one model, made by the factory of the
// first entry asked for, whatever order the host asks in; it goes once, when its lifetime ends.
// Another key, or no name, gets its own.
TEST(PageKeeperTest, EntriesNamingOneSharedModelShareIt)
{
    for (const bool reversed : {false, true}) {
        QObject owner;
        PageKeeper<TestEntry> keeper(&owner);
        int made = 0;
        const auto make = [&made](int, int) -> QObject * { ++made; return new Made; };
        QList<TestEntry> cards{{1, u"A.qml"_s, make, PageLifetime::PerSection, {}, u"general"_s},
                               {1, u"B.qml"_s, make, PageLifetime::PerSection, {}, u"general"_s},
                               {1, u"C.qml"_s, make, PageLifetime::PerSection, {}, u"general"_s}};
        if (reversed)
            std::reverse(cards.begin(), cards.end());
        QPointer<QObject> shared = keeper.page(cards[0], 0, 0);
        EXPECT_EQ(keeper.page(cards[1], 0, 0), shared.data());
        EXPECT_EQ(keeper.page(cards[2], 0, 0), shared.data());
        EXPECT_NE(keeper.page(TestEntry{2, u"A.qml"_s, make, PageLifetime::PerSection, {}, u"general"_s}, 0, 0), shared.data());
        EXPECT_NE(keeper.page(TestEntry{1, u"D.qml"_s, make, PageLifetime::PerSection}, 0, 0), shared.data());
        EXPECT_EQ(made, 3);
        {
            const auto leaving = keeper.endSection();
        }
        settle();
        EXPECT_FALSE(shared);
        EXPECT_NE(keeper.page(cards[1], 0, 0), nullptr);
    }
}

// --- The hosts --------------------------------------------------------------------------------

// Each tab is a section of the main window; the meetings tab's page is the one app/ composes.
TEST(PageKeeperTest, TheMainWindowKeepsEachTabsPageForItsLifetime)
{
    HomeTestServices fake;
    const HomeServices services = fake.services();
    TabNavigation nav;
    auto window = std::make_unique<HomeWindowViewModel>(services, nav, HomeWindowViewModel::MeetingCallbacks{});
    const QList<HomePage> pages = homePages(services);
    ASSERT_EQ(pages.size(), 5);
    QList<QPointer<QObject>> made;
    for (const HomePage &entry : pages) {
        const HomeTab elsewhere = entry.key == HomeTab::Dashboard ? HomeTab::History : HomeTab::Dashboard;
        nav.setSelectedTab(entry.key);
        QPointer<QObject> before = window->page();
        nav.setSelectedTab(elsewhere);
        settle();
        nav.setSelectedTab(entry.key);
        settle();
        expectKeptForItsLifetime(entry.lifetime, Leaving::Section, before, window->page(), entry.qmlFile);
        made << before << window->page();
    }
    window.reset();
    settle();
    for (const QPointer<QObject> &model : made)
        EXPECT_FALSE(model);
}

// The settings page's sections: every card of a section, left for another section and shown
// again.
TEST(PageKeeperTest, TheSettingsPageKeepsEachCardForItsLifetime)
{
    HomeTestServices fake;
    HomeViewModel vm(fake.services());
    auto page = std::make_unique<SettingsTab>(fake.services(), &vm, std::nullopt);
    auto models = [&] {
        QHash<QUrl, QPointer<QObject>> byFile;
        for (const auto &row : page->cards()->rows())
            byFile.insert(row.source, row.card);
        return byFile;
    };
    QList<QPointer<QObject>> made;
    int cards = 0;
    for (SettingsSection section : tabbedSettingsSections()) {
        const SettingsSection elsewhere = section == SettingsSection::General ? SettingsSection::Writing
                                                                              : SettingsSection::General;
        page->setSection(section);
        const QHash<QUrl, QPointer<QObject>> before = models();
        page->setSection(elsewhere);
        settle();
        page->setSection(section);
        settle();
        const QHash<QUrl, QPointer<QObject>> after = models();
        for (const SettingsCard &card : settingsCards()) {
            if (card.key != section)
                continue;
            const QUrl file = UiEngine::qmlUrl(card.qmlFile);
            expectKeptForItsLifetime(card.lifetime, Leaving::Section, before.value(file), after.value(file), card.qmlFile);
            made << before.value(file) << after.value(file);
            ++cards;
        }
    }
    EXPECT_EQ(cards, 11);
    page.reset();
    settle();
    for (const QPointer<QObject> &model : made)
        EXPECT_FALSE(model);
}

// The meetings tab's screens: each left for another screen and shown again.
TEST(PageKeeperTest, TheMeetingsTabKeepsEachScreensModelForItsLifetime)
{
    using Screen = MeetingScreens::Screen;
    FakeMeetingEngine engine;
    engine.meetings = {fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, u"Weekly sync"_s)};
    auto tab = std::make_unique<MeetingTabViewModel>(engine.services());
    const QString id = engine.meetings.front().id;
    struct Route
    {
        Screen screen;
        std::function<void()> show;
        std::function<void()> leave;
    };
    const Route routes[] = {
        {Screen::Live, [&] { engine.setActive(true); }, [&] { engine.setActive(false); }},
        {Screen::Review, [&] { engine.setSegments(3); }, [&] { engine.setSegments(0); }},
        {Screen::Detail, [&] { tab->openMeeting(id); }, [&] { tab->returnToHistory(); }},
        {Screen::History, [&] { tab->setShowMeetingHistory(true); }, [&] { tab->setShowMeetingHistory(false); }},
    };
    QList<QPointer<QObject>> made;
    for (const Route &route : routes) {
        const MeetingScreens::Entry &entry = MeetingScreens::entry(route.screen);
        route.show();
        ASSERT_EQ(tab->screen(), route.screen) << qPrintable(entry.qmlFile);
        QPointer<QObject> before = tab->screenPage();
        route.leave();
        ASSERT_NE(tab->screen(), route.screen) << qPrintable(entry.qmlFile);
        settle();
        route.show();
        settle();
        expectKeptForItsLifetime(entry.lifetime, Leaving::Visit, before, tab->screenPage(), entry.qmlFile);
        made << before << tab->screenPage();
        route.leave();
    }
    tab.reset();
    settle();
    for (const QPointer<QObject> &model : made)
        EXPECT_FALSE(model);
}

// The onboarding's steps: each left for a step without a model and visited again.
TEST(PageKeeperTest, TheOnboardingKeepsEachStepsModelForItsLifetime)
{
    OnboardingServices services; // every member absent
    services.config = []() -> Config & { return Config::shared(); };
    auto onboarding = std::make_unique<OnboardingViewModel>(OnboardingViewModel::Params{.services = services});
    constexpr int withoutModel = 8; // the features step
    ASSERT_FALSE(findPage(OnboardingSteps::entries(), withoutModel)->makeModel);
    QList<QPointer<QObject>> made;
    for (const OnboardingStep &step : OnboardingSteps::entries()) {
        if (!step.makeModel)
            continue;
        onboarding->state()->setStep(step.key);
        QPointer<QObject> before = onboarding->stepPage();
        onboarding->state()->setStep(withoutModel);
        settle();
        onboarding->state()->setStep(step.key);
        settle();
        expectKeptForItsLifetime(step.lifetime, Leaving::Visit, before, onboarding->stepPage(), step.qmlFile);
        made << before << onboarding->stepPage();
    }
    onboarding.reset();
    settle();
    for (const QPointer<QObject> &model : made)
        EXPECT_FALSE(model);
}

} // namespace
