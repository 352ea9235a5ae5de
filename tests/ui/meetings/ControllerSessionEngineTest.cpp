// The live view's and the review's engine over a real meeting controller (with the engine
// tests' fakes for its ports): what the views write reaches the controller and the meeting
// file, and the controller's changes reach the views.
#include "ControllerSessionEngine.h"
#include "MeetingFakes.h"
#include "MeetingLiveViewModel.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr float kAlice = 0.10f;

QString said(float first)
{
    return first > 0 ? u"Alice talks about the budget"_s : QString();
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Recorded {
    MeetingHarness h;
    MeetingAutoSend autoSend{{.currentMail = [] { return std::optional<MeetingAutoSend::Mail>(); },
                              .hasAccount = [] { return false; }}};
    std::unique_ptr<ControllerSessionEngine> session;

    Recorded()
    {
        h.transcriber->answer = said;
        h.controller->setSubject(u"Budget"_s);
        h.controller->start(h.mic);
        h.mic->feed(10.0, kAlice);
        h.clock->advance(10.0);
        h.clock->settle();
        h.controller->stop();
        h.clock->advance(3.0); // the wrap-up ends and asks for notes
        session = std::make_unique<ControllerSessionEngine>(*h.controller, autoSend);
    }
};

} // namespace

TEST(ControllerSessionEngine, ViewsWriteTheControllerAndItsFile)
{
    Recorded r;
    ControllerSessionEngine &session = *r.session;
    ASSERT_FALSE(session.segments().empty());
    EXPECT_EQ(session.currentFileName(), QFileInfo(r.h.controller->currentFilePath()).fileName());
    EXPECT_FALSE(session.currentFileName().isEmpty());

    // A name with a line break inside, through the live view, reaches the file on one line.
    QSignalSpy state(&session, &MeetingSessionEngine::stateChanged);
    MeetingLiveViewModel live({.engine = &session});
    live.beginSpeakerRename(0);
    live.setEditingSpeakerName(u"  Team\nlead  "_s);
    live.commitSpeakerRename(0);
    live.toggleBookmark(session.segments().front().index);
    EXPECT_GE(state.count(), 2);
    EXPECT_EQ(r.h.controller->speakerNames().value(0), u"Team lead"_s);
    EXPECT_TRUE(r.h.controller->bookmarks().contains(session.segments().front().index));
    session.resaveWithEnhancedNotes();
    const QString saved = fileText(r.h.controller->currentFilePath());
    EXPECT_TRUE(saved.contains(u"Team lead:** ⭐ Alice talks about the budget"_s)) << saved.toStdString();
    EXPECT_FALSE(saved.contains(u"Team\nlead"_s));
}

TEST(ControllerSessionEngine, NotesWrittenByTheControllerReachTheViews)
{
    Recorded r;
    ControllerSessionEngine &session = *r.session;
    ASSERT_EQ(r.h.notesRequests, 1);
    EXPECT_TRUE(session.isEnhancing());
    QSignalSpy state(&session, &MeetingSessionEngine::stateChanged);
    EnhancedMeetingNotes notes;
    notes.title = u"Budget review"_s;
    notes.summary = u"The budget was agreed."_s;
    r.h.notesDone(notes);
    EXPECT_GE(state.count(), 1);
    EXPECT_FALSE(session.isEnhancing());
    ASSERT_TRUE(session.enhancedNotes());
    EXPECT_EQ(session.enhancedNotes()->title, u"Budget review"_s);
    EXPECT_TRUE(session.notesMarkdown().startsWith(u"# Budget review"_s));

    // Notes stored by file name go into that file, whatever is on screen now.
    const QString path = r.h.controller->currentFilePath();
    session.reset();
    EXPECT_TRUE(session.segments().empty());
    notes.summary = u"Shorter."_s;
    session.saveSummaryToPastMeeting(QFileInfo(path).fileName(), notes);
    r.h.controller->waitForPastMeetingSaves();
    EXPECT_TRUE(fileText(path).contains(u"Shorter."_s));
}
