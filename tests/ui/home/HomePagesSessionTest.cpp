// The Home and History pages on the session's X server: the copy reaching the real clipboard
// (read back with xclip), and every control named with its role on the accessibility bus.
#include "DashboardViewModel.h"
#include "HistoryViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include "SessionClipboard.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Searches depth first through the visual tree, testing an item before its children, and returns
// the first match in child order. A name that repeats in each row, such as `copyButton`, therefore
// gives the first row's item. A null `under` gives null.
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

// One page in a titled window on the session's display.
struct SessionPage {
    SessionPage(const QString &file, QObject *page)
    {
        QQmlComponent component(UiEngine::shared().engine(), UiEngine::qmlUrl(file));
        // `page` goes in as an initial property, so the page's bindings find their model on first
        // evaluation instead of running once against nothing. The cast gives null when creation
        // failed or the root is no QQuickItem, and the component's error text then says why.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(page)}})));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        window.setTitle(u"Orvella"_s);
        window.resize(680, 600);
        // This sets the visual parent only. `root` still owns the item, and the window merely
        // draws it.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(680, 600));
        window.show();
        // The window must be on the display before a test sends mouse events to it or looks for
        // its elements on the bus.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Polls for the item, because list rows and data from tasks can appear after the window is
    // exposed. When the wait runs out, the test gets a recorded failure and a null pointer, not an
    // abort.
    QQuickItem *item(const QString &name)
    {
        QQuickItem *found = nullptr;
        TestEnvironment::waitFor([&] { return (found = findItem(root.get(), name)) != nullptr; });
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    QQuickWindow window;
    // Declared after `window`, so it is destroyed first and leaves the window's content item while
    // that still exists.
    std::unique_ptr<QQuickItem> root;
};

// Each call makes a fresh id and timestamp, so entries of two calls agree in their texts but not
// as a whole. The tests compare texts alone.
std::vector<HistoryEntry> entries()
{
    // 89 characters long, so `left(80)` ends at "gets ev" and a copy of the preview can't be
    // mistaken for a copy of the full text.
    const QString text = u"Copy me whole: the preview stops at eighty characters, but the clipboard gets every word."_s;
    return {{.id = QUuid::createUuid(), .ts = QDateTime::currentDateTimeUtc().toString(Qt::ISODate), .words = 15,
             .wpm = 120, .textPreview = text.left(80), .fullText = text}};
}

// The elements of this process on the bus as "role|name|focused" lines, once one is named
// `needle` (tests/ui/atspi_tree.py in another process; the event loop keeps running).
QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_TEXTS), QCoreApplication::applicationName(), needle});
    // `waitFor` is used instead of QProcess's blocking wait because this process has to answer the
    // script's questions about its elements while the script runs. The state is also NotRunning
    // when the script could not be started.
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    // Skipping empty parts drops the piece after the last newline, so each string in the result is
    // one element.
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// Every line of `wanted` ("role|name") is in the tree, focused or not.
void expectNamed(const QStringList &tree, const QStringList &wanted)
{
    for (const QString &line : wanted) {
        // The added "|" closes the name. "push button|Copy" matches "push button|Copy|..." but not
        // a button whose name merely begins with Copy.
        const bool found = std::any_of(tree.begin(), tree.end(), [&](const QString &l) { return l.startsWith(line + u"|"_s); });
        EXPECT_TRUE(found) << qPrintable(line) << "\n" << qPrintable(tree.join(u'\n'));
    }
}

} // namespace

TEST(HomePagesSession, CopyPutsTheFullTextOnTheClipboardAndTheCheckResets)
{
    ORVELLA_REQUIRE_SESSION();
    // The session's real clipboard, as the program gives it.
    HistoryViewModel model({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                            .history = [](size_t) { return entries(); },
                            .copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); }});
    // The model is declared before the page and so outlives the QML bound to it.
    SessionPage page(u"home/history/HistoryPage.qml"_s, &model);
    QQuickItem *copy = page.item(u"copyButton"_s);
    QQuickItem *icon = page.item(u"copyIcon"_s);
    // The button's centre in scene coordinates, which are also the window's, since the page sits
    // at the origin of the content item.
    const QPointF centre = copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2));
    // The pointer arrives before the press, as a real mouse would, so anything that depends on
    // hovering is in place for the click.
    QTest::mouseMove(&page.window, centre.toPoint());
    QTest::mouseClick(&page.window, Qt::LeftButton, {}, centre.toPoint());
    // Read without waiting: the click itself must set the check, and the check goes away again by
    // a timer.
    EXPECT_EQ(icon->property("name").toString(), u"checkmark"_s);
    // A new call of `entries()` is good enough for the comparison, because the full text is the
    // same constant each time.
    EXPECT_EQ(QString::fromUtf8(xclipGet()), entries()[0].fullText);
    // The check goes after 1.5 s (generous bound for a busy machine).
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return icon->property("name").toString() == u"doc.on.doc"_s; },
                                         std::chrono::seconds(10)));
}

