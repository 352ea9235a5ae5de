// The live and review screens heard through AT-SPI on the session's bus, as a screen reader
// reads them: every control named with its role, the bookmark stars as check boxes with their
// state, the countdown as a status line, and the writing bars left out.
#include "FakeMeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "TestEnvironment.h"
#include "UiEngine.h"
#include "UnheardTexts.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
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
    int shown = 0;
    EXPECT_EQ(unheardTexts(view.get(), &shown), "");
    EXPECT_GE(shown, 5);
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
    int shown = 0;
    EXPECT_EQ(unheardTexts(view.get(), &shown), "");
    EXPECT_GE(shown, 5);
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

// "Transcribe again" in the review makes the transcript anew: the rows it shows are heard, each
// once, and none of the rows it no longer shows (the list keeps them aside for reuse, where
// they were drawn) is.
TEST(MeetingLiveScreensSession, ReviewRowsGoneAfterTranscribeAgainAreNotHeard)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    const QString kept = u"[Audio not transcribed, kept in meeting_2026-03-03_14-05-00-chunk%1.wav]"_s;
    session.segmentList = {testSegment(0, 1, u"Morning"_s), testSegment(1, 10, kept.arg(1)), testSegment(2, 20, kept.arg(2)),
                           testSegment(3, 30, kept.arg(3)), testSegment(4, 40, u"Goodbye"_s)};
    session.wrappingUp = false;
    engine.segmentList = session.segmentList;
    MeetingTabViewModel tab(engine.services());
    std::unique_ptr<QQuickView> view = showTab(tab);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QStringList tree = accessibleTree(u"Transcribe again"_s);
    QString all = tree.join(u'\n');
    ASSERT_EQ(tree.filter(u"Audio not transcribed"_s).size(), 3) << qPrintable(all);

    // Pressed as a screen reader presses it; the engine transcribes the three parts into one.
    QProcess press;
    press.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_PRESS), QCoreApplication::applicationName(),
                                        u"Transcribe again"_s});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return press.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    ASSERT_EQ(press.exitCode(), 0) << press.readAllStandardError().constData();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return session.isTranscribingKeptAudio(); }));
    session.segmentList = {testSegment(0, 1, u"Morning"_s), testSegment(1, 10, u"The missing part"_s),
                           testSegment(4, 40, u"Goodbye"_s)};
    emit session.segmentsChanged();
    session.answerKeptRetry({.transcribed = 3, .stillKept = 0});

    tree = accessibleTree(u"You, 0:10: The missing part"_s);
    all = tree.join(u'\n');
    EXPECT_TRUE(tree.filter(u"Audio not transcribed"_s).isEmpty()) << qPrintable(all);
    EXPECT_EQ(tree.filter(u"You, 0:01: Morning"_s).size(), 1) << qPrintable(all);
    EXPECT_EQ(tree.filter(u"You, 0:40: Goodbye"_s).size(), 1) << qPrintable(all);
}

// A transcription's flowing text: a drag selects its first piece; two more pieces arrive after
// it and the selection stays, drawn and held by the view; Ctrl+C then copies it.
TEST(MeetingLiveScreensSession, AFlowingTranscriptsSelectionLastsWhileTextArrives)
{
    ORVELLA_REQUIRE_SESSION();
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    session.mode = MeetingMode::transcription;
    const QString first = u"Alpha bravo charlie delta echo"_s;
    session.segmentList = {testSegment(0, 1, first, 1)};
    engine.active = true;
    MeetingTabViewModel tab(engine.services());
    std::unique_ptr<QQuickView> view = showTab(tab);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QQuickItem *flowing = nullptr, *block = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        flowing = view->rootObject()->findChild<QQuickItem *>(u"flowingTranscript"_s);
        if (!flowing || !flowing->isVisible())
            return false;
        for (QQuickItem *child : flowing->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->property("text").toString() == first)
                block = child;
        return block != nullptr;
    }));
    (void)view->grabWindow();

    // From the text's start to past its end on its line.
    const QPoint from = block->mapToScene(QPointF(1, 8)).toPoint();
    const QPoint to = block->mapToScene(QPointF(block->width() - 10, 8)).toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view.get(), from + (to - from) * step / 4);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    EXPECT_EQ(flowing->property("selectedText").toString().toStdString(), first.toStdString());

    for (const QString &piece : {u"Foxtrot golf hotel"_s, u"India juliet kilo"_s})
        session.addSegment(testSegment(qint64(session.segmentList.size()), 2.0 * session.segmentList.size(), piece, 1));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return block->property("text").toString().endsWith(u"kilo"_s); }));
    EXPECT_EQ(flowing->property("selectedText").toString().toStdString(), first.toStdString());
    EXPECT_EQ(block->property("selectedText").toString().toStdString(), first.toStdString()) << "the selection is not drawn";
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), first.toStdString());
}
