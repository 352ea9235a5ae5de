// The Home and History pages' QML over fakes on the offscreen platform: clicks, keys and what
// the pages show, through the same objects a user reaches.
#include "Config.h"
#include "DashboardViewModel.h"
#include "HistoryViewModel.h"
#include "HomeTestServices.h"
#include "HomeWindowViewModel.h"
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
    // Children are searched in order and the first hit ends the search, so tests that want a part
    // of a certain row start from that row and not from the root.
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
        // Both properties are set before the page's bindings first run. A failed creation leaves
        // `root` null and is reported with the component's error text.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(page)}})));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        window.resize(680, 600);
        // `setParentItem` makes the page visible in the window but does not pass on ownership,
        // which stays with `root`.
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(QSizeF(680, 600));
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Waits until the item exists, not until it is visible: hidden items are found at once, so
    // tests check or await visibility themselves. For an item that must be absent they call
    // `findItem` directly, since this method would wait and then record a failure.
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
    // Focus is given with the Tab reason, as if the user had tabbed there. The key goes to the
    // window, which passes it to the item with active focus.
    void press(QQuickItem *target, Qt::Key key)
    {
        target->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, key);
    }

    QQuickWindow window;
    // Destroyed before `window`, being declared after it, so the page is gone before the content
    // item it hangs in.
    std::unique_ptr<QQuickItem> root;
};

class HomePagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The timestamps are UTC while days and times are shown locally, so the zone is fixed:
        // 08:50Z on 15 March is 09:50 in Berlin. `tzset` makes the C library take up the changed
        // variable, and the fixed locale keeps formatted texts the same on each machine.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// The texts depend on the index alone, so `entries(1)[0]` can stand for the first entry of a
// longer list. The ids are new with each call.
std::vector<HistoryEntry> entries(int count)
{
    std::vector<HistoryEntry> result;
    for (int i = 0; i < count; ++i) {
        // With a one-digit index this is 89 characters, so the preview stops at "has to cut" and
        // differs from the full text.
        const QString text = u"dictation number %1, long enough that the preview of eighty characters has to cut it short"_s.arg(i);
        // The minute counts down from 50 and is padded to two digits: entry 0 is at 08:50 and
        // entry 5 at 08:45, newest first.
        result.push_back({.id = QUuid::createUuid(), .ts = u"2026-03-15T08:%1:00Z"_s.arg(50 - i, 2, 10, u'0'),
                          .words = 17, .wpm = 95.9, .textPreview = text.left(80), .fullText = text});
    }
    return result;
}

// The functions from `environment()` capture `this`, so the struct must outlive the model and stay
// where it is. They read the fields when called, and the two counters record how often a page was
// asked for.
struct DashboardFakes {
    bool historyEnabled = true;
    QStringList learned;
    int history = 0, dictionary = 0;