TEST(HomePagesSession, ControlsAreNamedOnTheAccessibilityBus)
{
    ORVELLA_REQUIRE_SESSION();
    DashboardViewModel dashboard({.historyEnabled = [] { return true; },
                                  .newestHistory = [](size_t) { return entries(); },
                                  .learnedTerms = [] { return QStringList{u"Kubernetes"_s}; },
                                  .userName = [] { return QString(); },
                                  .syncStats = [] {}});
    {
        // The inner scope closes the dashboard's window before the History page opens, so the
        // second tree is not mixed with the first page's controls.
        SessionPage page(u"home/dashboard/DashboardPage.qml"_s, &dashboard);
        page.window.requestActivate();
        // The newest dictations come from the page's task.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return dashboard.recent()->rowCount() > 0; }));
        const QStringList tree = accessibleTree(u"Open dictionary"_s);
        // A recent row's name is its time, a comma and the preview. The time is taken from the
        // model because it follows the clock and can't be written down here.
        expectNamed(tree, {u"push button|View all"_s, u"push button|Open dictionary"_s,
                           u"chart|Words per day for the last seven days"_s,
                           u"push button|"_s + dashboard.recent()->index(0).data(RecentListModel::TimeTextRole).toString()
                               + u", "_s + entries()[0].textPreview});
    }

    HistoryViewModel history({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                              .history = [](size_t) { return entries(); }});
    SessionPage page(u"home/history/HistoryPage.qml"_s, &history);
    page.window.requestActivate();
    const QStringList tree = accessibleTree(u"Save history"_s);
    expectNamed(tree, {u"page tab|All"_s, u"page tab|Today"_s, u"page tab|This week"_s, u"check box|Save history"_s,
                       u"push button|Expand"_s, u"push button|Copy"_s, u"list|History"_s,
                       u"list item|"_s + history.entries()->index(0).data(HistoryListModel::TimeTextRole).toString()
                           + u", "_s + entries()[0].textPreview});
    // The search field may appear under either of two roles, so it is checked apart from
    // `expectNamed`, which wants one exact role for a name.
    const bool searchNamed = std::any_of(tree.begin(), tree.end(), [](const QString &l) {
        return l.contains(u"|Search everything you said|"_s) && (l.startsWith(u"entry|"_s) || l.startsWith(u"text|"_s));
    });
    EXPECT_TRUE(searchNamed) << qPrintable(tree.join(u'\n'));
}

