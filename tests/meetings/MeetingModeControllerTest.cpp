#include "MeetingFakes.h"
#include "MeetingModeController.h"

#include "Config.h"
#include "DataFolder.h"
#include "KeptChunkAudio.h"
#include "LogTail.h"
#include "MeetingFolderLock.h"
#include "MeetingRecovery.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QStringList texts(const std::vector<TranscriptSegment> &segments)
{
    QStringList result;
    for (const TranscriptSegment &segment : segments)
        result.append(segment.text);
    return result;
}

// Chunk voices: the first sample of a chunk names what the fake transcriber hears.
constexpr float kAlice = 0.10f;
constexpr float kBob = 0.30f;
constexpr float kCaller = 0.20f;

QString fileText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QString said(float first)
{
    if (std::abs(first - kAlice) < 1e-4)
        return u"Alice talks about the budget"_s;
    if (std::abs(first - kBob) < 1e-4)
        return u"Bob answers about the schedule"_s;
    if (std::abs(first - kCaller) < 1e-4)
        return u"The caller asks a question"_s;
    return {};
}

} // namespace

// --- Microphone chunks -----------------------------------------------------------------------------

TEST(MeetingController, ContinuousSpeechIsCutEveryTenSecondsAndTranscribedInTimeOrder)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    LogTail log;
    h.controller->start(h.mic);
    for (int i = 0; i < 3; ++i) {
        h.mic->feed(10.0, i == 1 ? kBob : kAlice);
        h.clock->advance(10.0);
    }
    EXPECT_EQ(log.count(u"[Murmo] Meeting chunk triggered (max interval, 10.0s)"_s), 3);
    ASSERT_EQ(h.writtenOrder.size(), 3u);
    EXPECT_EQ(h.written[h.writtenOrder[0]].size(), 160000u);

    // The second chunk's transcription finishes first.
    h.clock->tasks[1]();
    h.clock->tasks.erase(h.clock->tasks.begin() + 1);
    h.clock->settle(); // its segment, then the others
    std::vector<TranscriptSegment> segments = h.controller->segments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].index, 1);
    const auto ordered = h.controller->orderedSegments();
    EXPECT_EQ(ordered[0].index, 0);
    EXPECT_DOUBLE_EQ(ordered[0].timestamp, 0.0);
    EXPECT_DOUBLE_EQ(ordered[1].timestamp, 10.0);
    EXPECT_DOUBLE_EQ(ordered[2].timestamp, 20.0);
    // Meeting mode without a call: the microphone's speakers are told apart.
    EXPECT_EQ(ordered[0].speaker.id, ordered[2].speaker.id);
    EXPECT_NE(ordered[0].speaker.id, ordered[1].speaker.id);
    EXPECT_TRUE(h.chunkFilesLeft().isEmpty());
    EXPECT_EQ(h.controller->streamOf(0), MeetingStream::mic);
}

TEST(MeetingController, TranscriptionModeCutsEveryTwoSecondsWithOneSpeakerAndResamples)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->setMeetingMode(MeetingMode::transcription);
    h.mic->rate = 48000;
    LogTail log;
    h.controller->start(h.mic);
    h.mic->feed(4.0, kAlice);
    h.clock->advance(4.0);
    EXPECT_EQ(log.count(u"[Murmo] Meeting chunk triggered (max interval, 2.0s)"_s), 2);
    ASSERT_EQ(h.writtenOrder.size(), 1u); // the first drain took all 4 s
    EXPECT_EQ(h.written[h.writtenOrder[0]].size(), 64000u); // 4 s at 16000 Hz
    h.clock->settle();
    ASSERT_EQ(h.controller->segments().size(), 1u);
    EXPECT_EQ(h.controller->segments()[0].speaker.label, u"Speaker 1"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Transcription mode started"_s));
}

TEST(MeetingController, SilentChunksLeaveNoLineAndUnwrittenChunksKeepTheirIndex)
{
    MeetingHarness h;
    h.transcriber->answer = [](float first) -> QString {
        return first > 0.15f ? u"Thank you."_s : u"Um, so uh the plan is ready"_s;
    };
    LogTail log;
    h.controller->start(h.mic);
    for (float value : {kAlice, kCaller}) {
        h.mic->feed(10.0, value);
        h.clock->advance(10.0);
    }
    h.clock->settle();
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting chunk 1 was silent/hallucination, skipping"_s));
    EXPECT_EQ(texts(h.controller->segments()), QStringList{u"so the plan is ready"_s});
    EXPECT_TRUE(h.chunkFilesLeft().isEmpty());

    // A chunk that cannot be written keeps its index used.
    h.mic->feed(10.0, kAlice);
    h.failWrites = true;
    h.clock->advance(10.0);
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting chunk 2 WAV export failed"_s));
    EXPECT_EQ(h.controller->segmentIndex(), 3);
    EXPECT_TRUE(h.clock->tasks.empty());
}

// Nothing said is lost when the speech service fails: the chunk's audio is kept beside the
// meeting with a line at its time that names it, in the live transcript, the review and the
// file. "Transcribe again" puts the text in that place and removes the audio; a try that fails
// again keeps both.
TEST(MeetingController, AFailedChunkKeepsItsAudioAndItsPlaceUntilATryAgainTranscribesIt)
{
    MeetingHarness h;
    bool serviceDown = true;
    h.transcriber->answer = [&](float first) -> QString {
        if (serviceDown && first < 0.2f)
            throw std::runtime_error("Groq: HTTP 503");
        return said(first);
    };
    LogTail log;
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice); // fails
    h.clock->advance(10.0);
    h.mic->feed(10.0, kBob);
    h.clock->advance(10.0);
    h.clock->settle();
    EXPECT_TRUE(h.meetingFiles().isEmpty()) << "no meeting file before the stop";
    h.controller->stop();
    h.clock->advance(2.5);
    const QString name = QFileInfo(h.controller->currentFilePath()).completeBaseName() + u"-chunk0.wav"_s;
    const QString kept = h.dir.filePath(u"meetings/"_s + name);
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Meeting chunk 0 transcription failed: Groq: HTTP 503"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting chunk 0 transcription failed, audio kept in "_s + kept));
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_EQ(h.written[kept].size(), 160000u) << "the chunk's 10 s at 16000 Hz";
    EXPECT_EQ(h.written[kept].front(), kAlice);
    EXPECT_TRUE(h.chunkFilesLeft().isEmpty()) << "the temporary chunk files are gone";
    const QString line = u"[Audio not transcribed, kept in "_s + name + u"]"_s;
    EXPECT_EQ(texts(h.controller->orderedSegments()), (QStringList{line, u"Bob answers about the schedule"_s}));
    EXPECT_EQ(h.controller->orderedSegments()[0].timestamp, 0.0);
    EXPECT_TRUE(h.meetingFileText().contains(u"**[0:00] Speaker 1:** "_s + line)) << qPrintable(h.meetingFileText());
    EXPECT_EQ(h.notesRequests, 1) << "notes of what was transcribed";

    std::optional<KeptChunkAudio::Retry> result;
    auto tryAgain = [&](const QString &file) {
        result.reset();
        h.controller->transcribeKeptAudio(file, [&](KeptChunkAudio::Retry r) { result = r; });
    };
    tryAgain({}); // the review's; the service still down
    EXPECT_TRUE(h.controller->isTranscribingKeptAudio({}));
    tryAgain({});
    EXPECT_FALSE(result) << "a second press while one runs is ignored";
    h.clock->settle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stillKept, 1);
    EXPECT_EQ(result->transcribed, 0);
    EXPECT_FALSE(h.controller->isTranscribingKeptAudio({}));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(h.meetingFileText().contains(line));

    serviceDown = false;
    tryAgain({});
    h.clock->settle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->transcribed, 1);
    EXPECT_EQ(result->stillKept, 0);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(texts(h.controller->orderedSegments()),
              (QStringList{u"Alice talks about the budget"_s, u"Bob answers about the schedule"_s}));
    EXPECT_TRUE(h.meetingFileText().contains(u"**[0:00] Speaker 1:** Alice talks about the budget"_s))
        << qPrintable(h.meetingFileText());
    EXPECT_FALSE(h.meetingFileText().contains(u"Audio not transcribed"_s));
}