    DashboardEnvironment environment()
    {
        // The history is cut to the smaller of `limit` and six. Resizing straight to a larger
        // limit would add blank entries to the end.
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
    // Twelve terms are two more than the card shows, so the count of ten below proves a limit.
    for (int i = 0; i < 12; ++i)
        fakes.learned << u"Term %1"_s.arg(i);
    DashboardViewModel model(fakes.environment());
    PageHost host(u"home/dashboard/DashboardPage.qml"_s, &model);

    // The fourth row is awaited first. Looking for a fifth one before the list was filled would
    // prove nothing.
    QQuickItem *row = host.item(u"recentRow3"_s);
    EXPECT_EQ(findItem(host.root.get(), u"recentRow4"_s), nullptr) << "four rows at most";
    EXPECT_EQ(row->height(), 34);
    host.click(row);
    EXPECT_EQ(fakes.history, 1) << "a recent row opens History";
    // Space, Return and Enter, the keypad's key, are tried on three different controls. The
    // counter runs on from the click before, so each step has to add exactly one.
    host.press(host.item(u"viewAll"_s), Qt::Key_Space);
    EXPECT_EQ(fakes.history, 2);
    host.press(host.item(u"recentRow0"_s), Qt::Key_Return);
    EXPECT_EQ(fakes.history, 3);
    host.press(host.item(u"openDictionary"_s), Qt::Key_Enter);
    EXPECT_EQ(fakes.dictionary, 1);

    int chips = 0;
    // A Repeater is itself a child item of the container it fills, so it is left out by class
    // name, along with hidden children.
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
    // Set before the model is made, so the page opens with history already off.
    fakes.historyEnabled = false;
    DashboardViewModel model(fakes.environment());
    PageHost host(u"home/dashboard/DashboardPage.qml"_s, &model);
    QQuickItem *empty = host.item(u"recentEmpty"_s);
    // The empty text exists even while it is hidden, so finding it says nothing. Its visibility is
    // what must be waited for.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(empty->property("text").toString(), u"History is off. Turn it on in History."_s);
    // `learned` was left empty, so the chips have nothing to show.
    EXPECT_FALSE(host.item(u"learnedChips"_s)->isVisible());
}

TEST_F(HomePagesTest, HistoryRowsExpandCopySearchAndSwitch)
{
    bool enabled = true;
    QStringList clipboard;
    // The functions hold references to `enabled` and `clipboard`, which are declared first and so
    // outlive the model.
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
    // Looked up under row 0, because each row has its own item of this name.
    QQuickItem *text = findItem(row, u"text"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString().size(), 80) << "collapsed: the preview";
    host.click(text);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text->property("text").toString() == entries(1)[0].fullText; }));
    QQuickItem *box = findItem(row, u"expandButton"_s);
    // The height is polled, as it may settle after the text has changed. It must end at exactly
    // the text's content height, with no spare line.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return box->height() == text->property("contentHeight").toReal(); }))
        << box->height() << " " << text->property("contentHeight").toReal() << " " << text->height();
    EXPECT_LT(box->height(), 4 * 20) << "the whole text is two or three lines at this width, no more";
    // The same control closes the row again, this time by key: the text goes back to the 80
    // characters of the preview.
    host.press(box, Qt::Key_Space);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return text->property("text").toString().size() == 80; }));

    QQuickItem *copy = findItem(row, u"copyButton"_s);
    QQuickItem *icon = findItem(row, u"copyIcon"_s);
    host.press(copy, Qt::Key_Space);
    // The row was closed just before, so what it shows is the preview while what is copied has to
    // be the whole text.
    EXPECT_EQ(clipboard, QStringList{entries(1)[0].fullText}) << "the full text of a collapsed row";
    EXPECT_EQ(icon->property("name").toString(), u"checkmark"_s);
    EXPECT_EQ(copy->opacity(), 1);
    // The check was seen without a wait right after the key, and here the icon must return to its
    // normal form by itself.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return icon->property("name").toString() == u"doc.on.doc"_s; }));

    QQuickItem *search = host.item(u"search"_s);
    search->forceActiveFocus();
    // Typed key by key through the window, so the field's own input handling reaches the model.
    // `toLatin1` is enough for these plain characters.
    for (const QChar c : u"number 3"_s)
        QTest::keyClick(&host.window, c.toLatin1());
    EXPECT_EQ(model.query(), u"number 3"_s);
    // The five texts are numbered 0 to 4, so "number 3" matches one of them.
    EXPECT_EQ(model.entries()->rowCount(), 1);
    // Makes the query "number 3x", which no text contains.
    QTest::keyClick(&host.window, Qt::Key_X);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return host.item(u"emptyTitle"_s)->isVisible(); }));
    EXPECT_EQ(host.item(u"emptyTitle"_s)->property("text").toString(), u"No matches"_s);

    host.click(host.item(u"saveHistory"_s));
    EXPECT_FALSE(enabled);
    // The query still matches nothing here, so this also shows that "History is off" takes
    // precedence over "No matches".
    EXPECT_EQ(host.item(u"emptyTitle"_s)->property("text").toString(), u"History is off"_s);
    EXPECT_EQ(host.item(u"countLine"_s)->property("text").toString(), u"Saving is off"_s);
}

