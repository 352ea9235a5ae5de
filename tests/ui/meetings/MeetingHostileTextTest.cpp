// Meeting titles, calendar subjects, transcripts and model answers are outsiders' text: every
// screen of the meetings tab (recent rows, the history with its snippets, the detail with its
// notes, the live view, the review) draws them as the characters they are, and no window
// fetches the images they name. The tab's real QML, offscreen, over the fake engine, with a
// local HTTP server standing for the tracker.
#include "FakeHttpServer.h"
#include "FakeMeetingEngine.h"
#include "MeetingTabViewModel.h"
#include "UiEngine.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The plain texts a person sees in `root`'s tree: a Text's or TextEdit's text when it is drawn
// as plain text, else (rich text) the text its document lays out. `plainOnly` collects the
// texts that hold markup and are drawn as markup: each is a fault.
void drawnTexts(QQuickItem *root, QStringList &drawn, QStringList &markupDrawn)
{
    if (!root)
        return;
    const bool isText = root->inherits("QQuickText"), isEdit = root->inherits("QQuickTextEdit");
    if ((isText || isEdit) && root->isVisible()) {
        const QString text = root->property("text").toString();
        const int format = root->property("textFormat").toInt(); // 0: plain, in both types
        if (format == 0) {
            drawn << text;
        } else if (isEdit) {
            QString laidOut;
            QMetaObject::invokeMethod(root, "getText", Q_RETURN_ARG(QString, laidOut), Q_ARG(int, 0),
                                      Q_ARG(int, root->property("length").toInt()));
            drawn << laidOut;
            if (text.contains(u"<img"_s) || text.contains(u"<font"_s))
                markupDrawn << text;
        } else if (text.contains(u'<')) {
            markupDrawn << text; // a Text that would read its markup
        }
    }
    for (QQuickItem *child : root->childItems())
        drawnTexts(child, drawn, markupDrawn);
}

class MeetingHostileTextTest : public ::testing::Test
{
protected:
    FakeHttpServer tracker;
    FakeMeetingEngine engine;
    FakeSessionEngine &session = engine.sessionEngine;
    std::unique_ptr<MeetingTabViewModel> tab;
    std::unique_ptr<QQuickView> view;

    // Markup an outsider could plant, tagged with where it was planted: bold, a colour, a link
    // and an image on the local server.
    QString hostile(const QString &where) const
    {
        return where + u" <b>x</b> <font color='red'>y</font> <a href='http://evil'>z</a> <img src='"_s
            + QString::fromStdString(tracker.origin()) + u"/"_s + where + u".png'>"_s;
    }

    void SetUp() override
    {
        PastMeeting meeting = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, hostile(u"subject"_s));
        EnhancedMeetingNotes notes;
        notes.title = hostile(u"notesTitle"_s);
        notes.summary = hostile(u"summary"_s);
        notes.actionItems = {hostile(u"action"_s)};
        notes.additionalSections = {{hostile(u"heading"_s), {u"**Bold** "_s + hostile(u"item"_s)}}};
        meeting.enhancedNotes = notes;
        meeting.userNotes = hostile(u"userNotes"_s);
        meeting.content = u"# Title\n\n## Transcript\n\n**[0:05] Ana:** "_s + hostile(u"snippet"_s) + u"\n"_s;
        meeting.segments = {PastMeetingSegment{.timestamp = u"0:05"_s, .speakerLabel = hostile(u"speaker"_s),
                                               .speakerIndex = 0, .text = hostile(u"line"_s)}};
        PastMeeting plain = fakePastMeeting(u"meeting_2026-03-01_15-00-00.md"_s, hostile(u"plainSubject"_s));
        engine.meetings = {meeting, plain};