// The review knows when its meeting's file could not be written (shown as not saved), and
// again once a later write of it works.
TEST(MeetingController, TheReviewFollowsWhetherItsFileIsWritten)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    const QString folder = h.dir.filePath(u"meetings"_s);
    TestEnvironment::writeFile(folder, "a file where the folder should be");
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    int changes = 0;
    QObject::connect(h.controller.get(), &MeetingModeController::reviewSaveFailedChanged, [&] { ++changes; });
    h.controller->stop();
    EXPECT_TRUE(h.controller->reviewSaveFailed());
    ASSERT_TRUE(QFile::remove(folder));
    h.clock->advance(2.5); // the wrap-up writes it again
    EXPECT_FALSE(h.controller->reviewSaveFailed());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(h.meetingFileText().contains(u"Alice talks about the budget"_s));
}

// A saved meeting (its review closed) is tried again in its file: the line takes its text where
// it stands, the rest of the file as it was; a line that turns out silent goes. Deleting a
// meeting removes the audio it keeps, and no other meeting's.
TEST(MeetingController, ASavedMeetingsKeptAudioIsTranscribedIntoItsFileAndDeletedWithIt)
{
    MeetingHarness h;
    bool serviceDown = true;
    h.transcriber->answer = [&](float first) -> QString {
        if (serviceDown)
            throw std::runtime_error("no network");
        return first < 0.2f ? said(first) : u"Thank you."_s;
    };
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.mic->feed(10.0, kBob);
    h.clock->advance(10.0);
    h.controller->stop();
    h.clock->settle();
    h.clock->advance(2.5);
    const QString path = h.controller->currentFilePath();
    const QString fileName = QFileInfo(path).fileName();
    h.controller->reset();
    const QString stem = QFileInfo(path).completeBaseName();
    const QStringList kept{stem + u"-chunk0.wav"_s, stem + u"-chunk1.wav"_s};
    const QDir folder(h.dir.filePath(u"meetings"_s));
    EXPECT_EQ(folder.entryList({u"*.wav"_s}), kept);
    const QString before = fileText(path);
    ASSERT_EQ(before.count(u"Audio not transcribed"_s), 2) << qPrintable(before);

    serviceDown = false;
    std::optional<KeptChunkAudio::Retry> result;
    h.controller->transcribeKeptAudio(fileName, [&](KeptChunkAudio::Retry r) { result = r; });
    EXPECT_TRUE(h.controller->isTranscribingKeptAudio(fileName));
    h.clock->settle(); // the file's lines read, the transcriptions run
    h.clock->settle();
    h.controller->waitForPastMeetingSaves();
    QCoreApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->transcribed, 2);
    EXPECT_TRUE(folder.entryList({u"*.wav"_s}).isEmpty());
    const QString after = fileText(path);
    EXPECT_TRUE(after.contains(u"] Speaker 1:** Alice talks about the budget\n"_s)) << qPrintable(after);
    EXPECT_FALSE(after.contains(u"Audio not transcribed"_s));
    EXPECT_FALSE(after.contains(u"Thank you"_s)) << "the silent one's line is gone";
    EXPECT_TRUE(after.contains(u"segments: 1\n"_s)) << qPrintable(after);
    ASSERT_EQ(h.controller->pastMeetings().size(), 1u);

    // Deleting: the meeting's own kept audio goes, another meeting's stays.
    const QString other = folder.filePath(u"meeting_2020-01-01_10-00-00-chunk3.wav"_s);
    QFile(other).open(QIODevice::WriteOnly);
    const QString mine = folder.filePath(stem + u"-chunk7.wav"_s);
    QFile(mine).open(QIODevice::WriteOnly);
    EXPECT_TRUE(h.controller->deletePastMeeting(h.controller->pastMeetings()[0]));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(QFile::exists(other));
}

// --- Stop, wrap-up, reset --------------------------------------------------------------------------

TEST(MeetingController, StopFlushesBothStreamsAndWritesTheFileAtOnce)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.callAudio->running[CallApp::zoom] = {41};
    h.controller->setPendingCallApp(CallApp::zoom);
    h.controller->start(h.mic);
    h.clock->advance(0.1);
    h.clock->settle(); // the source starts
    ASSERT_EQ(h.controller->attachedApp(), CallApp::zoom);
    h.mic->feed(5.0, kAlice);
    h.clock->advance(5.0);
    h.callAudio->made[0]->feed(1.0, kCaller);
    h.mic->feed(1.0, kBob);
    h.clock->advance(1.0);
    // Nothing was cut yet: the stop makes the last chunks, call audio first.
    ASSERT_TRUE(h.writtenOrder.empty());
    LogTail log;
    h.controller->stop();
    ASSERT_EQ(h.writtenOrder.size(), 2u);
    EXPECT_EQ(h.written[h.writtenOrder[0]].size(), 16000u); // 1 s at 48000 Hz resampled
    EXPECT_EQ(h.written[h.writtenOrder[1]].front(), kAlice);
    EXPECT_EQ(h.callAudio->made[0]->stops, 1);
    EXPECT_EQ(h.mic->stops, 1);
    EXPECT_FALSE(h.controller->wantedApp());
    EXPECT_TRUE(h.controller->isWrappingUp());
    // The file is written at once, with the segments known by then (none), so nothing yet.
    EXPECT_TRUE(h.meetingFiles().isEmpty());
    ASSERT_EQ(h.statistics->meetings.size(), 1u);
    EXPECT_EQ(h.statistics->meetings[0].segments, 0);
    EXPECT_DOUBLE_EQ(h.statistics->meetings[0].duration, 6.1);
    EXPECT_EQ(h.statistics->syncs, 1);
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting mode stopped — 0 segments, 0:06"_s));

    // The last segments arrive 2 s after the stop: the wrap-up ends 2.5 s after them.
    h.clock->advance(2.0);
    h.clock->settle();
    ASSERT_EQ(h.controller->segments().size(), 2u);
    EXPECT_EQ(h.controller->segments()[1].speaker.label, u"You"_s); // a call was wanted
    h.clock->advance(2.4);
    EXPECT_EQ(h.notesRequests, 0);
    EXPECT_TRUE(h.controller->isWrappingUp());
    h.clock->advance(0.1);
    EXPECT_FALSE(h.controller->isWrappingUp());
    EXPECT_EQ(h.notesRequests, 1);
    const QString file = h.meetingFileText();
    EXPECT_TRUE(file.contains(u"Alice talks about the budget"_s));
    EXPECT_TRUE(file.contains(u"The caller asks a question"_s));
    h.clock->advance(5.0);
    EXPECT_EQ(h.notesRequests, 1);
}

