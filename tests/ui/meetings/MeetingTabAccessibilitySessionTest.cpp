// The meetings tab heard through AT-SPI on the session's bus: the record button, "Options",
// both pickers and their menus' entries, "All meetings", "View all", the rows named by title
// and date, "Turn on"; the pill's waveform stays out of the tree.
#include "FakeMeetingEngine.h"
#include "MeetingLibrary.h"
#include "MeetingTabViewModel.h"
#include "PersonKeys.h"
#include "PastMeetingDetailViewModel.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "UiEngine.h"
#include "UnheardTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList accessibleTree(const QString &needle, const QStringList &options = {})
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s,
               QStringList{QStringLiteral(ORVELLA_ATSPI_TEXTS), QCoreApplication::applicationName(), needle} + options);
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

bool has(const QStringList &tree, const QString &prefix)
{
    return std::any_of(tree.begin(), tree.end(), [&](const QString &line) { return line.startsWith(prefix); });
}

// The Meetings tab over `tab`, shown at `size` and exposed; empty, with the failure told, when
// it does not load or show.
std::unique_ptr<QQuickView> showTab(MeetingTabViewModel &tab, QSize size)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue<QObject *>(&tab)}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    if (view->status() != QQuickView::Ready) {
        ADD_FAILURE() << "meetings/MeetingTab.qml did not load";
        return nullptr;
    }
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        ADD_FAILURE() << "the Meetings tab was not shown";
        return nullptr;
    }
    return view;
}

} // namespace

TEST(MeetingTabAccessibilitySession, ControlsAreNamedOnTheBus)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    engine.meetings = {fakePastMeeting(u"a.md"_s, u"Weekly sync"_s), fakePastMeeting(u"b.md"_s, u"Design review"_s)};
    engine.call = CallApp::zoom;
    engine.installed = {CallApp::zoom, CallApp::meet};
    // The next calendar meeting, in an hour: its row is read as one line.
    engine.calendarDetection = true;
    const QDateTime start = QDateTime::currentDateTime().addSecs(3600);
    engine.upcomingList = {{u"e1"_s, u"Design review"_s, start, start.addSecs(1800)}};
    MeetingTabViewModel tab(engine.services());

    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 760});
    ASSERT_TRUE(view);

    QStringList tree = accessibleTree(u"Record Zoom call"_s);
    const QString all = tree.join(u'\n');
    int shown = 0;
    EXPECT_EQ(unheardTexts(view.get(), &shown), "") << "the idle screen";
    EXPECT_GE(shown, 5);
    for (const QString &line : {u"push button|Record Zoom call|"_s, u"push button|Options|"_s,
                                u"push button|All meetings|"_s, u"push button|View all|"_s,
                                u"push button|Weekly sync, March 2, 2026 at 3:00 PM|"_s,
                                u"push button|Turn on|"_s, u"heading|Meetings|"_s,
                                u"label|Up next: Design review, "_s + tab.upcomingTime() + u"|"_s})
        EXPECT_TRUE(has(tree, line)) << qPrintable(line) << "\n" << qPrintable(all);

    // Options open: both pickers; the Notes menu open: its entries.
    tab.setShowOptions(true);
    tree = accessibleTree(u"Record from"_s);
    EXPECT_TRUE(has(tree, u"combo box|Notes|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(has(tree, u"combo box|Record from|"_s)) << qPrintable(tree.join(u'\n'));
    auto *picker = view->rootObject()->findChild<QQuickItem *>(u"notesPicker"_s);
    ASSERT_TRUE(picker);
    QMetaObject::invokeMethod(picker, "open");
    tree = accessibleTree(u"Just a transcript"_s);
    for (const QString &entry : {u"General"_s, u"1:1"_s, u"Sales Call"_s, u"Just a transcript"_s})
        EXPECT_TRUE(has(tree, u"menu item|"_s + entry + u"|"_s)) << qPrintable(entry) << "\n" << qPrintable(tree.join(u'\n'));
    QMetaObject::invokeMethod(picker, "close");
    auto *source = view->rootObject()->findChild<QQuickItem *>(u"recordFromPicker"_s);
    ASSERT_TRUE(source);
    QMetaObject::invokeMethod(source, "open");
    tree = accessibleTree(u"Just my mic (in person)"_s);
    for (const QString &entry : {u"Any call I\u2019m on"_s, u"Zoom"_s, u"Google Meet"_s})
        EXPECT_TRUE(has(tree, u"menu item|"_s + entry + u"|"_s)) << qPrintable(entry) << "\n" << qPrintable(tree.join(u'\n'));
}

// Detection on and no calendar found: the line that says so is heard, and so is every other
// text of the screen.
TEST(MeetingTabAccessibilitySession, NoCalendarFoundIsHeard)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    engine.calendarDetection = true;
    engine.noCalendar = true;
    MeetingTabViewModel tab(engine.services());
    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 760});
    ASSERT_TRUE(view);

    const QString line = tab.noCalendarText();
    const QStringList tree = accessibleTree(line);
    EXPECT_TRUE(has(tree, u"label|"_s + line + u"|"_s)) << qPrintable(tree.join(u'\n'));
    int shown = 0;
    EXPECT_EQ(unheardTexts(view.get(), &shown), "");
    EXPECT_GE(shown, 4);
}

