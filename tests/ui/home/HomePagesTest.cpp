// The Home and History pages' QML over fakes on the offscreen platform: clicks, keys and what
// the pages show, through the same objects a user reaches.
#include "Config.h"
#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "HomeTestServices.h"
#include "HomeWindowModel.h"
#include "Stats.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Items made by a Repeater or a ListView are visual children only: search the item tree.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    if (!under)
        return nullptr;
    if (under->objectName() == name)
        return under;
    for (QQuickItem *child : under->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// One page in a window of the main window's page size.
class PageHost
{
public:
    PageHost(const QString &file, QObject *page)
    {
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(file));
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(page)}})));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        window.resize(680, 600);
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(QSizeF(680, 600));
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQuickItem *item(const QString &name) const
    {
        QQuickItem *found = nullptr;
        TestEnvironment::waitFor([&] { return (found = findItem(root.get(), name)) != nullptr; });
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }
    void press(QQuickItem *target, Qt::Key key)
    {
        target->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, key);
    }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

class HomePagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

std::vector<HistoryEntry> entries(int count)
{
    std::vector<HistoryEntry> result;
    for (int i = 0; i < count; ++i) {
        const QString text = u"dictation number %1, long enough that the preview of eighty characters has to cut it short"_s.arg(i);
        result.push_back({.id = QUuid::createUuid(), .ts = u"2026-03-15T08:%1:00Z"_s.arg(50 - i, 2, 10, u'0'),
                          .words = 17, .wpm = 95.9, .textPreview = text.left(80), .fullText = text});
    }
    return result;
}

struct DashboardFakes {
    bool historyEnabled = true;
    QStringList learned;
    int history = 0, dictionary = 0;

    DashboardEnvironment environment()
    {
        return {
            .now = [] { return QDateTime(QDate(2026, 3, 15), QTime(9, 30)); },
            .historyEnabled = [this] { return historyEnabled; },
            .newestHistory = [](size_t limit) { auto all = entries(6); all.resize(std::min(limit, all.size())); return all; },
            .learnedTerms = [this] { return learned; },
            .userName = [] { return QString(); },
            .syncStats = [] {},
            .showHistory = [this] { ++history; },
            .showDictionary = [this] { ++dictionary; },
        };
    }
};

TEST_F(HomePagesTest, DashboardRowsAndButtonsNavigate)
{
    DashboardFakes fakes;
    for (int i = 0; i < 12; ++i)
        fakes.learned << u"Term %1"_s.arg(i);
    DashboardViewModel model(fakes.environment());
    PageHost host(u"home/dashboard/DashboardPage.qml"_s, &model);

    QQuickItem *row = host.item(u"recentRow3"_s);
    EXPECT_EQ(findItem(host.root.get(), u"recentRow4"_s), nullptr) << "four rows at most";
    EXPECT_EQ(row->height(), 34);
    host.click(row);
    EXPECT_EQ(fakes.history, 1) << "a recent row opens History";
    host.press(host.item(u"viewAll"_s), Qt::Key_Space);
    EXPECT_EQ(fakes.history, 2);
    host.press(host.item(u"recentRow0"_s), Qt::Key_Return);
    EXPECT_EQ(fakes.history, 3);
    host.press(host.item(u"openDictionary"_s), Qt::Key_Enter);
    EXPECT_EQ(fakes.dictionary, 1);

    int chips = 0;
    for (QQuickItem *child : host.item(u"learnedChips"_s)->childItems())
        chips += child->isVisible() && !child->inherits("QQuickRepeater") ? 1 : 0;
    EXPECT_EQ(chips, 10);
    EXPECT_EQ(host.item(u"learnedCard"_s)->width(), 230);
    EXPECT_GE(host.item(u"learnedCard"_s)->height(), 190);
    EXPECT_EQ(host.item(u"heroCard"_s)->height(), 196);
    EXPECT_FALSE(host.item(u"recentEmpty"_s)->isVisible());
}