// The controller is made at launch: its first list of the saved meetings (an index of thousands,
// every file read when the index is gone) is read on a task, and the lists hear when it is in.
TEST(MeetingController, TheFirstListOfSavedMeetingsIsReadOffTheMainThread)
{
    QTemporaryDir dir;
    const QString meetings = dir.filePath(QStringLiteral("meetings"));
    QDir().mkpath(meetings);
    for (const char *name : {"meeting_2026-03-01_10-30-00.md", "meeting_2026-03-02_15-00-00.md"})
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVELLA_TEST_DATA") + QStringLiteral("/one-segment.md"),
                                meetings + u'/' + QLatin1String(name)));
    MeetingModeController controller(inPersonPorts(dir, std::make_shared<FakeClock>(), std::make_shared<FakeTranscriber>(),
                                                   std::make_shared<FakeCallAudio>()));
    EXPECT_TRUE(controller.pastMeetings().empty()) << "nothing listed in the making";
    int heard = 0;
    QObject::connect(&controller, &MeetingModeController::pastMeetingsChanged, &controller, [&] { ++heard; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return heard == 1; }));
    EXPECT_EQ(controller.pastMeetings().size(), 2u);

    // A list read meanwhile (a meeting stopped, a file deleted) is newer than the first.
    MeetingModeController again(inPersonPorts(dir, std::make_shared<FakeClock>(), std::make_shared<FakeTranscriber>(),
                                              std::make_shared<FakeCallAudio>()));
    QFile::remove(meetings + QStringLiteral("/meeting_2026-03-02_15-00-00.md"));
    again.loadPastMeetings();
    Tasks::waitForAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.pastMeetings().size(), 1u);
}

// A program that ends (killed) while a chunk is being transcribed leaves the chunk's file in
// the chunks' folder, named after its meeting; the next start keeps it with the meeting, names
// it in the transcript ("Transcribe again" finds it) and tells the user which meeting it is.
TEST(MeetingController, AChunkBeingTranscribedWhenTheProgramEndsIsKeptWithItsMeeting)
{
    QTemporaryDir dir;
    auto clock = std::make_shared<FakeClock>();
    QString chunk;
    {
        MeetingModeController controller(inPersonPorts(dir, clock, std::make_shared<FakeTranscriber>(),
                                                       std::make_shared<FakeCallAudio>()));
        auto mic = std::make_shared<FakeMicrophone>();
        controller.start(mic);
        mic->feed(12.0, kAlice);
        clock->advance(11.0); // a chunk is cut; its transcription never comes back
        const QStringList chunks = QDir(dir.path()).entryList({u"*.wav"_s}, QDir::Files);
        ASSERT_EQ(chunks.size(), 1);
        EXPECT_EQ(chunks.front(), MeetingFile::fileName(kMeetingEpoch).chopped(3) + u"-chunk0.wav"_s);
        chunk = dir.filePath(chunks.front());
        clock->tasks.clear(); // the program is killed: nothing more runs
        clock->mains.clear();
    }

    auto ports = inPersonPorts(dir, clock, std::make_shared<FakeTranscriber>(), std::make_shared<FakeCallAudio>());
    QStringList told;
    ports.notifier.tell = [&](const QString &summary, const QString &body) { told << summary + u": "_s + body; };
    int taken = 0;
    ports.leftChunks = [&] {
        ++taken;
        return QStringList{chunk};
    };
    MeetingModeController next(std::move(ports));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !next.pastMeetings().empty(); }));
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(QFileInfo::exists(chunk));
    const PastMeeting listed = next.pastMeetings().front();
    const std::optional<PastMeeting> meeting = next.pastMeeting(listed.id);
    ASSERT_TRUE(meeting && meeting->segments.size() == 1);
    const QString kept = MeetingFile::fileName(kMeetingEpoch).chopped(3) + u"-chunk0.wav"_s;
    EXPECT_EQ(meeting->segments[0].text, KeptChunkAudio::lineText(kept));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(u"meetings/"_s + kept)));
    EXPECT_EQ(told, QStringList{u"Meeting audio kept from before Orvella ended: Orvella ended before it could transcribe "
                                u"part of \u201cMeeting\u201d of "_s
                                + listed.displayDate
                                + u". The audio is kept with the meeting: open it in Meetings and choose Transcribe "
                                  u"again."_s});
}

TEST(MeetingController, StopWritesTheSegmentsKnownSoFarAndAnEmptyMeetingStillCounts)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    LogTail log;
    h.controller->stop(); // right after a cut: nothing left to drain
    EXPECT_TRUE(log.contains(u"[Murmo] Final chunk was empty, skipping"_s));
    EXPECT_EQ(h.meetingFiles().size(), 1u);
    EXPECT_TRUE(h.meetingFileText().contains(u"Alice talks about the budget"_s));
    ASSERT_EQ(h.controller->pastMeetings().size(), 1u);
    EXPECT_EQ(h.statistics->meetings.back().segments, 1);
    EnhancedMeetingNotes notes;
    notes.summary = u"Alice presented the budget."_s;
    // Written off the main thread; the list is read again and `saved` runs on the main thread.
    int saved = 0;
    h.controller->saveSummaryToPastMeeting(h.controller->pastMeetings()[0], notes, [&](bool) { ++saved; });
    EXPECT_EQ(saved, 0);
    h.controller->waitForPastMeetingSaves();
    QCoreApplication::processEvents();
    EXPECT_EQ(saved, 1);
    ASSERT_EQ(h.controller->pastMeetings().size(), 1u);
    EXPECT_TRUE(h.controller->pastMeetings()[0].enhancedNotes.has_value());
    const std::optional<PastMeeting> whole = h.controller->pastMeeting(h.controller->pastMeetings()[0].id);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->content.contains(u"Alice presented the budget."_s));
    h.controller->deletePastMeeting(h.controller->pastMeetings()[0]);
    EXPECT_TRUE(h.controller->pastMeetings().empty());
    EXPECT_TRUE(h.meetingFiles().isEmpty());

    MeetingHarness empty;
    empty.controller->start(empty.mic);
    empty.controller->stop();
    ASSERT_EQ(empty.statistics->meetings.size(), 1u);
    EXPECT_EQ(empty.statistics->meetings[0].segments, 0);
    empty.clock->advance(2.5);
    EXPECT_FALSE(empty.controller->isWrappingUp());
    EXPECT_EQ(empty.notesRequests, 0);
    EXPECT_TRUE(empty.meetingFiles().isEmpty());
}