TEST(MeetingTabAccessibilitySession, PillNamesItsPartsAndHidesTheWaveform)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    engine.active = true;
    engine.elapsed = u"12:34"_s;
    MeetingTabViewModel tab(engine.services());
    QQmlComponent component(UiEngine::shared().engine());
    component.setData("import QtQuick\nimport Orvella.Ui\nWindow { id: w; required property var tab; width: 560; height: 80\n"
                      "  visible: true; MeetingRecordingPill { tab: w.tab; anchors.centerIn: parent } }",
                      QUrl::fromLocalFile(u"/meetings-a11y-pill.qml"_s));
    std::unique_ptr<QObject> window(component.createWithInitialProperties({{u"tab"_s, QVariant::fromValue<QObject *>(&tab)}}));
    ASSERT_TRUE(window) << qPrintable(component.errorString());
    const QStringList tree = accessibleTree(u"Stop"_s);
    const QString all = tree.join(u'\n');
    EXPECT_TRUE(has(tree, u"push button|Stop|"_s)) << qPrintable(all);
    EXPECT_TRUE(has(tree, u"label|12:34|"_s)) << qPrintable(all);
    EXPECT_TRUE(has(tree, u"label|Your mic|"_s)) << qPrintable(all);
    // Nothing of the bars: only the named parts and their frames.
    EXPECT_LT(tree.size(), 12) << qPrintable(all);
}