        tab = std::make_unique<MeetingTabViewModel>(engine.services());
        view.reset(UiEngine::shared().createView());
        view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                    {u"page"_s, QVariant::fromValue(static_cast<QObject *>(tab.get()))}});
        view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->resize(900, 2400); // tall: every card and row is laid out
        view->show();
    }

    // Lays the screen out, draws it, and returns what it shows; markup drawn as markup fails.
    QStringList shown(const char *screen)
    {
        QStringList drawn, markupDrawn;
        // Rows of lists are made as they come into view; a drawn frame holds them.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            (void)view->grabWindow();
        }
        drawnTexts(view->rootObject(), drawn, markupDrawn);
        EXPECT_TRUE(markupDrawn.isEmpty()) << screen << ": drawn as markup: " << qPrintable(markupDrawn.join(u"\n"_s));
        return drawn;
    }
    void expectShown(const QStringList &drawn, const QStringList &wanted, const char *screen)
    {
        for (const QString &text : wanted)
            EXPECT_TRUE(drawn.contains(text)) << screen << ": " << qPrintable(text) << "\nshown:\n"
                                              << qPrintable(drawn.join(u"\n"_s));
    }
};

TEST_F(MeetingHostileTextTest, EveryScreenDrawsOutsideTextAsTextAndFetchesNothing)
{
    // Idle: the recent rows, by notes title and by subject.
    expectShown(shown("idle"), {hostile(u"notesTitle"_s), hostile(u"plainSubject"_s)}, "idle");

    // History: the rows and the matching line as the snippet.
    tab->setShowMeetingHistory(true);
    QObject *history = tab->screenPage();
    ASSERT_TRUE(history);
    history->setProperty("searchQuery", u"snippet.png"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->property("searching").toBool(); }, 10000));
    // The matching line is long: shown around the query, as the characters it holds.
    expectShown(shown("history"),
                {hostile(u"notesTitle"_s),
                 u"...>z</a> <img src='"_s + QString::fromStdString(tracker.origin()) + u"/snippet.png'>..."_s},
                "history");

    // Detail: the title, every notes heading and item (bold built from the markdown pair, the
    // rest as typed), the user's notes, the transcript's speaker and line.
    tab->openMeeting(u"meeting_2026-03-02_15-00-00.md"_s);
    QMetaObject::invokeMethod(tab->screenPage(), "appear");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->screenPage()->property("loading").toBool(); }, 10000));
    QMetaObject::invokeMethod(tab->screenPage(), "toggleTranscript"); // open it under the notes
    expectShown(shown("detail"),
                {hostile(u"notesTitle"_s), hostile(u"summary"_s), hostile(u"action"_s), hostile(u"heading"_s),
                 u"Bold "_s + hostile(u"item"_s), hostile(u"userNotes"_s), hostile(u"speaker"_s), hostile(u"line"_s)},
                "detail");

    // Live: the segment text and the speaker's name.
    tab->returnToHistory();
    tab->setShowMeetingHistory(false);
    session.segmentList = {testSegment(0, 1, hostile(u"liveLine"_s), 1)};
    session.names = {{1, hostile(u"liveName"_s)}};
    engine.setActive(true);
    expectShown(shown("live"), {hostile(u"liveLine"_s)}, "live");

    // Review: the title from the model's notes, the notes, the transcript lines.
    EnhancedMeetingNotes notes;
    notes.title = hostile(u"reviewTitle"_s);
    notes.summary = hostile(u"reviewSummary"_s);
    notes.keyDecisions = {hostile(u"decision"_s)};
    session.notes = notes;
    session.notesText = hostile(u"reviewUserNotes"_s);
    engine.setActive(false);
    engine.setSegments(1);
    session.changed();
    expectShown(shown("review"),
                {hostile(u"reviewTitle"_s), hostile(u"reviewSummary"_s), hostile(u"decision"_s),
                 hostile(u"reviewUserNotes"_s)},
                "review");

    // Nothing reached the tracker. The engine's own network access refuses remote addresses
    // outright (a request made through it fails at once, without a connection).
    QNetworkAccessManager *access = UiEngine::shared().engine()->networkAccessManager();
    ASSERT_TRUE(access);
    std::unique_ptr<QNetworkReply> reply(
        access->get(QNetworkRequest(QUrl(QString::fromStdString(tracker.origin()) + u"/direct.png"_s))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::ProtocolUnknownError);
    EXPECT_TRUE(tracker.requests().empty()) << tracker.requests().front().path;
}

} // namespace