// A stopped meeting whose History entry cannot be written (the data folder read-only) is told,
// once for the run: the next one dropped the same way is not told again.
TEST(MeetingController, AMeetingDroppedFromTheHistoryIsToldOncePerRun)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.statistics->unwritable = true;
    for (int meeting = 0; meeting < 2; ++meeting) {
        h.controller->start(h.mic);
        h.mic->feed(3.0, kAlice);
        h.clock->advance(3.0);
        h.controller->stop();
        h.clock->settle();
        h.clock->advance(2.5);
    }
    EXPECT_TRUE(h.statistics->meetings.empty());
    ASSERT_EQ(h.told.size(), 1) << qPrintable(h.told.join(u'\n'));
    EXPECT_TRUE(h.told.front().startsWith(u"Meetings are not being saved to your History: "_s))
        << qPrintable(h.told.front());
    EXPECT_EQ(h.statistics->syncs, 2);
}

// --- A chunk lands in its own meeting ------------------------------------------------------------

TEST(MeetingController, DoneDuringTheWrapUpStillSavesTheLateSegmentsIntoTheMeetingsFile)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->setSubject(u"Budget"_s);
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.mic->feed(1.0, kBob);
    h.controller->stop(); // Bob's chunk is in flight
    ASSERT_TRUE(h.meetingFileText().contains(u"Alice talks about the budget"_s));
    h.clock->advance(1.0);
    h.controller->reset();
    EXPECT_EQ(h.autoSendCancels, 1);
    EXPECT_FALSE(h.controller->isWrappingUp());
    EXPECT_TRUE(h.controller->subject().isEmpty());
    LogTail log;
    h.clock->settle(); // Bob's segment comes back after the review was closed
    EXPECT_TRUE(h.controller->segments().empty()) << "no review opens for it";
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting segment 1 added to its finished meeting"_s));
    ASSERT_EQ(h.meetingFiles().size(), 1u);
    const QString saved = h.meetingFileText();
    EXPECT_TRUE(saved.contains(u"# Budget"_s));
    EXPECT_TRUE(saved.contains(u"Alice talks about the budget"_s));
    EXPECT_TRUE(saved.contains(u"Bob answers about the schedule"_s));
    h.clock->advance(5.0);
    EXPECT_FALSE(h.controller->isWrappingUp());
    EXPECT_EQ(h.notesRequests, 0) << "Done asks for no notes";
}

TEST(MeetingController, TheNextMeetingStartingAtOnceLeavesTheLastChunkAndTheNotesToTheFinishedOne)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->setSubject(u"Budget"_s);
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.mic->feed(1.0, kBob);
    h.controller->stop(); // Bob's chunk is in flight
    const QString budgetFile = h.controller->currentFilePath();
    h.clock->advance(1.0);

    // The calendar starts the next meeting a second later.
    h.controller->setSubject(u"Planning"_s);
    h.controller->start(h.mic);
    h.clock->settle();
    EXPECT_TRUE(h.controller->segments().empty()) << "Bob's line never joins the next meeting";
    QString saved = fileText(budgetFile);
    EXPECT_TRUE(saved.contains(u"# Budget"_s)) << "the finished meeting keeps its own subject";
    EXPECT_TRUE(saved.contains(u"Bob answers about the schedule"_s));

    // Its notes, asked for once its last chunk was in, go into its file; no e-mail countdown
    // starts for a meeting that is no longer shown.
    ASSERT_EQ(h.notesRequests, 1);
    EnhancedMeetingNotes notes;
    notes.summary = u"Budget and schedule agreed."_s;
    h.notesDone(notes);
    EXPECT_TRUE(fileText(budgetFile).contains(u"Budget and schedule agreed."_s));
    EXPECT_FALSE(h.controller->enhancedNotes());
    EXPECT_EQ(h.autoSendStarts, 0);

    // The running meeting goes on undisturbed.
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    EXPECT_EQ(texts(h.controller->segments()), QStringList{u"Alice talks about the budget"_s});
    h.controller->stop();
    EXPECT_EQ(h.meetingFiles().size(), 2u);
}

TEST(MeetingController, NotesSavedByFileNameGoIntoThatMeetingOnly)
{
    // A request asked during one review (a refinement) that returns once the next meeting is on
    // screen names its meeting by the file name it captured.
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->setSubject(u"Budget"_s);
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.controller->stop();
    h.clock->advance(3.0);
    const QString budgetFile = h.controller->currentFilePath();
    h.controller->reset();
    h.clock->advance(1.0);
    h.controller->setSubject(u"Planning"_s);
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.controller->stop();
    const QString planningFile = h.controller->currentFilePath();
    ASSERT_NE(budgetFile, planningFile);

    EnhancedMeetingNotes notes;
    notes.summary = u"Shorter budget notes."_s;
    h.controller->saveSummaryToPastMeeting(QFileInfo(budgetFile).fileName(), notes);
    h.controller->waitForPastMeetingSaves();
    EXPECT_TRUE(fileText(budgetFile).contains(u"Shorter budget notes."_s));
    EXPECT_FALSE(fileText(planningFile).contains(u"Shorter budget notes."_s));
    EXPECT_FALSE(h.controller->enhancedNotes());
}

