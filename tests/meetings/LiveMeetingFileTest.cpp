// A meeting being recorded is on disk as its lines arrive: its live copy beside the file the stop
// writes, in the meeting file's format, written at most every 2 s (longer for a large file) and
// removed once the meeting's own file holds it.
#include "LiveMeetingFile.h"
#include "MeetingFakes.h"
#include "MeetingLibrary.h"
#include "MeetingModeController.h"
#include "MeetingRecovery.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString said(float first)
{
    return u"Line %1 of the meeting"_s.arg(int(std::lround(first * 100)));
}

struct RecordingHarness : MeetingHarness {
    QString folder = dir.filePath(u"meetings"_s);

    RecordingHarness() { transcriber->answer = said; }

    // Two seconds whose first sample names what was said, then the silence that cuts them
    // into a chunk; its transcription waits for arrive().
    void cut(float value)
    {
        const std::size_t before = clock->tasks.size();
        mic->feed(2.0, value);
        mic->level = 0;
        for (int step = 0; step < 300 && clock->tasks.size() == before; ++step)
            clock->advance(1.0 / 30);
        ASSERT_EQ(clock->tasks.size(), before + 1) << "no chunk was cut";
    }
    // The oldest chunk's transcription comes back.
    void arrive()
    {
        ASSERT_FALSE(clock->tasks.empty());
        auto task = std::move(clock->tasks.front());
        clock->tasks.pop_front();
        task();
        while (!clock->mains.empty()) {
            auto work = std::move(clock->mains.front());
            clock->mains.pop_front();
            work();
        }
        controller->waitForLiveFile();
    }
    void advance(double seconds)
    {
        clock->advance(seconds);
        controller->waitForLiveFile();
    }
    QStringList liveFiles() const { return QDir(folder).entryList({u"*.recording"_s}, QDir::Files); }
    QString livePath() const { return liveFiles().size() == 1 ? QDir(folder).filePath(liveFiles().front()) : QString(); }
    // The live copy as the library reads the meeting file it becomes.
    PastMeeting live() const
    {
        QFile file(livePath());
        file.open(QIODevice::ReadOnly);
        return MeetingLibrary::readPastMeeting(QFileInfo(livePath()).completeBaseName(), QString::fromUtf8(file.readAll()));
    }
    QStringList liveLines() const
    {
        if (liveFiles().size() != 1)
            return {u"%1 live files"_s.arg(liveFiles().size())};
        QStringList lines;
        for (const PastMeetingSegment &segment : live().segments)
            lines << segment.text;
        return lines;
    }
};

} // namespace

TEST(LiveMeetingFile, TheMeetingIsOnDiskAsItsLinesArriveAndGoesOnceItsFileIsWritten)
{
    RecordingHarness h;
    h.controller->start(h.mic);
    h.advance(5.0);
    EXPECT_TRUE(h.liveFiles().isEmpty()) << "nothing said yet: nothing written";

    h.cut(0.11f);
    h.cut(0.12f);
    h.arrive();
    EXPECT_EQ(h.liveLines(), QStringList{said(0.11f)}) << "the first line at once";
    EXPECT_EQ(h.live().duration, h.controller->elapsedString()) << "the meeting's time at the write";
    EXPECT_EQ(QFileInfo(h.livePath()).fileName(), QFileInfo(h.controller->currentFilePath()).fileName() + u".recording"_s);
    EXPECT_TRUE(h.meetingFiles().isEmpty()) << "no meeting is listed while it records";

    // A line within 2 s of the last write waits for the gap; the changes meanwhile go in one write.
    h.advance(0.5);
    h.controller->setUserNotes(u"Ask about the budget"_s);
    h.arrive();
    EXPECT_EQ(h.liveLines(), QStringList{said(0.11f)});
    h.advance(1.0);
    EXPECT_EQ(h.liveLines(), QStringList{said(0.11f)});
    h.advance(0.6);
    EXPECT_EQ(h.liveLines(), (QStringList{said(0.11f), said(0.12f)}));
    EXPECT_EQ(h.live().userNotes, u"Ask about the budget"_s);

    h.controller->stop();
    h.controller->waitForLiveFile();
    EXPECT_TRUE(h.liveFiles().isEmpty()) << "the meeting's own file holds it now";
    ASSERT_EQ(h.meetingFiles().size(), 1);
    EXPECT_TRUE(h.meetingFileText().contains(said(0.12f)));
}