// A long history arrives in two resets (the newest page, then the whole list): the rows then on
// screen are made again from reused items, and each shows its own text's lines, no more.
TEST_F(HomePagesTest, RowsFitTheirTextAfterTheWholeHistoryArrives)
{
    // One-line and three-line texts in turn, so a reused item changes its height both ways.
    const auto history = [](size_t limit) {
        std::vector<HistoryEntry> all = entries(2000);
        // Even entries become "short 0", "short 2" and so on, with preview and full text alike.
        // Odd entries keep their 80-character preview, which needs more than one line.
        for (size_t i = 0; i < all.size(); i += 2)
            all[i].textPreview = all[i].fullText = u"short %1"_s.arg(qulonglong(i));
        all.resize(std::min(limit, all.size()));
        return all;
    };
    HistoryViewModel model({.now = [] { return QDateTime(QDate(2026, 3, 15), QTime(12, 0)); },
                            .historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                            .history = history, .firstPage = 60});
    PageHost host(u"home/history/HistoryPage.qml"_s, &model);
    // A row has to be on screen before the whole list replaces the first page, or there might be
    // no used items to make rows from.
    host.item(u"historyRow0"_s);
    // (The whole list's rows come from a task, a moment after the load ends.)
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model.loading() && model.entries()->rowCount() == 2000; }))
        << model.entries()->rowCount();

    for (int i = 0; i < 6; ++i) {
        QQuickItem *row = host.item(u"historyRow%1"_s.arg(i));
        QQuickItem *box = findItem(row, u"expandButton"_s);
        QQuickItem *text = findItem(row, u"text"_s);
        ASSERT_TRUE(box && text);
        // The box is the text's height, up to two lines: never a line more than the text has.
        const auto fits = [&] {
            // The box may exceed the text by half a unit for rounding, must equal its own
            // collapsed height, and must be under one and a half lines exactly for the short
            // texts. With lines of 20, one line is 20 and passes under 30, while two lines are 40
            // and do not.
            const qreal content = text->property("contentHeight").toReal();
            const bool oneLine = i % 2 == 0;   // "short <n>"
            return box->height() <= content + 0.5 && box->height() == box->property("collapsedHeight").toReal()
                && (box->height() < box->property("lineHeight").toReal() * 1.5) == oneLine;
        };
        // Polled, because a reused item may need a moment to lay out its new text. The message
        // gives each height involved, to show which condition failed.
        EXPECT_TRUE(TestEnvironment::waitFor(fits))
            << "row " << i << ": box " << box->height() << " collapsed " << box->property("collapsedHeight").toReal() << " implicit " << box->implicitHeight() << ", text " << text->property("contentHeight").toReal()
            << " in " << text->property("lineCount").toInt() << " lines: " << qPrintable(text->property("text").toString());
    }
}

// The text under the pointer is selectable, laid out line for line as the text drawn elsewhere,
// and keeps its selection when the pointer leaves.
TEST_F(HomePagesTest, RowTextIsSelectableUnderThePointer)
{
    HistoryViewModel model({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                            .history = [](size_t) { return entries(3); }});
    PageHost host(u"home/history/HistoryPage.qml"_s, &model);
    QQuickItem *row = host.item(u"historyRow0"_s);
    QQuickItem *text = findItem(row, u"text"_s);
    ASSERT_TRUE(text);
    // Checked before any mouse movement, and with `findItem` because absence is what is expected.
    EXPECT_EQ(findItem(row, u"selectableText"_s), nullptr) << "no editor on a row the pointer is not over";

    // Just inside the first line's left edge, so a selection started here takes in the first
    // letter.
    const QPointF start = text->mapToScene(QPointF(2, 4));
    QTest::mouseMove(&host.window, start.toPoint());
    QQuickItem *editor = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (editor = findItem(row, u"selectableText"_s)) != nullptr; }));
    // The editor takes the drawn text's place. Equal text, line count and content height mean that
    // nothing shifts when the pointer enters the row.
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(editor->property("text").toString(), text->property("text").toString());
    EXPECT_EQ(editor->property("lineCount").toInt(), text->property("lineCount").toInt());
    EXPECT_EQ(editor->property("contentHeight").toReal(), text->property("contentHeight").toReal());

    const QPointF end = text->mapToScene(QPointF(120, 4));
    QTest::mousePress(&host.window, Qt::LeftButton, {}, start.toPoint());
    // The move goes through a point halfway, so the editor sees a drag in steps along one line and
    // not a single jump.
    QTest::mouseMove(&host.window, text->mapToScene(QPointF(60, 4)).toPoint());
    QTest::mouseMove(&host.window, end.toPoint());
    QTest::mouseRelease(&host.window, Qt::LeftButton, {}, end.toPoint());
    const QString selected = editor->property("selectedText").toString();
    // Only the beginning is compared: how many letters fit into 120 units depends on the font.
    EXPECT_TRUE(selected.startsWith(u"dictation"_s)) << qPrintable(selected);
    EXPECT_FALSE(model.entries()->index(0).data(HistoryListModel::ExpandedRole).toBool()) << "a drag is no tap";

    QTest::mouseMove(&host.window, QPoint(5, 5));   // off the list
    // Something that must not happen can't be polled for, so the editor gets 50 ms in which it
    // could wrongly disappear. Comparing the pointer then shows that it is still the same item,
    // not a new one.
    QTest::qWait(50);
    ASSERT_EQ(findItem(row, u"selectableText"_s), editor) << "the selection stays";
    EXPECT_EQ(editor->property("selectedText").toString(), selected);
    QMetaObject::invokeMethod(editor, "deselect");
    // With the pointer away and the selection cleared, nothing keeps the editor, so it goes and
    // the drawn text is visible again.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return findItem(row, u"selectableText"_s) == nullptr && text->isVisible(); }));
}