// A refinement is the controller's: the review shows it running (isEnhancing) for as long as
// it runs, and its result lands in the review and its file, or in the file of a review closed
// meanwhile, never in another meeting.
TEST(MeetingController, RefinedNotesLandInTheirOwnMeeting)
{
    struct Case {
        const char *name;
        std::function<void(MeetingHarness &)> meanwhile;
        bool intoReview;
    };
    const Case cases[] = {
        {"still under review", [](MeetingHarness &) {}, true},
        {"after Done", [](MeetingHarness &h) { h.controller->reset(); }, false},
        {"after Done and a new start",
         [](MeetingHarness &h) {
             h.controller->reset();
             h.controller->setSubject(u"Planning"_s);
             h.controller->start(h.mic);
         },
         false},
        {"another meeting recorded and under review",
         [](MeetingHarness &h) {
             h.controller->start(h.mic);
             h.mic->feed(10.0, kBob);
             h.clock->advance(10.0);
             h.clock->settle();
             h.controller->stop();
         },
         false},
    };
    for (const Case &c : cases) {
        MeetingHarness h;
        h.transcriber->answer = said;
        h.controller->setSubject(u"Budget"_s);
        h.controller->start(h.mic);
        h.mic->feed(10.0, kAlice);
        h.clock->advance(10.0);
        h.clock->settle();
        h.controller->stop();
        h.clock->advance(3.0);
        EnhancedMeetingNotes notes;
        notes.title = u"Budget"_s;
        notes.summary = u"A long summary of the budget."_s;
        h.notesDone(notes);
        const QString budgetFile = h.controller->currentFilePath();

        h.controller->refineNotes(u"  shorter "_s, notes);
        EXPECT_EQ(h.refineInstructions, QStringList{u"  shorter "_s}) << c.name;
        EXPECT_TRUE(h.controller->isEnhancing()) << c.name;
        c.meanwhile(h);
        EnhancedMeetingNotes refined = notes;
        refined.summary = u"Short."_s;
        h.refineDone(refined);
        EXPECT_FALSE(h.controller->isEnhancing()) << c.name;
        EXPECT_TRUE(fileText(budgetFile).contains(u"Short."_s)) << c.name;
        EXPECT_FALSE(fileText(budgetFile).contains(u"A long summary"_s)) << c.name;
        EXPECT_TRUE(fileText(budgetFile).contains(u"Alice talks about the budget"_s)) << c.name;
        const bool shown = h.controller->enhancedNotes() && h.controller->enhancedNotes()->summary == u"Short."_s;
        EXPECT_EQ(shown, c.intoReview) << c.name;
        if (!c.intoReview && !h.controller->currentFilePath().isEmpty() && h.controller->currentFilePath() != budgetFile) {
            EXPECT_FALSE(fileText(h.controller->currentFilePath()).contains(u"Short."_s)) << c.name;
        }
    }

    // A failed refinement leaves the notes and the file as they were.
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.controller->stop();
    h.clock->advance(3.0);
    EnhancedMeetingNotes notes;
    notes.summary = u"A long summary of the budget."_s;
    h.notesDone(notes);
    h.controller->refineNotes(u"shorter"_s, notes);
    h.refineDone(std::nullopt);
    EXPECT_FALSE(h.controller->isEnhancing());
    ASSERT_TRUE(h.controller->enhancedNotes());
    EXPECT_EQ(h.controller->enhancedNotes()->summary, u"A long summary of the budget."_s);
    EXPECT_TRUE(h.meetingFileText().contains(u"A long summary of the budget."_s));
}

TEST(MeetingController, TheNotesWaitForTheMeetingsLastChunk)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.mic->feed(1.0, kBob);
    h.controller->stop();
    h.clock->advance(3.0); // the wrap-up ends while Bob's chunk is still being transcribed
    EXPECT_FALSE(h.controller->isWrappingUp());
    EXPECT_EQ(h.notesRequests, 0);
    h.clock->settle();
    h.clock->advance(2.5);
    EXPECT_EQ(h.notesRequests, 1);
    EXPECT_TRUE(h.meetingFileText().contains(u"Bob answers about the schedule"_s));
    h.notesDone(std::nullopt); // the notes failed: the next start does not ask again
    h.controller->start(h.mic);
    EXPECT_EQ(h.notesRequests, 1);
    h.controller->stop();

    // A last chunk that fails ends the wait as well.
    MeetingHarness failing;
    failing.transcriber->answer = [](float first) -> QString {
        if (std::abs(first - kBob) < 1e-4)
            throw std::runtime_error("offline");
        return said(first);
    };
    failing.controller->start(failing.mic);
    failing.mic->feed(10.0, kAlice);
    failing.clock->advance(10.0);
    failing.clock->settle();
    failing.mic->feed(1.0, kBob);
    failing.controller->stop();
    failing.clock->advance(3.0);
    EXPECT_EQ(failing.notesRequests, 0);
    failing.clock->settle();
    failing.clock->advance(2.5);
    EXPECT_EQ(failing.notesRequests, 1);
}

TEST(MeetingController, AtTheEndUntranscribedAudioIsKeptBesideTheMeeting)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(10.0, kAlice);
    h.clock->advance(10.0);
    h.clock->settle();
    h.mic->feed(1.5, kBob);
    h.controller->stop();
    h.clock->holdTasks = true; // Bob's transcription does not come back in time
    LogTail log;
    h.controller->settleBeforeExit();
    EXPECT_EQ(h.clock->waits, std::vector<int>{MeetingModeController::exitWaitMs});

    const QString stem = QFileInfo(h.controller->currentFilePath()).completeBaseName();
    const QString kept = h.dir.filePath(u"meetings/"_s + stem + u"-chunk1.wav"_s);
    ASSERT_TRUE(QFile::exists(kept));
    ASSERT_EQ(h.written.count(kept), 1u);
    EXPECT_EQ(h.written[kept].size(), 24000u) << "the chunk's 1.5 s at 16000 Hz";
    EXPECT_EQ(h.written[kept].front(), kBob);
    EXPECT_TRUE(h.meetingFileText().contains(u"[Audio not transcribed, kept in "_s + stem + u"-chunk1.wav]"_s));
    EXPECT_TRUE(h.meetingFileText().contains(u"Alice talks about the budget"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting chunk 1 not transcribed in time, audio kept in "_s + kept));

    // After a sleep, or while the program's end waits for its tasks, the transcription comes
    // back after all: it takes the line's place in the file at once (no wrap-up timer runs at
    // the end), and only then does the audio go.
    h.clock->holdTasks = false;
    h.clock->settle();
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(h.meetingFileText().contains(u"Audio not transcribed"_s));
    EXPECT_TRUE(h.meetingFileText().contains(u"Bob answers about the schedule"_s));
    EXPECT_EQ(texts(h.controller->orderedSegments()),
              (QStringList{u"Alice talks about the budget"_s, u"Bob answers about the schedule"_s}));
}

TEST(MeetingController, AtTheEndChunksThatComeBackInTimeAreSaved)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(1.0, kBob);
    h.controller->stop(); // nothing transcribed yet: no file so far
    EXPECT_TRUE(h.meetingFiles().isEmpty());
    h.controller->settleBeforeExit();
    EXPECT_TRUE(h.meetingFileText().contains(u"Bob answers about the schedule"_s));
    EXPECT_EQ(h.controller->chunksInFlight(), 0u);
    EXPECT_TRUE(QDir(h.dir.filePath(u"meetings"_s)).entryList({u"*.wav"_s}).isEmpty());

    // A finished meeting set aside by the next start is saved the same way.
    MeetingHarness next;
    next.transcriber->answer = said;
    next.controller->setSubject(u"Budget"_s);
    next.controller->start(next.mic);
    next.mic->feed(1.0, kBob);
    next.controller->stop();
    next.controller->setSubject(u"Planning"_s);
    next.controller->start(next.mic);
    next.clock->holdTasks = true;
    next.controller->settleBeforeExit();
    ASSERT_EQ(next.meetingFiles().size(), 1u);
    EXPECT_TRUE(next.meetingFileText().contains(u"# Budget"_s));
    EXPECT_TRUE(next.meetingFileText().contains(u"[Audio not transcribed, kept in "_s));
}