// The gap grows with the file: a live copy of a megabyte (a line that long) waits about 16 s
// after its last write, not 2 s.
TEST(LiveMeetingFile, ALargeMeetingIsWrittenLessOften)
{
    EXPECT_EQ(LiveMeetingFile::gapMs(0), 2000);
    EXPECT_EQ(LiveMeetingFile::gapMs(70'000), 2000) << "an hour of talk";
    EXPECT_EQ(LiveMeetingFile::gapMs(1024 * 1024), 16'000);
    EXPECT_EQ(LiveMeetingFile::gapMs(8 * 1024 * 1024), 128'000);

    RecordingHarness h;
    const QString longLine = said(0.11f) + u" and on"_s.repeated(150'000);
    h.transcriber->answer = [&](float first) { return first < 0.115f ? longLine : said(first); };
    h.controller->start(h.mic);
    h.cut(0.11f);
    h.cut(0.12f);
    h.arrive();
    ASSERT_EQ(h.liveLines(), QStringList{longLine});
    const double gap = LiveMeetingFile::gapMs(QFileInfo(h.livePath()).size()) / 1000.0;
    EXPECT_GE(gap, 16.0);
    h.arrive();
    h.advance(gap - 0.5);
    EXPECT_EQ(h.liveLines(), QStringList{longLine});
    h.advance(1.0);
    EXPECT_EQ(h.liveLines(), (QStringList{longLine, said(0.12f)}));
}

// Audio kept while recording (the speech service failed) is named on disk at once, whatever
// the gap; a meeting whose own file cannot be written keeps its live copy for the next start.
TEST(LiveMeetingFile, KeptAudioIsWrittenAtOnceAndAnUnsavedMeetingKeepsItsCopy)
{
    RecordingHarness h;
    h.transcriber->answer = [](float first) -> QString {
        if (first > 0.2f)
            throw std::runtime_error("Groq: HTTP 503");
        return said(first);
    };
    h.controller->start(h.mic);
    h.cut(0.11f);
    h.cut(0.31f);
    h.arrive();
    h.arrive(); // within the gap
    const QStringList lines = h.liveLines();
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(lines[1].startsWith(u"[Audio not transcribed, kept in "_s)) << qPrintable(lines[1]);

    // The meeting's file name is taken by a folder: the stop cannot write it.
    ASSERT_TRUE(QDir().mkpath(h.controller->currentFilePath()));
    h.controller->stop();
    h.controller->waitForLiveFile();
    EXPECT_TRUE(h.controller->reviewSaveFailed());
    EXPECT_EQ(h.liveLines(), lines);
}

namespace {

// The one meeting of `folder` as the next start lists it: what an ended program left is
// recovered first.
std::optional<PastMeeting> nextStartsMeeting(const QString &folder)
{
    MeetingRecovery::recover(folder);
    const QStringList files = QDir(folder).entryList({u"*.md"_s}, QDir::Files);
    if (files.size() != 1)
        return std::nullopt;
    QFile file(QDir(folder).filePath(files.front()));
    file.open(QIODevice::ReadOnly);
    return MeetingLibrary::readPastMeeting(files.front(), QString::fromUtf8(file.readAll()));
}

} // namespace

// What the user sets during a meeting is on disk within the gap with no line after it: an end
// of the program that never reaches the stop (killed, a power cut) leaves it for the next start,
// which has each. A meeting with notes and nothing transcribed is a meeting: kept while it
// records, saved at its stop, and shown in its review.
TEST(LiveMeetingFile, WhatTheUserSetsSurvivesEveryEnding)
{
    for (const bool withLine : {true, false}) {
        SCOPED_TRACE(withLine ? "a line, then notes, a name and a bookmark" : "notes and no line");
        RecordingHarness h;
        h.controller->start(h.mic);
        h.advance(1.0);
        if (withLine) {
            h.cut(0.11f);
            h.arrive();
            ASSERT_EQ(h.liveLines(), QStringList{said(0.11f)});
            h.advance(0.5); // within the gap of that write
            const TranscriptSegment line = h.controller->segments().front();
            h.controller->setSpeakerNames({{line.speaker.id, u"Dana"_s}});
            h.controller->setBookmarks({line.index});
        }
        h.controller->setUserNotes(u"Ask about the budget"_s);
        h.advance(LiveMeetingFile::minGapMs / 1000.0);
        // Killed: nothing more runs (what the controller's end leaves is what a SIGKILL leaves).
        const QString folder = h.folder;
        h.controller.reset();
        const std::optional<PastMeeting> meeting = nextStartsMeeting(folder);
        ASSERT_TRUE(meeting) << qPrintable(QDir(folder).entryList().join(u", "_s));
        EXPECT_EQ(meeting->userNotes, u"Ask about the budget"_s);
        if (withLine) {
            ASSERT_EQ(meeting->segments.size(), 1u);
            EXPECT_EQ(meeting->segments.front().speakerLabel, u"Dana"_s);
            EXPECT_EQ(meeting->bookmarkedTimestamps, QSet<QString>{meeting->segments.front().timestamp});
        } else {
            EXPECT_TRUE(meeting->segments.empty());
        }
        EXPECT_EQ(QDir(folder).entryList({u"*.recording*"_s}, QDir::Files), QStringList());
    }

    // Stopped with notes and nothing said: saved, and its review shows.
    RecordingHarness h;
    h.controller->start(h.mic);
    h.controller->setUserNotes(u"Only notes"_s);
    h.advance(3.0);
    h.controller->stop();
    h.controller->waitForLiveFile();
    EXPECT_TRUE(h.controller->hasReview());
    EXPECT_FALSE(h.controller->reviewSaveFailed());
    ASSERT_EQ(h.meetingFiles().size(), 1);
    EXPECT_TRUE(h.meetingFileText().contains(u"## My Notes\n\nOnly notes"_s)) << qPrintable(h.meetingFileText());
    EXPECT_TRUE(h.liveFiles().isEmpty());
}

// Every change the review makes (a bookmark, a speaker's name, the notes, the title) is written
// into the meeting's file within a second; a write that fails is told on the review.
TEST(LiveMeetingFile, TheReviewsChangesAreWrittenToTheMeetingsFile)
{
    RecordingHarness h;
    h.controller->start(h.mic);
    h.cut(0.11f);
    h.arrive();
    h.controller->stop();
    h.advance(MeetingModeController::wrapUpDelayMs / 1000.0 + 0.1);
    ASSERT_EQ(h.meetingFiles().size(), 1);
    const TranscriptSegment line = h.controller->segments().front();

    h.controller->setBookmarks({line.index});
    h.controller->setSpeakerNames({{line.speaker.id, u"Dana"_s}});
    h.controller->setUserNotes(u"Send the figures"_s);
    EnhancedMeetingNotes notes;
    notes.title = u"Budget review"_s;
    h.controller->setEnhancedNotes(notes);
    h.advance(MeetingModeController::reviewSaveDelayMs / 1000.0 + 0.1);
    const QString text = h.meetingFileText();
    EXPECT_TRUE(text.contains(u"\nbookmarks: 0:00\n"_s)) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"speakerNames: "_s) && text.contains(u"=Dana"_s)) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"Send the figures"_s)) << qPrintable(text);
    EXPECT_TRUE(text.startsWith(u"# Budget review\n"_s)) << qPrintable(text);
    EXPECT_FALSE(h.controller->reviewSaveFailed());

    // The file's name taken by a folder: the next change is not written, and that is told.
    const QString path = h.controller->currentFilePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + u"/blocked"_s));
    h.controller->setBookmarks({});
    h.advance(MeetingModeController::reviewSaveDelayMs / 1000.0 + 0.1);
    EXPECT_TRUE(h.controller->reviewSaveFailed());
}