TEST(MeetingTabAccessibilitySession, HistoryAndDetailAreNamedOnTheBus)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    PastMeeting meeting = fakePastMeeting(u"a.md"_s, u"Weekly sync"_s);
    PastMeetingSegment line;
    line.timestamp = u"0:05"_s;
    line.speakerLabel = u"Speaker 1"_s;
    line.text = u"Hello everyone."_s;
    meeting.segments = {line};
    meeting.speakerNames = {{u"Speaker 1"_s, u"Ana"_s}};
    engine.meetings = {meeting};
    engine.account = u"me@example.com"_s;
    MeetingTabViewModel tab(engine.services());
    tab.setShowMeetingHistory(true);

    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 700});
    ASSERT_TRUE(view);
    view->requestActivate();

    QStringList tree = accessibleTree(u"Search meetings"_s);
    QString all = tree.join(u'\n');
    for (const QString &line : {u"push button|Back to Meetings|"_s, u"text|Search meetings|"_s,
                                u"push button|Weekly sync, March 2, 2026 at 3:00 PM|"_s})
        EXPECT_TRUE(has(tree, line)) << qPrintable(line) << "\n" << qPrintable(all);
    int shown = 0;
    EXPECT_EQ(unheardTexts(view.get(), &shown), "") << "the history";
    EXPECT_GE(shown, 2);
    // Typing shows the clear button.
    for (const QChar c : u"week"_s)
        QTest::keyClick(view.get(), c.toLatin1());
    tree = accessibleTree(u"Clear search"_s);
    EXPECT_TRUE(has(tree, u"push button|Clear search|"_s)) << qPrintable(tree.join(u'\n'));

    tab.openMeeting(u"a.md"_s);
    tree = accessibleTree(u"Make notes"_s); // once the meeting is read
    all = tree.join(u'\n');
    for (const QString &line : {u"push button|Copy|"_s, u"push button|Export|"_s, u"push button|Email|"_s,
                                u"push button|Delete this meeting|"_s, u"push button|Make notes|"_s,
                                u"text|Optional focus|"_s, u"label|Ana, 0:05: Hello everyone.|"_s})
        EXPECT_TRUE(has(tree, line)) << qPrintable(line) << "\n" << qPrintable(all);
    EXPECT_EQ(unheardTexts(view.get(), &shown), "") << "the detail";
    EXPECT_GE(shown, 5);

    // The alert's buttons; Escape cancels it.
    auto *page = qobject_cast<PastMeetingDetailViewModel *>(tab.screenPage());
    ASSERT_TRUE(page);
    page->requestDelete();
    tree = accessibleTree(u"Cancel"_s);
    EXPECT_TRUE(has(tree, u"push button|Delete|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(has(tree, u"push button|Cancel|"_s)) << qPrintable(tree.join(u'\n'));
    // The picture tells which button Return presses: the focused one draws the focus ring.
    auto *confirm = view->rootObject()->findChild<QQuickItem *>(u"deleteConfirm"_s);
    auto *cancel = view->rootObject()->findChild<QQuickItem *>(u"deleteCancel"_s);
    ASSERT_TRUE(confirm && cancel);
    const auto ringShown = [](QQuickItem *button) {
        auto *ring = button->findChild<QQuickItem *>(u"focusRing"_s);
        return ring && ring->isVisible();
    };
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return confirm->hasActiveFocus(); }));
    EXPECT_TRUE(ringShown(confirm));
    EXPECT_FALSE(ringShown(cancel));
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_TRUE(cancel->hasActiveFocus());
    EXPECT_TRUE(ringShown(cancel));
    EXPECT_FALSE(ringShown(confirm));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !page->confirmDelete(); }));
    EXPECT_TRUE(engine.deleted.empty());
}

// Rows that a search filtered out wait in the list's reuse pool: a screen reader must hear
// only the rows the list shows.
TEST(MeetingTabAccessibilitySession, FilteredOutRowsAreNotHeard)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    for (int i = 0; i < 12; ++i)
        engine.meetings.push_back(fakePastMeeting(u"m%1.md"_s.arg(i), i == 5 ? u"Design review"_s : u"Weekly sync %1"_s.arg(i)));
    MeetingTabViewModel tab(engine.services());
    tab.setShowMeetingHistory(true);
    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 900});
    ASSERT_TRUE(view);
    QStringList tree = accessibleTree(u"Weekly sync 0, March 2, 2026 at 3:00 PM"_s);
    ASSERT_TRUE(has(tree, u"push button|Weekly sync 3, "_s)) << qPrintable(tree.join(u'\n'));

    QObject *history = tab.screenPage();
    history->setProperty("searchQuery", u"design"_s);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !history->property("searching").toBool(); }, std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    tree = accessibleTree(u"Clear search"_s);
    const QString all = tree.join(u'\n');
    EXPECT_TRUE(has(tree, u"push button|Design review, "_s)) << qPrintable(all);
    EXPECT_FALSE(all.contains(u"Weekly sync"_s)) << qPrintable(all);
}