// Kept audio that no file names yet looks like audio an ended program left. A recovery that
// runs meanwhile (this program's own at launch, on a task, or another session's) must leave it:
// before, it made the audio a meeting of its own, written over the meeting's file.
TEST(MeetingController, KeptAudioIsNotTakenForLeftoversBeforeItsMeetingNamesIt)
{
    const auto serviceDown = [](float) -> QString { throw std::runtime_error("HTTP 503"); };
    struct Route {
        const char *name;
        std::function<void(MeetingHarness &)> run;
    };
    const std::vector<Route> routes{
        {"at the end, the review's chunk",
         [&](MeetingHarness &h) {
             h.transcriber->answer = said;
             h.controller->start(h.mic);
             h.mic->feed(1.0, kBob);
             h.controller->stop();
             h.clock->holdTasks = true;
             h.controller->settleBeforeExit();
         }},
        {"at the end, a finished meeting's chunk",
         [&](MeetingHarness &h) {
             h.transcriber->answer = said;
             h.controller->start(h.mic);
             h.mic->feed(1.0, kBob);
             h.controller->stop();
             h.controller->start(h.mic);
             h.clock->holdTasks = true;
             h.controller->settleBeforeExit();
         }},
        {"a chunk failed while recording",
         [&](MeetingHarness &h) {
             h.transcriber->answer = serviceDown;
             h.controller->start(h.mic);
             h.mic->feed(10.0, kBob);
             h.clock->advance(10.0);
             h.clock->settle();
             h.controller->stop();
             h.clock->settle();
             h.controller->settleBeforeExit();
         }},
        {"the last chunk failed after the stop",
         [&](MeetingHarness &h) {
             h.transcriber->answer = serviceDown;
             h.controller->start(h.mic);
             h.mic->feed(1.0, kBob);
             h.controller->stop();
             h.clock->settle();
             h.controller->settleBeforeExit();
         }},
        {"a finished meeting's chunk failed",
         [&](MeetingHarness &h) {
             h.transcriber->answer = serviceDown;
             h.controller->start(h.mic);
             h.mic->feed(1.0, kBob);
             h.controller->stop();
             h.controller->start(h.mic);
             h.clock->settle();
             h.controller->settleBeforeExit();
         }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        MeetingHarness h;
        const QString folder = h.dir.filePath(u"meetings"_s);
        int recoveries = 0;
        h.afterWrite = [&](const QString &path) {
            if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
                return; // a chunk on its way to the transcriber
            ++recoveries;
            EXPECT_EQ(MeetingRecovery::recover(folder).recovered, QStringList());
        };
        route.run(h);
        EXPECT_EQ(recoveries, 1);
        ASSERT_EQ(h.meetingFiles().size(), 1u);
        EXPECT_TRUE(h.meetingFileText().contains(u"[Audio not transcribed, kept in "_s)) << qPrintable(h.meetingFileText());
        EXPECT_TRUE(MeetingFolderLock(folder, MeetingFolderLock::Kind::ExclusiveIfFree).held())
            << "the folder is free once the audio is named";
    }
}

TEST(MeetingController, NotesOfTheFinishedMeetingAreSavedAndStartTheEmailCountdown)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->start(h.mic);
    h.mic->feed(1.0, kAlice);
    h.controller->stop();
    h.clock->settle();
    h.clock->advance(2.5);
    ASSERT_EQ(h.notesRequests, 1);
    EXPECT_TRUE(h.controller->isEnhancing());
    EnhancedMeetingNotes notes;
    notes.summary = u"The budget was agreed."_s;
    h.notesDone(notes);
    EXPECT_FALSE(h.controller->isEnhancing());
    ASSERT_TRUE(h.controller->enhancedNotes());
    EXPECT_TRUE(h.meetingFileText().contains(u"The budget was agreed."_s));
    EXPECT_EQ(h.autoSendStarts, 1);

    // Notes that come back after the review was closed are dropped.
    h.controller->start(h.mic);
    EXPECT_EQ(h.autoSendClears, 2);
    h.mic->feed(1.0, kBob);
    h.controller->stop();
    h.clock->settle();
    h.clock->advance(2.5);
    ASSERT_EQ(h.notesRequests, 2);
    h.controller->reset();
    h.notesDone(notes);
    EXPECT_FALSE(h.controller->enhancedNotes());
    EXPECT_FALSE(h.controller->isEnhancing());
    EXPECT_EQ(h.autoSendStarts, 1);
}

TEST(MeetingController, TranscriptionModeWrapUpResavesWithoutNotes)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.controller->setMeetingMode(MeetingMode::transcription);
    h.controller->start(h.mic);
    h.mic->feed(1.0, kAlice);
    h.controller->stop();
    h.clock->settle();
    h.clock->advance(2.5);
    EXPECT_EQ(h.notesRequests, 0);
    EXPECT_TRUE(h.meetingFileText().contains(u"Alice talks about the budget"_s));
}

TEST(MeetingController, StartWhileActiveChangesNothingAndAStartResetsTheMeetingFields)
{
    MeetingHarness h;
    h.controller->setUserNotes(u"old notes"_s);
    h.controller->setBookmarks({3});
    h.controller->setSubject(u"Planning"_s);
    h.controller->start(h.mic);
    EXPECT_TRUE(h.controller->userNotes().isEmpty());
    EXPECT_TRUE(h.controller->bookmarks().isEmpty());
    EXPECT_EQ(h.controller->subject(), u"Planning"_s);
    EXPECT_EQ(h.controller->additionalRecipients(), QStringList{u"team@example.com"_s});
    EXPECT_EQ(h.refreshes, 1);
    h.clock->advance(1.0);
    auto other = std::make_shared<FakeMicrophone>();
    h.controller->setPendingCallApp(CallApp::teams);
    h.controller->start(other, CallApp::zoom);
    EXPECT_EQ(other->starts, 0);
    EXPECT_EQ(h.mic->starts, 1);
    EXPECT_FALSE(h.controller->wantedApp());
    EXPECT_EQ(h.controller->recordingStart(), kMeetingEpoch);
    EXPECT_DOUBLE_EQ(h.controller->elapsedTime(), 1.0);
    EXPECT_EQ(h.controller->elapsedString(), u"0:01"_s);
}

// --- Which call is recorded ------------------------------------------------------------------------

TEST(MeetingController, TheWantedCallApplication)
{
    struct Case {
        const char *name;
        QString stored;
        std::optional<CallApp> pending;
        std::optional<CallApp> live;
        std::optional<CallApp> wanted;
    };
    const std::vector<Case> cases = {
        {"pending beats in-person", u"inPerson"_s, CallApp::slack, std::nullopt, CallApp::slack},
        {"in-person records the mic only", u"inPerson"_s, std::nullopt, CallApp::zoom, std::nullopt},
        {"auto takes the live call", u"auto"_s, std::nullopt, CallApp::meet, CallApp::meet},
        {"auto without a call", u"auto"_s, std::nullopt, std::nullopt, std::nullopt},
        {"a fixed application", u"teams"_s, std::nullopt, CallApp::zoom, CallApp::teams},
        {"an unknown setting reads as auto", u"Zoom"_s, std::nullopt, CallApp::webex, CallApp::webex},
    };
    for (const Case &c : cases) {
        MeetingHarness h(c.stored);
        h.liveCall = c.live;
        h.controller->setPendingCallApp(c.pending);
        LogTail log;
        h.controller->start(h.mic);
        EXPECT_EQ(h.controller->wantedApp(), c.wanted) << c.name;
        EXPECT_FALSE(h.controller->pendingCallApp()) << c.name;
        if (c.wanted) {
            EXPECT_TRUE(log.contains(u"[Murmo] Meeting mode started (recording "_s + CallApps::displayName(*c.wanted)
                                     + u")"_s))
                << c.name;
        }
    }
}