// The live copy that cannot be written is told while recording; a meetings folder removed
// while recording is made again at the next write.
TEST(LiveMeetingFile, AFailedLiveWriteIsToldAndAGoneFolderIsMadeAgain)
{
    RecordingHarness h;
    h.controller->start(h.mic);
    h.cut(0.11f);
    h.arrive();
    ASSERT_EQ(h.liveLines(), QStringList{said(0.11f)});

    ASSERT_TRUE(QDir(h.folder).removeRecursively());
    h.advance(3.0);
    h.cut(0.12f);
    h.arrive();
    EXPECT_EQ(h.liveLines(), (QStringList{said(0.11f), said(0.12f)}));
    h.advance(0.1);
    EXPECT_FALSE(h.controller->liveSaveFailed());

    // Its name taken by a folder: the copy cannot be written, and that is said until it is.
    const QString live = h.livePath();
    ASSERT_TRUE(QFile::remove(live));
    ASSERT_TRUE(QDir().mkpath(live + u"/blocked"_s));
    h.advance(3.0);
    h.cut(0.13f);
    h.arrive();
    h.advance(0.1);
    EXPECT_TRUE(h.controller->liveSaveFailed());
    ASSERT_TRUE(QDir(live).removeRecursively());
    h.advance(LiveMeetingFile::gapAfterFailureMs / 1000.0);
    h.cut(0.14f);
    h.arrive();
    h.advance(0.1);
    EXPECT_FALSE(h.controller->liveSaveFailed());
    EXPECT_EQ(h.liveLines(), (QStringList{said(0.11f), said(0.12f), said(0.13f), said(0.14f)}));
}

