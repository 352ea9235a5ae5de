// The live and review screens heard through AT-SPI on the session's bus, as a screen reader
// reads them: every control named with its role, the bookmark stars as check boxes with their
// state, the countdown as a status line, and the writing bars left out.
#include "FakeMeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "TestEnvironment.h"
#include "UiEngine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The window's elements as "role|name|states" lines, once one is named `needle`. The dump
// runs in another process; this one keeps its event loop running to answer it.
QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STATES), QCoreApplication::applicationName(), needle, u"--states"_s, u"checked,focused"_s});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

std::unique_ptr<QQuickView> showTab(MeetingTabViewModel &tab)
{
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    view->resize(760, 900);
    view->show();
    return view;
}

} // namespace

TEST(MeetingLiveScreensSession, LiveControlsReachTheBus)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    session.segmentList = {testSegment(0, 1, u"Morning"_s, 0), testSegment(1, 5, u"Hello"_s, 1)};
    session.marks = {1};
    engine.active = true;
    MeetingTabViewModel tab(engine.services());
    std::unique_ptr<QQuickView> view = showTab(tab);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    const QStringList tree = accessibleTree(u"Copy the transcript so far"_s);
    const QString all = tree.join(u'\n');
    EXPECT_TRUE(tree.contains(u"push button|Copy the transcript so far|"_s)) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"push button|Rename You|"_s)) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"push button|Rename Speaker 1|"_s)) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"check box|Bookmark this moment|"_s)) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"check box|Remove bookmark|checked"_s)) << qPrintable(all);
    EXPECT_EQ(tree.filter(u"|Your notes|"_s).size(), 1) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"heading|Live transcript|"_s)) << qPrintable(all);
}

TEST(MeetingLiveScreensSession, ReviewControlsReachTheBus)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    session.segmentList = {testSegment(0, 1, u"Morning"_s, 0), testSegment(1, 5, u"Hello"_s, 1)};
    EnhancedMeetingNotes notes;
    notes.title = u"Plan"_s;
    notes.summary = u"We planned."_s;
    session.notes = notes;
    session.countdown = 42;
    session.wrappingUp = false;
    engine.segmentList = session.segmentList;
    engine.account = u"me@example.com"_s;
    MeetingTabViewModel tab(engine.services());
    std::unique_ptr<QQuickView> view = showTab(tab);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    QStringList tree = accessibleTree(u"Emailing the notes in 42s"_s);
    QString all = tree.join(u'\n');
    for (const QString &button : {u"Copy"_s, u"Export"_s, u"Email"_s, u"Done"_s, u"Don’t send"_s})
        EXPECT_TRUE(tree.contains(u"push button|"_s + button + u"|"_s)) << qPrintable(button) << "\n" << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"status bar|Emailing the notes in 42s|"_s)) << qPrintable(all);
    EXPECT_EQ(tree.filter(u"|Ask for changes to the notes|"_s).size(), 1) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"push button|Email to me@example.com|"_s)) << qPrintable(all);

    // The recipients editor open: its field and buttons.
    auto *model = tab.screenPage();
    ASSERT_TRUE(model);
    QMetaObject::invokeMethod(model, "toggleRecipients");
    tree = accessibleTree(u"Use these every time"_s);
    all = tree.join(u'\n');
    EXPECT_EQ(tree.filter(u"|Add an email|"_s).size(), 1) << qPrintable(all);
    EXPECT_TRUE(tree.contains(u"push button|Use these every time|"_s)) << qPrintable(all);

    // While the notes are written: the words, but not the decorative bars.
    session.enhancing = true;
    session.changed();
    tree = accessibleTree(u"Writing your notes…"_s);
    all = tree.join(u'\n');
    EXPECT_TRUE(tree.filter(u"|Writing your notes…|"_s).size() == 1) << qPrintable(all);
    EXPECT_TRUE(tree.filter(u"progress bar|"_s).isEmpty()) << qPrintable(all);
}