TEST(MeetingController, ADetectedCallIsTakenUpOnlyWhenNothingIsWantedAndRecordingIsAutomatic)
{
    MeetingHarness h(u"auto"_s);
    h.controller->handleCallAppDetected(CallApp::zoom); // no meeting: nothing
    EXPECT_FALSE(h.controller->wantedApp());
    h.controller->start(h.mic);
    h.controller->handleCallAppDetected(CallApp::zoom);
    EXPECT_EQ(h.controller->wantedApp(), CallApp::zoom);
    h.controller->handleCallAppDetected(CallApp::teams);
    EXPECT_EQ(h.controller->wantedApp(), CallApp::zoom);

    MeetingHarness fixed(u"slack"_s);
    fixed.controller->start(fixed.mic);
    fixed.controller->handleCallAppDetected(CallApp::zoom);
    EXPECT_EQ(fixed.controller->wantedApp(), CallApp::slack);

    MeetingHarness persisted;
    persisted.controller->setRecordFrom(MeetingSource::app(CallApp::webex));
    EXPECT_EQ(persisted.storedSource, u"webex"_s);
}

// --- Call audio ------------------------------------------------------------------------------------

TEST(MeetingController, CallAudioIsAttachedCutAndTimestampedFromItsDrain)
{
    MeetingHarness h;
    h.transcriber->answer = said;
    h.callAudio->running[CallApp::zoom] = {7};
    h.controller->start(h.mic, CallApp::zoom);
    h.clock->advance(3.0);
    EXPECT_FALSE(h.controller->attachedApp()); // the start is in flight until the tasks run
    h.clock->settle();
    ASSERT_EQ(h.callAudio->made.size(), 1u);
    EXPECT_EQ(h.controller->attachedApp(), CallApp::zoom);
    FakeSource &source = *h.callAudio->made[0];
    source.feed(3.0, kCaller);
    h.clock->advance(10.0); // loud: cut at the maximum interval
    ASSERT_EQ(h.writtenOrder.size(), 1u);
    EXPECT_EQ(h.written[h.writtenOrder[0]].size(), 48000u);
    h.clock->settle();
    ASSERT_EQ(h.controller->segments().size(), 1u);
    const TranscriptSegment &segment = h.controller->segments()[0];
    EXPECT_DOUBLE_EQ(segment.timestamp, 13.0 - 3.0);
    EXPECT_GE(segment.speaker.id, SpeakerIdentifier::kCallAudioIdOffset);
    EXPECT_EQ(h.controller->streamOf(segment.index), MeetingStream::app);
    EXPECT_FLOAT_EQ(h.controller->appAudioLevel(), kCaller);

    // Quiet call audio is dropped without using an index; a timestamp never goes below 0.
    source.feed(1.0, 0.002f);
    h.controller->processAppChunk();
    EXPECT_EQ(h.controller->segmentIndex(), 1);
    source.feed(20.0, kCaller);
    h.controller->processAppChunk();
    h.clock->settle();
    ASSERT_EQ(h.controller->segments().size(), 2u);
    EXPECT_DOUBLE_EQ(h.controller->segments()[1].timestamp, 0.0);
}

TEST(MeetingController, AChangedStreamSetReattachesWithTheOldBufferFirst)
{
    MeetingHarness h;
    h.transcriber->answer = [](float first) {
        return first > 0.25f ? u"second stream words here"_s : u"first stream words here"_s;
    };
    h.callAudio->running[CallApp::zoom] = {7};
    h.controller->start(h.mic, CallApp::zoom);
    h.clock->advance(0.1);
    h.clock->settle();
    ASSERT_EQ(h.callAudio->made.size(), 1u);
    FakeSource &old = *h.callAudio->made[0];
    old.feed(1.0, kCaller);

    // A second stream appears; the old set is lost for a moment first (kept).
    h.callAudio->running[CallApp::zoom] = {};
    h.clock->advance(2.0);
    EXPECT_EQ(h.callAudio->made.size(), 1u);
    h.callAudio->running[CallApp::zoom] = {7, 9};
    h.clock->advance(2.0);
    ASSERT_EQ(h.callAudio->made.size(), 2u);
    EXPECT_EQ(*h.callAudio->made[1]->processes, (QSet<quint32>{7, 9}));
    EXPECT_EQ(old.stops, 0); // keeps running while the new one starts
    h.clock->runTasksOnly();
    h.clock->settle();
    EXPECT_EQ(old.stops, 1);
    ASSERT_EQ(h.writtenOrder.size(), 1u); // the old buffer became a chunk before the switch
    EXPECT_EQ(h.written[h.writtenOrder[0]].front(), kCaller);
    EXPECT_EQ(h.controller->attachedApp(), CallApp::zoom);

    // Whole-output capture is attached once and never re-attached.
    MeetingHarness whole;
    whole.callAudio->perApplication = false;
    whole.controller->start(whole.mic, CallApp::meet);
    whole.clock->advance(0.1);
    whole.clock->settle();
    whole.callAudio->running[CallApp::meet] = {1, 2, 3};
    whole.clock->advance(6.0);
    whole.clock->settle();
    EXPECT_EQ(whole.callAudio->made.size(), 1u);
    EXPECT_EQ(whole.controller->attachedApp(), CallApp::meet);
}

TEST(MeetingController, AttachFailuresRetryAndAStopDuringAStartStopsTheNewSource)
{
    MeetingHarness h;
    h.controller->start(h.mic, CallApp::zoom);
    h.clock->advance(1.0);
    EXPECT_TRUE(h.callAudio->made.empty()); // no audio process yet: nothing started
    h.callAudio->running[CallApp::zoom] = {5};
    h.callAudio->nextStartError = u"the stream was refused"_s;
    LogTail log;
    h.clock->advance(1.1);
    h.clock->settle();
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Could not record Zoom audio: the stream was refused"_s));
    EXPECT_FALSE(h.controller->attachedApp());
    h.callAudio->nextStartError.reset();
    h.clock->advance(2.0);
    ASSERT_EQ(h.callAudio->made.size(), 2u);

    // The stop comes while this start is in flight.
    h.controller->stop();
    EXPECT_FALSE(h.controller->wantedApp());
    h.clock->settle();
    EXPECT_EQ(h.callAudio->made[1]->starts, 1);
    EXPECT_EQ(h.callAudio->made[1]->stops, 1);
    EXPECT_FALSE(h.controller->attachedApp());
}

// --- Echo --------------------------------------------------------------------------------------------