// Lines are appended: each is written about once, and the file read back is the one a whole
// write gives, after every kind of change: a name (it changes earlier lines), a line that lands
// before the last one, lines taken back, a line the copy was not told of. After a write whole,
// the next waits for the gap its size gives; an append, whatever the file's size, 2 s.
TEST(LiveMeetingFile, NewLinesAreAppended)
{
    auto clock = std::make_shared<FakeClock>();
    QTemporaryDir dir;
    MeetingRecord record;
    record.recordingStart = clock->now();
    const QString meetingPath = dir.filePath(u"meeting_2023-11-14_22-13-20.md"_s);
    // As the controller gives it: the lines only when asked, else how many there are.
    LiveMeetingFile live(clock, [&](bool withLines) -> std::optional<LiveMeetingFile::Snapshot> {
        record.elapsedTime = double(record.recordingStart->msecsTo(clock->now())) / 1000.0;
        LiveMeetingFile::Snapshot snapshot{meetingPath, record, qsizetype(record.segments.size())};
        if (!withLines)
            snapshot.record.segments.clear();
        return snapshot;
    });
    auto line = [](int i, double at) {
        TranscriptSegment segment;
        segment.index = i;
        segment.timestamp = at;
        segment.speaker.label = u"Speaker 1"_s;
        segment.text = u"We went through the numbers again and agreed on release %1 for the team"_s.arg(i);
        return segment;
    };
    auto addLine = [&](int i, double at) {
        record.segments.push_back(line(i, at));
        clock->advance(2.0);
        live.lineAdded(record.segments.back());
        live.waitUntilIdle();
    };
    auto onDisk = [&] {
        QFile file(LiveMeetingFile::pathFor(meetingPath));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    // The same file as a whole write gives but for the document's duration line.
    auto asWritten = [&] {
        const QByteArray whole = *MeetingFile::fileBytes(record);
        const QByteArray head = whole.left(whole.indexOf("## Transcript"));
        const QByteArray disk = onDisk();
        return disk.mid(disk.indexOf("## Transcript")) == whole.mid(whole.indexOf("## Transcript"))
               && disk.left(disk.indexOf("**Duration:**")) == head.left(head.indexOf("**Duration:**"));
    };
    for (int i = 0; i < 200; ++i)
        addLine(i, 2.0 * i);
    const qint64 size = onDisk().size();
    EXPECT_LT(live.bytesWritten(), 3 * size) << "each line about once";
    EXPECT_TRUE(asWritten()) << onDisk().toStdString();

    struct Change {
        const char *name;
        std::function<void()> make;
        bool whole;
    };
    const Change changes[] = {
        {"a name", [&] {
             record.speakerNames.insert(0, u"Dana"_s);
             addLine(200, 400.0);
         }, true},
        {"a line after the last", [&] { addLine(201, 402.0); }, false},
        {"a line before the last", [&] { addLine(202, 3.0); }, true},
        {"lines taken back", [&] {
             record.segments.erase(record.segments.begin() + 10, record.segments.begin() + 12);
             clock->advance(2.0);
             live.linesChanged();
             live.waitUntilIdle();
         }, true},
        {"a line not told of", [&] {
             record.segments.push_back(line(203, 406.0));
             clock->advance(2.0);
             live.changed();
             live.waitUntilIdle();
         }, true},
        {"a line after the last again", [&] { addLine(204, 408.0); }, false},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const qint64 before = live.bytesWritten();
        change.make();
        EXPECT_TRUE(asWritten()) << onDisk().toStdString();
        if (change.whole)
            EXPECT_GE(live.bytesWritten() - before, onDisk().size()) << "written whole";
        else
            EXPECT_LT(live.bytesWritten() - before, 1000) << "appended";
    }

    // A line of a megabyte before the last: written whole, the next write waits its 16 s; the
    // lines after it are appended 2 s apart.
    record.segments.push_back(line(300, 5.0));
    record.segments.back().text += u" and on"_s.repeated(150'000);
    clock->advance(2.0);
    live.lineAdded(record.segments.back());
    live.waitUntilIdle();
    EXPECT_GE(LiveMeetingFile::gapMs(onDisk().size()), 16'000);
    record.segments.push_back(line(205, 410.0));
    live.lineAdded(record.segments.back());
    clock->advance(15.0);
    live.waitUntilIdle();
    EXPECT_FALSE(onDisk().contains("release 205 ")) << "within the gap of the notes' write";
    clock->advance(1.5);
    live.waitUntilIdle();
    EXPECT_TRUE(onDisk().contains("release 205 "));
    record.segments.push_back(line(206, 412.0));
    clock->advance(2.0);
    live.lineAdded(record.segments.back());
    live.waitUntilIdle();
    EXPECT_TRUE(onDisk().contains("release 206 ")) << "an append's gap is 2 s";
    EXPECT_TRUE(asWritten());
}

// A live copy goes only with the meeting whose copy it is: a meeting whose writes all failed
// and whose own file was then written leaves an earlier meeting's copy in place.
TEST(LiveMeetingFile, AMeetingRemovesOnlyItsOwnCopy)
{
    auto clock = std::make_shared<FakeClock>();
    QTemporaryDir dir;
    LiveMeetingFile::Snapshot current;
    current.record.recordingStart = clock->now();
    TranscriptSegment segment;
    segment.text = u"The first meeting's line"_s;
    current.record.segments.push_back(segment);
    LiveMeetingFile live(clock, [&](bool) -> std::optional<LiveMeetingFile::Snapshot> {
        current.lines = qsizetype(current.record.segments.size());
        return current;
    });

    const QString first = dir.filePath(u"meeting_2023-11-14_22-13-20.md"_s);
    current.meetingPath = first;
    live.writeNow();
    live.waitUntilIdle();
    ASSERT_TRUE(QFileInfo::exists(LiveMeetingFile::pathFor(first)));

    const QString second = dir.filePath(u"meeting_2023-11-14_23-00-00.md"_s);
    ASSERT_TRUE(QDir().mkpath(LiveMeetingFile::pathFor(second) + u"/blocked"_s));
    current.meetingPath = second;
    live.writeNow();
    live.waitUntilIdle();
    EXPECT_TRUE(live.lastWriteFailed());
    live.discard(second);
    live.waitUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(LiveMeetingFile::pathFor(first))) << "the first meeting's only copy";

    // A third meeting is kept now; the first one's file is written at last: its copy goes, and
    // the third one's copy and its next write stay as they were.
    const QString third = dir.filePath(u"meeting_2023-11-15_09-00-00.md"_s);
    current.meetingPath = third;
    live.writeNow();
    live.waitUntilIdle();
    segment.text = u"The third meeting's next line"_s;
    current.record.segments.push_back(segment);
    clock->advance(0.5);
    live.changed(); // within the gap: written later
    live.discard(first);
    live.waitUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(LiveMeetingFile::pathFor(first))) << "saved: its copy goes";
    clock->advance(LiveMeetingFile::minGapMs / 1000.0);
    live.waitUntilIdle();
    QFile kept(LiveMeetingFile::pathFor(third));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("The third meeting's next line"));
}