// Tab walks the page's controls in reading order; the names of the items focused, in order.
QStringList tabOrder(PageHost &host, int presses)
{
    QStringList names;
    host.window.requestActivate();
    // Focus starts on the page's root, so the first Tab lands on the first control whatever had
    // focus before.
    host.root->forceActiveFocus();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(&host.window, Qt::Key_Tab);
        QQuickItem *focused = host.window.activeFocusItem();
        // A press that leaves nothing focused is recorded as "(none)", so the list has one name
        // per press and a gap shows at its place.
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
        // The fourth row must exist before tabbing begins, or the walk would pass over rows still
        // to come.
        host.item(u"recentRow3"_s);
        const QStringList order = tabOrder(host, 6);
        EXPECT_EQ(order.mid(0, 6), (QStringList{u"viewAll"_s, u"recentRow0"_s, u"recentRow1"_s, u"recentRow2"_s,
                                                u"recentRow3"_s, u"openDictionary"_s}))
            << qPrintable(order.join(u' '));
    }

    // One entry gives one expand and one copy button, so seven presses go once through the page.
    HistoryViewModel history({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                              .history = [](size_t) { return entries(1); }});
    PageHost host(u"home/history/HistoryPage.qml"_s, &history);
    host.item(u"historyRow0"_s);
    const QStringList order = tabOrder(host, 7);
    EXPECT_EQ(order, (QStringList{u"search"_s, u"segment_All"_s, u"segment_Today"_s, u"segment_This week"_s,
                                  u"saveHistory"_s, u"expandButton"_s, u"copyButton"_s}))
        << qPrintable(order.join(u' '));
    // The eighth Tab wraps round to the search field, and the next two pass "All" and reach
    // "Today".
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
    // The shared configuration lasts for the whole process, so the test sets its own starting
    // value instead of relying on what an earlier test left.
    Config::shared().setHistoryEnabled(true);
    Stats::record(u"a dictation for the recent card"_s, 2);
    HomeTestServices services;
    TabNavigation nav;
    // Declared last of the three, so the window is destroyed before the services and navigation it
    // was given.
    HomeWindowViewModel window(services.services(), nav, {});
    // `page()` gives the page of the selected tab, here the dashboard at the start. The cast gives
    // null for a page of another type, and the assertion stops the test there.
    auto *dashboard = qobject_cast<DashboardViewModel *>(window.page());
    ASSERT_TRUE(dashboard);
    dashboard->reload();
    // The statistics come from the page's task.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return dashboard->recent()->rowCount() >= 1; }));
    dashboard->openRecent(0);
    EXPECT_EQ(nav.selectedTab(), HomeTab::History);

    // Asked for again after the tab change: the same call now has to give the History page.
    auto *history = qobject_cast<HistoryViewModel *>(window.page());
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->historyEnabled());
    history->setHistoryEnabled(false);
    // The switch must reach the window's settings model as well as the stored file, so both are
    // read back.
    EXPECT_FALSE(window.settings()->historyEnabled());
    EXPECT_FALSE(services.stored().historyEnabled) << "stored in the settings file";

    nav.setSelectedTab(HomeTab::Dashboard);
    // The dashboard is fetched afresh after the return to its tab, so the test does not depend on
    // the earlier pointer still being valid.
    qobject_cast<DashboardViewModel *>(window.page())->openDictionary();
    EXPECT_EQ(nav.selectedTab(), HomeTab::Dictionary);
    // Background tasks are finished here, while the window, navigation and services they might use
    // still exist.
    Tasks::waitForAll();
}

} // namespace