TEST_F(HomePagesTest, DashboardWithHistoryOff)
{
    DashboardFakes fakes;
    fakes.historyEnabled = false;
    DashboardViewModel model(fakes.environment());
    PageHost host(u"home/dashboard/DashboardPage.qml"_s, &model);
    QQuickItem *empty = host.item(u"recentEmpty"_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(empty->property("text").toString(), u"History is off. Turn it on in History."_s);
    EXPECT_FALSE(host.item(u"learnedChips"_s)->isVisible());
}

TEST_F(HomePagesTest, HistoryRowsExpandCopySearchAndSwitch)
{
    bool enabled = true;
    QStringList clipboard;
    HistoryViewModel model({
        .now = [] { return QDateTime(QDate(2026, 3, 15), QTime(12, 0)); },
        .historyEnabled = [&] { return enabled; },
        .setHistoryEnabled = [&](bool on) { enabled = on; },
        .history = [](size_t limit) { auto all = entries(5); all.resize(std::min(limit, all.size())); return all; },
        .copyToClipboard = [&](const QString &text) { clipboard << text; },
    });
    PageHost host(u"home/history/HistoryPage.qml"_s, &model);
    EXPECT_EQ(host.item(u"countLine"_s)->property("text").toString(), u"5 saved · stays on this computer, never uploaded"_s);

    QQuickItem *row = host.item(u"historyRow0"_s);
    QQuickItem *text = findItem(row, u"text"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString().size(), 80) << "collapsed: the preview";
    host.click(text);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text->property("text").toString() == entries(1)[0].fullText; }));
    QQuickItem *box = findItem(row, u"expandButton"_s);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return box->height() == text->property("contentHeight").toReal(); }))
        << box->height() << " " << text->property("contentHeight").toReal() << " " << text->height();
    EXPECT_LT(box->height(), 4 * 20) << "the whole text is two or three lines at this width, no more";
    host.press(box, Qt::Key_Space);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text->property("text").toString().size() == 80; }));

    QQuickItem *copy = findItem(row, u"copyButton"_s);
    QQuickItem *icon = findItem(row, u"copyIcon"_s);
    host.press(copy, Qt::Key_Space);
    EXPECT_EQ(clipboard, QStringList{entries(1)[0].fullText}) << "the full text of a collapsed row";
    EXPECT_EQ(icon->property("name").toString(), u"checkmark"_s);
    EXPECT_EQ(copy->opacity(), 1);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return icon->property("name").toString() == u"doc.on.doc"_s; }));

    QQuickItem *search = host.item(u"search"_s);
    search->forceActiveFocus();
    for (const QChar c : u"number 3"_s)
        QTest::keyClick(&host.window, c.toLatin1());
    EXPECT_EQ(model.query(), u"number 3"_s);
    EXPECT_EQ(model.entries()->rowCount(), 1);
    QTest::keyClick(&host.window, Qt::Key_X);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return host.item(u"emptyTitle"_s)->isVisible(); }));
    EXPECT_EQ(host.item(u"emptyTitle"_s)->property("text").toString(), u"No matches"_s);

    host.click(host.item(u"saveHistory"_s));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(host.item(u"emptyTitle"_s)->property("text").toString(), u"History is off"_s);
    EXPECT_EQ(host.item(u"countLine"_s)->property("text").toString(), u"Saving is off"_s);
}

// Tab walks the page's controls in reading order; the names of the items focused, in order.
QStringList tabOrder(PageHost &host, int presses)
{
    QStringList names;
    host.window.requestActivate();
    host.root->forceActiveFocus();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(&host.window, Qt::Key_Tab);
        QQuickItem *focused = host.window.activeFocusItem();
        names << (focused ? focused->objectName() : u"(none)"_s);
    }
    return names;
}

TEST_F(HomePagesTest, TabReachesEveryControl)
{
    DashboardFakes fakes;
    fakes.learned << u"Kubernetes"_s;
    DashboardViewModel dashboard(fakes.environment());
    {
        PageHost host(u"home/dashboard/DashboardPage.qml"_s, &dashboard);
        host.item(u"recentRow3"_s);
        const QStringList order = tabOrder(host, 6);
        EXPECT_EQ(order.mid(0, 6), (QStringList{u"viewAll"_s, u"recentRow0"_s, u"recentRow1"_s, u"recentRow2"_s,
                                                u"recentRow3"_s, u"openDictionary"_s}))
            << qPrintable(order.join(u' '));
    }

    HistoryViewModel history({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                              .history = [](size_t) { return entries(1); }});
    PageHost host(u"home/history/HistoryPage.qml"_s, &history);
    host.item(u"historyRow0"_s);
    const QStringList order = tabOrder(host, 7);
    EXPECT_EQ(order, (QStringList{u"search"_s, u"segment_All"_s, u"segment_Today"_s, u"segment_This week"_s,
                                  u"saveHistory"_s, u"expandButton"_s, u"copyButton"_s}))
        << qPrintable(order.join(u' '));
    QTest::keyClick(&host.window, Qt::Key_Tab);   // back to the search field
    QTest::keyClick(&host.window, Qt::Key_Tab);
    QTest::keyClick(&host.window, Qt::Key_Tab);
    QTest::keyClick(&host.window, Qt::Key_Space);
    EXPECT_EQ(history.filter(), int(HistoryFilter::Today)) << "Space on a filter tab selects it";
}

// The main window builds the pages through its page table: the links select tabs on the
// window's navigation, and "Save history" is the window's settings model's, saved to Config.
TEST_F(HomePagesTest, WindowPagesUseTheWindowsNavigationAndSettings)
{
    Config::shared().setHistoryEnabled(true);
    Stats::record(u"a dictation for the recent card"_s, 2);
    HomeTestServices services;
    TabNavigation nav;
    HomeWindowModel window(services.services(), nav, {});
    auto *dashboard = qobject_cast<DashboardViewModel *>(window.page());
    ASSERT_TRUE(dashboard);
    dashboard->reload();
    ASSERT_GE(dashboard->recent()->rowCount(), 1);
    dashboard->openRecent(0);
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);

    auto *history = qobject_cast<HistoryViewModel *>(window.page());
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->historyEnabled());
    history->setHistoryEnabled(false);
    EXPECT_FALSE(window.settings()->historyEnabled());
    EXPECT_FALSE(services.stored().historyEnabled) << "stored in the settings file";

    nav.setSelectedTab(HomeTab::Dashboard);
    qobject_cast<DashboardViewModel *>(window.page())->openDictionary();
    EXPECT_EQ(nav.selectedTab(), HomeTab::Dictionary);
    Tasks::waitForAll();
}

} // namespace