// A meeting saved at last (its review closed unsaved, the next meeting kept on disk meanwhile)
// leaves no live copy behind, so that deleting it deletes it: the next start does not bring it
// back. Nor does its last line, back from the speech service after the deletion.
TEST(LiveMeetingFile, ADeletedMeetingStaysDeleted)
{
    {
        RecordingHarness h;
        h.controller->start(h.mic);
        h.cut(0.11f);
        h.arrive();
        const QString first = h.controller->currentFilePath();
        ASSERT_TRUE(QDir().mkpath(first + u"/in-the-way"_s));
        h.controller->stop();
        ASSERT_TRUE(h.controller->reviewSaveFailed());
        h.advance(5.0);
        h.controller->start(h.mic); // its review closes unsaved
        h.cut(0.21f);
        h.arrive(); // the next meeting's live copy
        ASSERT_EQ(h.liveFiles().size(), 2) << qPrintable(h.liveFiles().join(u", "_s));
        ASSERT_TRUE(QDir(first).removeRecursively());
        h.controller->stop();
        h.controller->waitForLiveFile();
        ASSERT_EQ(h.meetingFiles().size(), 2) << qPrintable(QDir(h.folder).entryList().join(u", "_s));
        EXPECT_TRUE(h.liveFiles().isEmpty()) << "each meeting saved: " << qPrintable(h.liveFiles().join(u", "_s));

        const std::optional<PastMeeting> saved = h.controller->pastMeeting(QFileInfo(first).fileName());
        ASSERT_TRUE(saved);
        ASSERT_TRUE(h.controller->deletePastMeeting(*saved));
        const QString folder = h.folder;
        h.controller.reset();
        MeetingRecovery::recover(folder); // the next start
        EXPECT_EQ(QDir(folder).entryList({u"*.md"_s}, QDir::Files).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(first)) << "deleted, back at the next start";
    }
    RecordingHarness h;
    h.controller->start(h.mic);
    h.cut(0.11f);
    h.arrive();
    h.cut(0.12f); // its transcription comes late
    h.controller->stop();
    h.controller->reset(); // Done: the meeting is set aside for its last line
    const QString path = QDir(h.folder).filePath(h.meetingFiles().value(0));
    const std::optional<PastMeeting> saved = h.controller->pastMeeting(QFileInfo(path).fileName());
    ASSERT_TRUE(saved);
    ASSERT_TRUE(h.controller->deletePastMeeting(*saved));
    h.arrive();
    h.controller->waitForLiveFile();
    EXPECT_TRUE(h.meetingFiles().isEmpty()) << qPrintable(h.meetingFileText());
    EXPECT_TRUE(h.liveFiles().isEmpty());
}