TEST(MeetingController, EchoOfTheCallIsDroppedFromTheMicrophone)
{
    MeetingHarness h;
    h.controller->start(h.mic);
    auto segment = [](qint64 index, double timestamp, const QString &text) {
        TranscriptSegment s;
        s.index = index;
        s.timestamp = timestamp;
        s.text = text;
        s.speaker = MeetingChunking::youSpeaker();
        return s;
    };
    LogTail log;
    h.controller->addSegment(segment(0, 10.0, u"yes we should ship it on Friday then"_s), true, 5.0);
    h.controller->addSegment(segment(1, 15.0, u"we should ship it on Friday"_s), false, 5.0);
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting segment 1 is the call heard through the speakers, dropped"_s));
    h.controller->addSegment(segment(2, 31.0, u"we should ship it on Friday"_s), false, 5.0); // 21 s away
    h.controller->addSegment(segment(3, 30.0, u"ok"_s), false, 1.0); // two words at most: never an echo
    EXPECT_EQ(texts(h.controller->segments()),
              (QStringList{u"yes we should ship it on Friday then"_s, u"we should ship it on Friday"_s, u"ok"_s}));

    // A call line removes the microphone lines it overlaps (the one of 40-50 s), not the one
    // that had ended before the call line began (31-41 s).
    h.controller->addSegment(segment(4, 40.0, u"the release moves to next week"_s), false, 10.0);
    h.controller->addSegment(segment(5, 31.0, u"the release moves next week"_s), false, 10.0);
    h.controller->addSegment(segment(6, 45.0, u"so the release moves to next week"_s), true, 6.0);
    EXPECT_TRUE(log.contains(u"[Murmo] Dropped 1 mic line(s) that echoed the call"_s));
    EXPECT_EQ(texts(h.controller->segments()),
              (QStringList{u"yes we should ship it on Friday then"_s, u"we should ship it on Friday"_s, u"ok"_s,
                           u"the release moves next week"_s, u"so the release moves to next week"_s}));
    EXPECT_EQ(h.controller->streamOf(6), MeetingStream::app);
    EXPECT_FALSE(h.controller->streamOf(1));
}

// The caller repeating the user's words is no echo: a microphone line is an echo only of a
// call line that began before it or overlaps it, whichever comes back first.
TEST(MeetingController, TheCallerRepeatingTheUserKeepsTheUsersWords)
{
    MeetingHarness h;
    h.controller->start(h.mic);
    auto segment = [](qint64 index, double timestamp, const QString &text) {
        TranscriptSegment s;
        s.index = index;
        s.timestamp = timestamp;
        s.text = text;
        return s;
    };
    struct Line {
        qint64 index;
        double start, duration;
        bool fromApp;
        const char *text;
    };
    struct Case {
        const char *name;
        std::vector<Line> arrivals;
        QStringList kept;
    };
    const Case cases[] = {
        {"the caller repeats, the microphone line comes back first",
         {{0, 60.0, 4.0, false, "we deliver the report on Monday"}, {1, 66.0, 4.0, true, "we deliver the report on Monday"}},
         {u"we deliver the report on Monday"_s, u"we deliver the report on Monday"_s}},
        {"the caller repeats, the call line comes back first",
         {{1, 66.0, 4.0, true, "we deliver the report on Monday"}, {0, 60.0, 4.0, false, "we deliver the report on Monday"}},
         {u"we deliver the report on Monday"_s, u"we deliver the report on Monday"_s}},
        {"a call line that begins inside the microphone line is echoed by it",
         {{1, 62.0, 4.0, true, "we deliver the report on Monday"}, {0, 60.0, 4.0, false, "we deliver the report on Monday"}},
         {u"we deliver the report on Monday"_s}},
        {"a call line that began first is echoed by a later microphone line",
         {{0, 60.0, 4.0, false, "we deliver the report on Monday"}, {1, 58.0, 6.0, true, "we deliver the report on Monday"}},
         {u"we deliver the report on Monday"_s}},
    };
    for (const Case &c : cases) {
        h.controller->reset();
        for (const Line &line : c.arrivals)
            h.controller->addSegment(segment(line.index, line.start, QString::fromUtf8(line.text)), line.fromApp,
                                     line.duration);
        EXPECT_EQ(texts(h.controller->segments()), c.kept) << c.name;
    }
}

// A controller given only a clock reaches nothing outside it: the meeting source and the
// recipients are not read from the settings nor the choice written there, no chunk or meeting
// file is written and nothing is listed. Given a chunk folder but no transcriber, its chunks
// come back without text.
TEST(MeetingController, EmptyPortsAreAbsent)
{
    EXPECT_THROW(MeetingModeController(MeetingModeController::Ports{}), std::invalid_argument) << "no clock";

    Config &config = Config::shared();
    config.setMeetingSource(u"inPerson"_s);
    config.setMeetingEmailRecipients({u"boss@example.com"_s});
    const auto restore = qScopeGuard([&] {
        config.setMeetingSource(u"auto"_s);
        config.setMeetingEmailRecipients({});
    });
    const QDir meetings(MeetingFile::meetingsDirectory());
    const QDir chunks(DataFolder::privateTempDir());
    const QStringList meetingsBefore = meetings.entryList(QDir::Files);
    const QStringList chunksBefore = chunks.entryList(QDir::Files);
    QTemporaryDir chunkFolder;

    const struct {
        const char *name;
        bool chunkFolderGiven;
    } rows[] = {{"only a clock", false}, {"a chunk folder and writer, no transcriber", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto clock = std::make_shared<FakeClock>();
        auto mic = std::make_shared<FakeMicrophone>();
        MeetingModeController::Ports ports{.clock = clock};
        if (row.chunkFolderGiven) {
            ports.chunkDirectory = chunkFolder.path();
            ports.writeWAV = &AudioRecorder::writeWAV;
        }
        MeetingModeController controller(std::move(ports));
        EXPECT_EQ(controller.recordFrom().kind(), MeetingSource::Kind::automatic);
        controller.start(mic);
        ASSERT_TRUE(controller.isActive());
        EXPECT_TRUE(controller.additionalRecipients().isEmpty());
        mic->feed(12.0, kAlice);
        clock->advance(11.0);
        mic->feed(2.0, kBob);
        controller.stop();
        clock->settle();
        clock->advance(3.0);
        EXPECT_FALSE(controller.isWrappingUp());
        EXPECT_TRUE(controller.segments().empty());
        EXPECT_EQ(controller.chunksInFlight(), 0u);
        EXPECT_TRUE(controller.pastMeetings().empty());
        EXPECT_EQ(meetings.entryList(QDir::Files), meetingsBefore);
        EXPECT_EQ(chunks.entryList(QDir::Files), chunksBefore);
        EXPECT_TRUE(QDir(chunkFolder.path()).entryList(QDir::Files).isEmpty()) << "chunk files are removed";

        controller.setRecordFrom(MeetingSource::app(CallApp::zoom));
        EXPECT_EQ(config.meetingSource(), u"inPerson"_s);
    }
}