// The history's rows reach a screen reader in the order the screen shows them, also after the
// list was scrolled with the wheel (rows made on the way and rows reused from the pool).
TEST(MeetingTabAccessibilitySession, HistoryRowsAreHeardInScreenOrderAfterAScroll)
{
    ORVELLA_REQUIRE_SESSION_DISPLAY();
    FakeMeetingEngine engine;
    for (int i = 0; i < 60; ++i)
        engine.meetings.push_back(fakePastMeeting(u"m%1.md"_s.arg(i), u"Weekly sync %1"_s.arg(i)));
    MeetingTabViewModel tab(engine.services());
    tab.setShowMeetingHistory(true);
    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 700});
    ASSERT_TRUE(view);
    auto *list = view->rootObject()->findChild<QQuickItem *>(u"historyList"_s);
    ASSERT_TRUE(list);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->property("count").toInt() == 60; }));

    // The wheel over the list, down and a little back up: rows are made and reused both ways.
    const QPoint over = view->mapToGlobal(list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(over.x()), QString::number(over.y())}));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"click"_s, u"5"_s}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return list->property("contentY").toReal() > 600; }))
        << list->property("contentY").toReal();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"click"_s, u"4"_s}));
    // Settled: the list stands still.
    qreal last = -1;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const qreal now = list->property("contentY").toReal();
        const bool still = now == last && !list->property("moving").toBool();
        last = now;
        QTest::qWait(100);
        return still;
    }));

    // The rows on the bus (the pooled ones are not), each with its place on the screen.
    int top = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, 10),
                              Q_ARG(qreal, list->property("contentY").toReal() + 10));
    ASSERT_GT(top, 5);
    const QString shown = u"Weekly sync %1, March 2, 2026 at 3:00 PM"_s.arg(top);
    const QStringList tree = accessibleTree(shown, {u"--value"_s, u"extents"_s});
    QStringList names;
    std::vector<int> ys;
    for (const QString &line : tree) {
        const QStringList parts = line.split(u'|');
        if (parts.size() == 4 && parts[0] == u"push button"_s && parts[1].startsWith(u"Weekly sync "_s)) {
            names.append(parts[1].section(u',', 0, 0));
            ys.push_back(parts[3].section(u',', 1, 1).toInt());
        }
    }
    ASSERT_GE(names.size(), 8) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end())) << "heard in this order:\n" << qPrintable(names.join(u'\n'));
}

// A saved meeting whose transcript is one line of 8 MB (a file the reader accepts) opens at
// once: the beginning of the line is drawn and heard, and the window goes on drawing.
TEST(MeetingTabAccessibilitySession, DetailWithAnEightMegabyteLineOpens)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir folder;
    const QString id = u"meeting_2026-03-02_15-00-00.md"_s;
    QByteArray text = "# Quarterly planning\n\n**Date:** Mar 2, 2026, 3:00 PM  \n**Duration:** 60:00  \n\n## Transcript\n\n"
                      "**[0:05] Speaker 1:** The long line begins here";
    const QByteArray tail = "\n\n<!-- MURMO_META\nsubject: Quarterly planning\nmode: meeting\nMURMO_META -->\n";
    const QByteArray words = " and the numbers went on, quarter after quarter, as they were read out";
    text += words.repeated((MeetingLibrary::maxFileBytes - 300 - text.size() - tail.size()) / words.size()) + tail;
    TestEnvironment::writeFile(folder.filePath(id), text);
    const std::optional<PastMeeting> meeting = MeetingLibrary::loadPastMeeting(folder.path(), id);
    ASSERT_TRUE(meeting) << "the reader accepts the file";
    ASSERT_EQ(meeting->segments.size(), 1u);
    ASSERT_GT(meeting->segments[0].text.size(), 8'000'000);

    FakeMeetingEngine engine;
    engine.meetings = {*meeting};
    MeetingTabViewModel tab(engine.services());
    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 700});
    ASSERT_TRUE(view);

    tab.openMeeting(id);
    const QString beginning = u"label|Speaker 1, 0:05: The long line begins here and the numbers went on"_s;
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(u"Delete this meeting"_s);
        return has(tree, beginning);
    }, std::chrono::seconds(60))) << qPrintable(tree.join(u'\n').left(20000));
    // Drawn: with the row on screen the window swaps frames.
    QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
    view->update();
    EXPECT_TRUE(swapped.wait(30000));
}

// A saved meeting's title of 100 characters is cut at two lines in the detail's header: while
// the pointer rests on it, it shows whole in a tool tip, which the accessibility bus carries.
TEST(MeetingTabAccessibilitySession, ACutTitleShowsWholeInAToolTip)
{
    ORVELLA_REQUIRE_SESSION();
    const QString title = u"Quarterly planning with the design team and the two regional sales leads about the next year's plans"_s;
    ASSERT_EQ(title.size(), 100);
    FakeMeetingEngine engine;
    engine.meetings = {fakePastMeeting(u"a.md"_s, title)};
    MeetingTabViewModel tab(engine.services());
    const std::unique_ptr<QQuickView> view = showTab(tab, {720, 700});
    ASSERT_TRUE(view);

    tab.openMeeting(u"a.md"_s);
    QQuickItem *heading = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        heading = view->rootObject()->findChild<QQuickItem *>(u"detailTitle"_s);
        return heading && heading->isVisible() && heading->property("truncated").toBool();
    })) << "the title is not cut at this width";
    QTest::mouseMove(view.get(), heading->mapToScene(QPointF(40, heading->height() / 2)).toPoint());
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(title, {u"--states"_s, u"showing"_s});
        return has(tree, u"tool tip|"_s + title + u"|showing"_s);
    })) << qPrintable(tree.join(u'\n'));
    // A picture of it, to look at, taken while the tool tip shows.
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    view->grabWindow().save(QStringLiteral(ORVELLA_SCREENSHOT_DIR "/detail-title-tooltip.png"));
}