// Every way out of a review whose file could not be written writes it once more; when that
// fails too, the meeting is kept as its live copy with what the review added, the user is told,
// and it is saved once it can be: at the next stop or the end of the program, else by the next
// start's recovery.
TEST(LiveMeetingFile, EveryWayOutOfAnUnsavedReviewKeepsIt)
{
    enum class Way { freshPage, nextMeeting, endOfProgram };
    for (const Way way : {Way::freshPage, Way::nextMeeting, Way::endOfProgram}) {
        const char *names[] = {"the tray's Meeting Mode", "a call's or the calendar's Record", "quit, a signal, the display's end"};
        SCOPED_TRACE(names[int(way)]);
        RecordingHarness h;
        h.controller->start(h.mic);
        h.cut(0.11f);
        h.arrive();
        const QString path = h.controller->currentFilePath();
        ASSERT_TRUE(QDir().mkpath(path + u"/in-the-way"_s));
        h.controller->stop();
        ASSERT_TRUE(h.controller->reviewSaveFailed());
        h.controller->setUserNotes(u"Added in the review"_s);

        switch (way) {
        case Way::freshPage:
            h.controller->clearSegments();
            break;
        case Way::nextMeeting:
            h.controller->start(h.mic);
            break;
        case Way::endOfProgram:
            h.controller->settleBeforeExit(0);
            break;
        }
        h.controller->waitForLiveFile();
        ASSERT_EQ(h.told.size(), 1) << qPrintable(h.told.join(u'\n'));
        EXPECT_TRUE(h.told.front().startsWith(u"This meeting is not saved: "_s)) << qPrintable(h.told.front());
        EXPECT_EQ(h.liveLines(), QStringList{said(0.11f)});
        EXPECT_EQ(h.live().userNotes, u"Added in the review"_s);

        ASSERT_TRUE(QDir(path).removeRecursively());
        if (way == Way::nextMeeting) {
            h.controller->stop(); // nothing said: its stop saves the kept one
            h.controller->waitForLiveFile();
            EXPECT_EQ(h.meetingFiles().size(), 1);
            EXPECT_TRUE(h.liveFiles().isEmpty());
            EXPECT_EQ(h.told.size(), 2);
        }
        h.clock->settle();
        const QString folder = h.folder;
        h.controller.reset();
        const std::optional<PastMeeting> meeting = nextStartsMeeting(folder);
        ASSERT_TRUE(meeting) << qPrintable(QDir(folder).entryList().join(u", "_s));
        ASSERT_EQ(meeting->segments.size(), 1u);
        EXPECT_EQ(meeting->segments.front().text, said(0.11f));
        EXPECT_EQ(meeting->userNotes, u"Added in the review"_s);
    }
}

