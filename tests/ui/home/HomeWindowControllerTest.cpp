// The main window on the offscreen platform: show() in each state, the page of each tab, the
// close rule and the meeting buttons.
#include "ActivationPolicy.h"
#include "HomeTestServices.h"
#include "HomeNotices.h"
#include "HomeWindowController.h"
#include "SettingsTab.h"
#include "TestEnvironment.h"
#include "UnheardTexts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows the main window through HomeWindowController and looks into it by object name, by the item
// in the page area and by the controller's model. The window and its model are replaced after a
// close, while the selected tab lives in the TabNavigation and carries over. Page contents are
// built between frames, so a test that needs something inside a page waits for it. The close rule
// runs on the fake clock, which moves only when a test advances it.
class HomeWindowControllerTest : public ::testing::Test
{
protected:
    HomeTestServices fake;
    TabNavigation nav;
    // Declared last so that it is destroyed first: it holds a pointer to nav and works on the
    // services of fake.
    std::unique_ptr<HomeWindowController> controller =
        std::make_unique<HomeWindowController>(fake.services(), &nav);

    QQuickItem *find(const QString &name) const
    {
        // Null without a window, so it can be polled or called before the first show().
        return controller->window() ? controller->window()->findChild<QQuickItem *>(name) : nullptr;
    }
    // The item the page area holds now.
    QQuickItem *pageItem() const
    {
        // Null also stands for a host that is not there, so callers have one check for both.
        QQuickItem *host = find(u"pageHost"_s);
        return host ? host->property("item").value<QQuickItem *>() : nullptr;
    }
};

TEST_F(HomeWindowControllerTest, FirstShowBuildsAFixedCentredWindow)
{
    // The policy belongs to the whole process and may be left at Regular by another test; starting
    // from Accessory makes the change by show() visible.
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    controller->show(std::nullopt);
    QQuickWindow *window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), u"Orvella"_s);
    EXPECT_EQ(window->size(), QSize(880, 600));
    EXPECT_EQ(window->minimumSize(), QSize(880, 600));
    // Minimum and maximum equal to the size are what keep the user from resizing the window.
    EXPECT_EQ(window->maximumSize(), QSize(880, 600));
    // The middle of the whole screen: on one of 1920 by 1080 at the origin, x is (1920 - 880) / 2
    // = 520 and y is (1080 - 600) / 2 = 240.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The offscreen platform adds a 2 px frame of its own; the session test checks the place
    // on a real X server.
    const QPoint expected(screen.x() + (screen.width() - 880) / 2, screen.y() + (screen.height() - 600) / 2);
    // A Manhattan length of 4 allows for 2 px across plus 2 px down.
    EXPECT_LE((window->geometry().topLeft() - expected).manhattanLength(), 4) << window->geometry().x();
    // Built from the same fractions as the window's colour: QColor keeps 16 bits a channel, so the
    // nearest 8-bit colour, (239, 237, 233), would not compare equal.
    EXPECT_EQ(window->color(), QColor::fromRgbF(0.937f, 0.929f, 0.914f));
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    EXPECT_EQ(nav.selectedTab(), HomeTab::Dashboard);
    EXPECT_TRUE(pageItem());
}

TEST_F(HomeWindowControllerTest, ShowSequences)
{
    controller->show(HomeTab::History);
    QQuickWindow *window = controller->window();
    HomeWindowViewModel *model = controller->model();
    ASSERT_TRUE(window && model);

    // A tab while visible: the same window and model, the tab switched.
    controller->show(HomeTab::Meeting);
    // Pointers are compared because a rebuilt window would look the same in every other way.
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(controller->model(), model);
    EXPECT_EQ(nav.selectedTab(), HomeTab::Meeting);
    // The tab builds its screen between frames.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return find(u"recordButton"_s) != nullptr; }));

    // No tab while visible: nothing changes.
    controller->show(std::nullopt);
    EXPECT_EQ(nav.selectedTab(), HomeTab::Meeting);
    EXPECT_EQ(controller->model(), model);

    // Minimised: the same window comes back.
    window->showMinimized();
    controller->show(HomeTab::Settings);
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(controller->model(), model);
    EXPECT_NE(window->visibility(), QWindow::Minimized);

    // After a close: a new window with a new settings model that reads the settings again.
    window->close();
    // Changed between the close and the next show(), so only a settings model that reads the
    // Config anew can report false.
    fake.config->setPlaySounds(false);
    // Clears itself when the old model is deleted, which must have happened by the time show()
    // returns. The plain pointer must not be used after that.
    QPointer<HomeWindowViewModel> oldModel = model;
    controller->show(std::nullopt);
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(oldModel.isNull());
    EXPECT_FALSE(controller->model()->settings()->playSounds());
    EXPECT_EQ(nav.selectedTab(), HomeTab::Settings); // the tab outlives the window
}