// Return on a transcript's collapsed disclosure ("Transcript, 8 lines"), in a saved meeting and
// in the review of one just recorded: the lines open and the focus stays on the disclosure, as
// on every disclosure button of the program; Return again closes them.
TEST(MeetingTabAccessibilitySession, TheTranscriptsDisclosureKeepsTheFocusOnReturn)
{
    ORVELLA_REQUIRE_SESSION();
    PastMeeting meeting = fakePastMeeting(u"a.md"_s, u"Weekly sync"_s);
    for (int i = 0; i < 8; ++i)
        meeting.segments.push_back(PastMeetingSegment{.timestamp = u"0:0%1"_s.arg(i), .speakerLabel = u"Speaker 1"_s,
                                                      .speakerIndex = 0, .text = u"Line %1 of the meeting."_s.arg(i)});
    struct Case
    {
        const char *screen;
        QString disclosure;
        QString list;   // the list the lines are the rows of
    };
    for (const Case &c : {Case{"a saved meeting", u"transcriptHeader"_s, u"transcriptList"_s},
                          Case{"the review", u"transcriptToggle"_s, u"reviewBody"_s}}) {
        SCOPED_TRACE(c.screen);
        FakeMeetingEngine engine;
        engine.meetings = {meeting};
        MeetingTabViewModel tab(engine.services());
        const std::unique_ptr<QQuickView> view = showTab(tab, {720, 700});
        ASSERT_TRUE(view);
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        if (c.disclosure == u"transcriptHeader"_s) {
            tab.openMeeting(u"a.md"_s);
        } else {
            for (int i = 0; i < 8; ++i)
                engine.sessionEngine.segmentList.push_back(testSegment(i, 5.0 * i, u"Line %1 of the meeting."_s.arg(i), 1));
            engine.setSegments(8);
            engine.sessionEngine.changed();
        }
        // The screen has come and given the focus to a control of its own, where it stays.
        QQuickItem *disclosure = nullptr, *list = nullptr, *settled = nullptr;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            disclosure = view->rootObject()->findChild<QQuickItem *>(c.disclosure);
            list = view->rootObject()->findChild<QQuickItem *>(c.list);
            QQuickItem *focus = view->activeFocusItem();
            const bool same = focus && focus != view->contentItem() && focus == settled;
            settled = focus;
            PersonKeys::rest(std::chrono::milliseconds(300));
            return disclosure && list && disclosure->isVisible() && same;
        }));
        QObject *screen = tab.screenPage();
        ASSERT_TRUE(screen);
        const auto expanded = [&] { return screen->property("transcriptExpanded").toBool(); };
        const bool open = expanded();
        disclosure->forceActiveFocus(Qt::TabFocusReason);
        for (int press = 0; press < 2; ++press) {
            // As a person presses it, a moment after the focus came.
            PersonKeys::rest(std::chrono::milliseconds(600));
            ASSERT_EQ(view->activeFocusItem(), disclosure);
            ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
            const bool opened = press == 0 ? !open : open;
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return expanded() == opened; }))
                << "Return " << press + 1 << " did not " << (opened ? "open" : "close") << " the lines";
            EXPECT_EQ(list->property("count").toInt(), opened ? 8 : 0);
            EXPECT_EQ(view->activeFocusItem(), disclosure)
                << "Return " << press + 1 << " moved the focus to "
                << (view->activeFocusItem() ? qPrintable(view->activeFocusItem()->objectName() + u' '
                                                         + QString::fromLatin1(view->activeFocusItem()->metaObject()->className()))
                                            : "nothing");
        }
    }
}