// A review closed unsaved while its last chunk is still being transcribed is the one copy of
// its meeting: the line that comes back and the notes made once it is in are added to it, and
// the write that works at last (the next stop) puts all of it in its file, once, and removes
// its live copy. A meeting that cannot be written when its line comes is told once, and told
// again when it is saved.
TEST(LiveMeetingFile, WhatComesAfterAnUnsavedReviewClosesIsSavedWithIt)
{
    enum class Way { freshPage, nextMeeting };
    for (const Way way : {Way::freshPage, Way::nextMeeting}) {
        SCOPED_TRACE(way == Way::freshPage ? "the tray's Meeting Mode" : "a call's or the calendar's Record");
        RecordingHarness h;
        h.controller->start(h.mic);
        h.cut(0.11f);
        h.arrive();
        h.cut(0.12f); // its transcription comes late
        const QString path = h.controller->currentFilePath();
        ASSERT_TRUE(QDir().mkpath(path + u"/in-the-way"_s));
        h.controller->stop();
        ASSERT_TRUE(h.controller->reviewSaveFailed());

        if (way == Way::freshPage)
            h.controller->clearSegments();
        else
            h.controller->start(h.mic);
        h.arrive(); // the late line, while the file still cannot be written
        EXPECT_TRUE(h.controller->segments().empty()) << "it never joins the page that follows";
        if (way == Way::nextMeeting) {
            ASSERT_EQ(h.notesRequests, 1) << "asked once its last chunk is in";
            EnhancedMeetingNotes notes;
            notes.title = u"Budget and schedule"_s;
            notes.summary = u"The release moves a week."_s;
            h.notesDone(notes);
        }

        ASSERT_TRUE(QDir(path).removeRecursively());
        if (way == Way::freshPage)
            h.controller->start(h.mic);
        h.controller->stop(); // the next meeting, nothing said
        h.controller->waitForLiveFile();
        ASSERT_EQ(h.meetingFiles().size(), 1) << qPrintable(QDir(h.folder).entryList().join(u", "_s));
        const QString saved = h.meetingFileText();
        EXPECT_TRUE(saved.contains(said(0.11f))) << qPrintable(saved);
        EXPECT_TRUE(saved.contains(said(0.12f))) << "the late line\n" << qPrintable(saved);
        if (way == Way::nextMeeting) {
            EXPECT_TRUE(saved.startsWith(u"# Budget and schedule\n"_s)) << qPrintable(saved);
            EXPECT_TRUE(saved.contains(u"The release moves a week."_s)) << qPrintable(saved);
        }
        EXPECT_TRUE(h.liveFiles().isEmpty()) << qPrintable(h.liveFiles().join(u", "_s));
        ASSERT_FALSE(h.told.isEmpty());
        EXPECT_TRUE(h.told.front().startsWith(u"This meeting is not saved: "_s)) << qPrintable(h.told.join(u'\n'));
        EXPECT_EQ(h.told.back(), u"Your meeting is saved now: "_s + QFileInfo(path).fileName())
            << qPrintable(h.told.join(u'\n'));
        EXPECT_EQ(h.told.filter(u"Your meeting is saved now"_s).size(), 1);
    }
}