TEST_F(HomeWindowControllerTest, WithoutAScreenTheTabIsKeptForLater)
{
    // The controller asks for the screen through this replaceable function; null stands for a
    // desktop with no screen attached.
    controller->primaryScreen = [] { return nullptr; };
    controller->show(HomeTab::History);
    EXPECT_FALSE(controller->window());
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);

    controller->primaryScreen = &QGuiApplication::primaryScreen;
    // No tab is passed, so History can only come from the navigation, where the failed show() left
    // it.
    controller->show(std::nullopt);
    ASSERT_TRUE(controller->window());
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);
}

TEST_F(HomeWindowControllerTest, CloseRuleWaitsForTheLastTitledWindow)
{
    struct Case
    {
        const char *name;
        QString otherTitle;
        ActivationPolicy::Policy after;
    } const cases[] = {
        {"a titled window keeps the regular policy", u"Sign in"_s, ActivationPolicy::Policy::Regular},
        {"an untitled window does not", QString(), ActivationPolicy::Policy::Accessory},
    };
    for (const Case &c : cases) {
        // Lives for one round of the loop, so the titled window is gone before the untitled case
        // begins.
        QWindow other;
        other.setTitle(c.otherTitle);
        other.resize(100, 100);
        other.show();
        controller->show(std::nullopt);
        // The second round depends on this: each show() has to bring the regular policy back, or
        // the check after the close would have nothing to change.
        ASSERT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular) << c.name;

        // Drops the delays requested so far, so the list below holds those of close() alone.
        fake.clock.requestedDelaysMs.clear();
        controller->close();
        EXPECT_EQ(fake.clock.requestedDelaysMs, std::vector<int>{100}) << c.name;
        // Stops one millisecond short of the 100 requested, where the policy must still be
        // Regular; the single step after it makes the 100 and lets the rule run.
        fake.clock.advanceTo(fake.clock.nowMs + 99);
        EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular) << c.name;
        fake.clock.advanceTo(fake.clock.nowMs + 1);
        EXPECT_EQ(ActivationPolicy::current(), c.after) << c.name;
    }
}

TEST_F(HomeWindowControllerTest, EachTabShowsItsPageAndSettingsAreReadOnEachVisit)
{
    controller->show(HomeTab::Settings);
    auto *settingsPage = qobject_cast<SettingsTab *>(controller->model()->page());
    ASSERT_TRUE(settingsPage);
    // The Settings and Dictionary tabs share one page type. Settings lets the user switch
    // sections, while Dictionary is the same page pinned to one.
    EXPECT_FALSE(settingsPage->hasFixedSection());
    QPointer<SettingsTab> first = settingsPage;

    fake.config->setHistoryEnabled(false); // changed elsewhere
    // The tab is changed on the navigation and not through show(): the model has to follow it by
    // itself.
    nav.setSelectedTab(HomeTab::Dictionary);
    auto *dictionaryPage = qobject_cast<SettingsTab *>(controller->model()->page());
    ASSERT_TRUE(dictionaryPage);
    EXPECT_EQ(dictionaryPage->fixedSection(), SettingsSection::Dictionary);
    EXPECT_FALSE(controller->model()->settings()->historyEnabled());
    // A deferred delete waits for the event loop, which does not run here, so it is delivered by
    // hand before the old page is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // the old page's model goes

    for (HomeTab tab : allHomeTabs()) {
        nav.setSelectedTab(tab);
        QQuickItem *page = pageItem();
        ASSERT_TRUE(page) << qPrintable(rawValue(tab));
        // The page takes the full height and leaves 210 of the window's 880 px beside it.
        EXPECT_EQ(page->size(), QSizeF(670, 600)) << qPrintable(rawValue(tab));
    }
}

// Every text of every page and settings section is read by a screen reader: itself, or in the
// name of the control it labels or belongs to.
TEST_F(HomeWindowControllerTest, EveryTextOfEveryPageIsHeard)
{
    controller->show(HomeTab::Dashboard);
    const auto expectHeard = [&](const QString &where) {
        // Built between frames: the page shows its texts a moment later.
        int shown = 0;
        // The comma runs the search only for its count of texts and then tests that count. At
        // least three must be showing, because a page not built yet has no unheard text either and
        // would pass.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return unheardTexts(controller->window(), &shown), shown >= 3; }))
            << qPrintable(where);
        EXPECT_EQ(unheardTexts(controller->window()), "") << qPrintable(where);
    };
    for (HomeTab tab : allHomeTabs()) {
        nav.setSelectedTab(tab);
        // A failed ASSERT inside the lambda returns only from the lambda; this wrapper stops the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(expectHeard(rawValue(tab)));
    }
    nav.setSelectedTab(HomeTab::Settings);
    auto *settings = qobject_cast<SettingsTab *>(controller->model()->page());
    ASSERT_TRUE(settings);
    // The section that Settings opens with is not listed, since the loop over the tabs has already
    // read it.
    for (SettingsSection section : {SettingsSection::Writing, SettingsSection::Voice, SettingsSection::Account}) {
        settings->setSection(section);
        ASSERT_NO_FATAL_FAILURE(expectHeard(u"Settings "_s + QString::number(int(section))));
    }
}