// A screen reader meets each day's heading right before the rows of that day.
TEST(HomePagesSession, DayHeadingsComeBeforeTheirRowsOnTheBus)
{
    ORVELLA_REQUIRE_SESSION();
    std::vector<HistoryEntry> days;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Five dictations on three different days, two of which have two rows. This covers a heading
    // followed by several rows as well as one followed by a single row.
    for (const int daysBack : {0, 0, 3, 3, 9}) {
        const QString text = u"Dictated %1 days back, entry %2"_s.arg(daysBack).arg(days.size());
        // `days.size()` is still the index of the entry being added. Each entry is moved back that
        // many minutes, which keeps the list newest first within a day: entry 3 lies three days
        // and three minutes back.
        days.push_back({.id = QUuid::createUuid(), .ts = now.addDays(-daysBack).addSecs(-60 * qint64(days.size())).toString(Qt::ISODate),
                        .words = 6, .wpm = 100, .textPreview = text, .fullText = text});
    }
    HistoryViewModel history({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                              .history = [&](size_t) { return days; }});
    SessionPage page(u"home/history/HistoryPage.qml"_s, &history);
    // Waits for the last of the five rows, so the list has been filled to its end before the tree
    // is read.
    page.item(u"historyRow4"_s);
    page.window.requestActivate();

    QStringList expected;
    const HistoryListModel &rows = *history.entries();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex at = rows.index(row);
        // The heading goes in just before the row that starts its section. Five rows with three
        // headings make eight lines, in the order a reader should meet them.
        if (at.data(HistoryListModel::SectionStartRole).toBool())
            expected << u"heading|"_s + at.data(HistoryListModel::SectionRole).toString();
        expected << u"list item|"_s + at.data(HistoryListModel::TimeTextRole).toString() + u", "_s
                        + at.data(HistoryListModel::TextRole).toString();
    }
    // Without this check the comparison below could pass with no headings at all, if the model
    // marked no row as a section start.
    ASSERT_EQ(std::count_if(expected.begin(), expected.end(), [](const QString &l) { return l.startsWith(u"heading|"_s); }), 3);

    // The text waited for is the last row's complete name, time included, so the tree is read once
    // the end of the list is on the bus.
    const QStringList tree = accessibleTree(u"Dictated 9 days back, entry 4"_s.prepend(
        rows.index(4).data(HistoryListModel::TimeTextRole).toString() + u", "_s));
    QStringList inList;
    const auto list = std::find_if(tree.begin(), tree.end(), [](const QString &l) { return l.startsWith(u"list|History|"_s); });
    ASSERT_NE(list, tree.end()) << qPrintable(tree.join(u'\n'));
    // Starts after the list's own line and keeps headings and rows alone, so the buttons and texts
    // inside the rows don't disturb the order. `section(0, 1)` cuts "role|name|focused" down to
    // "role|name", the form used in `expected`.
    for (auto it = std::next(list); it != tree.end(); ++it) {
        if (it->startsWith(u"heading|"_s) || it->startsWith(u"list item|"_s))
            inList << it->section(u'|', 0, 1);
    }
    EXPECT_EQ(inList.join(u"\n"_s), expected.join(u"\n"_s)) << qPrintable(tree.join(u"\n"_s));
}

// Rows a search takes away wait in the list's reuse pool with their last dictation, where they
// were drawn: a screen reader hears only the rows the list shows, and hears them again when a
// cleared search brings them back.
TEST(HomePagesSession, RowsASearchTakesAwayAreNotHeard)
{
    ORVELLA_REQUIRE_SESSION();
    std::vector<HistoryEntry> notes;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Entry 2 alone contains "budget", so the search leaves one row and takes five away. The
    // entries are a minute apart, newest first, which keeps "Weekly note 5" at index 5.
    for (int i = 0; i < 6; ++i) {
        const QString text = i == 2 ? u"The budget figures"_s : u"Weekly note %1"_s.arg(i);
        notes.push_back({.id = QUuid::createUuid(), .ts = now.addSecs(-60 * i).toString(Qt::ISODate), .words = 3,
                         .wpm = 100, .textPreview = text, .fullText = text});
    }
    HistoryViewModel history({.historyEnabled = [] { return true; }, .setHistoryEnabled = [](bool) {},
                              .history = [&](size_t) { return notes; }});
    SessionPage page(u"home/history/HistoryPage.qml"_s, &history);
    page.item(u"historyRow5"_s);
    const auto rowsHeard = [](const QStringList &tree) {
        return std::count_if(tree.begin(), tree.end(), [](const QString &l) { return l.startsWith(u"list item|"_s); });
    };
    QStringList tree = accessibleTree(u"Weekly note 5"_s.prepend(
        history.entries()->index(5).data(HistoryListModel::TimeTextRole).toString() + u", "_s));
    EXPECT_EQ(rowsHeard(tree), 6) << qPrintable(tree.join(u'\n'));

    // The row count is asserted with no wait in between, so the model has to filter within
    // `setQuery` itself.
    history.setQuery(u"budget"_s);
    ASSERT_EQ(history.entries()->rowCount(), 1);
    tree = accessibleTree(history.entries()->index(0).data(HistoryListModel::TimeTextRole).toString()
                          + u", The budget figures"_s);
    // The count covers elements with the row's role. The next check looks for the old text under
    // any role, so a pooled row's label or button would be noticed too.
    EXPECT_EQ(rowsHeard(tree), 1) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.filter(u"Weekly note"_s).isEmpty()) << qPrintable(tree.join(u'\n'));

    // An empty query brings back the six rows. The last row's name is waited for again, since it
    // has to return to the bus from the pool.
    history.setQuery({});
    tree = accessibleTree(u"Weekly note 5"_s.prepend(
        history.entries()->index(5).data(HistoryListModel::TimeTextRole).toString() + u", "_s));
    EXPECT_EQ(rowsHeard(tree), 6) << qPrintable(tree.join(u'\n'));
}
