// A meeting being recorded is on disk as its lines arrive: its live copy beside the file the stop
// writes, in the meeting file's format, written at most every 2 s (longer for a large file) and
// removed once the meeting's own file holds it.
#include "LiveMeetingFile.h"
#include "MeetingFakes.h"
#include "MeetingLibrary.h"
#include "MeetingModeController.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString said(float first)
{
    return u"Line %1 of the meeting"_s.arg(int(std::lround(first * 100)));
}

struct LiveMeeting : MeetingHarness {
    QString folder = dir.filePath(u"meetings"_s);

    LiveMeeting() { transcriber->answer = said; }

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
    LiveMeeting h;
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

    LiveMeeting h;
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
    LiveMeeting h;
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