TEST_F(HomeWindowControllerTest, ADarkDesktopPaletteChangesNothing)
{
    // The palette belongs to the whole application, so it is kept and put back for the tests that
    // follow.
    const QPalette saved = QGuiApplication::palette();
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    // Set before show(), so the window is built under the dark palette and has to bring its own
    // colours.
    QGuiApplication::setPalette(dark);
    controller->show(HomeTab::Settings);
    QQuickWindow *window = controller->window();
    ASSERT_TRUE(window);
    const auto colour = [&](const char *role) { return QQmlProperty::read(window, QString::fromLatin1(role)).value<QColor>(); };
    EXPECT_EQ(colour("palette.window"), QColor(0xF7, 0xF6, 0xF3));
    EXPECT_EQ(colour("palette.base"), QColor(Qt::white));
    EXPECT_EQ(colour("palette.text"), QColor(0x1F, 0x1D, 0x1A));
    EXPECT_EQ(colour("palette.windowText"), QColor(0x1F, 0x1D, 0x1A));
    QGuiApplication::setPalette(saved);
}

TEST_F(HomeWindowControllerTest, MeetingButtonsReachTheCurrentCallbacks)
{
    int starts = 0, stops = 0;
    controller->show(HomeTab::Meeting);
    QQuickItem *start = nullptr;
    // The result is not looked at here; the assertion below fails if the button never came.
    TestEnvironment::waitFor([&] { return (start = find(u"recordButton"_s)) != nullptr; }); // built between frames
    QObject *meetingsPage = controller->model()->page();
    ASSERT_TRUE(start && meetingsPage);
    // Emits the button's signal directly, with no mouse event. The callbacks are still empty, and
    // calling an empty std::function would throw.
    QMetaObject::invokeMethod(start, "clicked"); // none set yet: nothing happens
    // Set after the page was built, so a page that had copied the callbacks at that time would
    // count nothing.
    controller->onStartMeeting = [&] { ++starts; };
    controller->onStopMeeting = [&] { ++stops; };
    QMetaObject::invokeMethod(start, "clicked");
    QMetaObject::invokeMethod(meetingsPage, "stop"); // the recording pill's Stop
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

} // namespace

// Notices no notification server took: the window shows the oldest over the page, "OK" closes
// it and brings the next; one posted while the window is open comes in at once.
TEST_F(HomeWindowControllerTest, NoticesShowOneAtATimeUntilClosed)
{
    // Declared before the controller, which gets a pointer to it through the services, so it is
    // destroyed after it.
    HomeNotices notices;
    notices.post({.summary = u"Your settings were reset"_s, .body = u"The old file is kept at ~/.murmo/config.json.bad."_s});
    HomeServices services = fake.services();
    services.notices = &notices;
    // The fixture's controller was built without these notices, so the test uses one of its own
    // and leaves the other unshown.
    HomeWindowController withNotices(services, &nav);
    withNotices.show(std::nullopt);
    QQuickWindow *window = withNotices.window();
    ASSERT_TRUE(window);
    const auto item = [&](const QString &name) { return window->findChild<QQuickItem *>(name); };
    ASSERT_TRUE(item(u"homeNotice"_s));
    EXPECT_TRUE(item(u"homeNotice"_s)->isVisible());
    EXPECT_EQ(item(u"homeNoticeSummary"_s)->property("text").toString(), u"Your settings were reset"_s);
    // The box is mapped to scene coordinates first, because its own rectangle starts at its own
    // corner and would say nothing about its place in the window.
    EXPECT_TRUE(QRectF(0, 0, window->width(), window->height())
                    .contains(item(u"homeNotice"_s)->mapRectToScene(item(u"homeNotice"_s)->boundingRect())));

    notices.post({.summary = u"Your snippets were reset"_s, .body = {}});
    // The later notice waits its turn: the first stays until its "OK".
    EXPECT_EQ(item(u"homeNoticeSummary"_s)->property("text").toString(), u"Your settings were reset"_s);
    QMetaObject::invokeMethod(item(u"homeNoticeOk"_s), "clicked");
    EXPECT_EQ(item(u"homeNoticeSummary"_s)->property("text").toString(), u"Your snippets were reset"_s);
    QMetaObject::invokeMethod(item(u"homeNoticeOk"_s), "clicked");
    // The second "OK" empties the queue, and then the box itself must go, not just its text.
    EXPECT_FALSE(item(u"homeNotice"_s)->isVisible());

    notices.post({.summary = u"Learned words were reset"_s, .body = {}});
    EXPECT_TRUE(item(u"homeNotice"_s)->isVisible());
}
