// What a program that ended without its stop left in the meetings folder is made into meetings
// at the next start, with their kept audio; what is not a leftover is never touched.
#include "KeptChunkAudio.h"
#include "LiveMeetingFile.h"
#include "MeetingChunking.h"
#include "MeetingFile.h"
#include "MeetingFolderLock.h"
#include "MeetingLibrary.h"
#include "MeetingRecovery.h"
#include "WavFile.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString kStem = u"meeting_2026-03-02_15-00-00"_s;
const QString kMeeting = kStem + u".md"_s;
const QDateTime kStart = QDateTime::fromString(u"2026-03-02_15-00-00"_s, u"yyyy-MM-dd_HH-mm-ss"_s);

QByteArray meetingBytes(const QStringList &lines)
{
    MeetingRecord record;
    record.recordingStart = kStart;
    record.meetingStartTime = kStart;
    record.elapsedTime = 45;
    qint64 index = 0;
    for (const QString &line : lines) {
        TranscriptSegment segment;
        segment.index = index;
        segment.timestamp = 10.0 * double(index++);
        segment.text = line;
        segment.speaker = MeetingChunking::youSpeaker();
        record.segments.push_back(segment);
    }
    return MeetingFile::fileBytes(record).value_or(QByteArray());
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const { TestEnvironment::writeFile(path(name), bytes); }
    // One second of kept audio, written `secondsIn` after the meeting's start.
    void keepAudio(const QString &name, int secondsIn) const
    {
        ASSERT_TRUE(WavFile::writeMonoFloat(std::vector<float>(16000, 0.1f), path(name), 16000).isEmpty());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kStart.addSecs(secondsIn), QFileDevice::FileModificationTime));
    }
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // What the library lists, and the lines of the one meeting.
    QStringList listedLines() const
    {
        const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(dir.path());
        if (meetings.size() != 1)
            return {u"%1 meetings listed"_s.arg(meetings.size())};
        QStringList lines;
        for (const PastMeetingSegment &segment : meetings.front().segments)
            lines << u"[%1] %2"_s.arg(segment.timestamp, segment.text);
        return lines;
    }
};

QString kept(int index)
{
    return KeptChunkAudio::lineText(kStem + u"-chunk%1.wav"_s.arg(index));
}

} // namespace

TEST(MeetingRecovery, EveryLeftoverOfAnEndedRecordingIsMadeIntoItsMeeting)
{
    const struct {
        const char *name;
        std::function<void(const Folder &)> leave;
        QStringList listed;    // the lines of the one meeting listed afterwards
        QStringList namesLeft; // the folder afterwards
    } rows[] = {
        {"the live copy becomes the meeting's file",
         [](const Folder &f) { f.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s, u"Budget next"_s})); },
         {u"[0:00] We start"_s, u"[0:10] Budget next"_s},
         {kMeeting}},
        {"a write of the copy cut short goes; the copy is the meeting",
         [](const Folder &f) {
             f.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
             f.write(kMeeting + u".recording.Ab12Cd"_s, meetingBytes({u"We start"_s}).left(40));
         },
         {u"[0:00] We start"_s},
         {kMeeting}},
        {"the stop wrote the meeting: its copy goes",
         [](const Folder &f) {
             f.write(kMeeting, meetingBytes({u"We start"_s, u"And we end"_s}));
             f.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
         },
         {u"[0:00] We start"_s, u"[0:10] And we end"_s},
         {kMeeting}},
        {"kept audio the copy does not name is tied back at its time",
         [](const Folder &f) {
             f.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
             f.keepAudio(kStem + u"-chunk1.wav"_s, 14);
         },
         {u"[0:00] We start"_s, u"[0:13] "_s + kept(1)},
         {kMeeting, kStem + u"-chunk1.wav"_s}},
        {"kept audio of a meeting with no file becomes a meeting, in chunk order",
         [](const Folder &f) {
             f.keepAudio(kStem + u"-chunk3.wav"_s, 41);
             f.keepAudio(kStem + u"-chunk1.wav"_s, 21);
         },
         {u"[0:20] "_s + kept(1), u"[0:40] "_s + kept(3)},
         {kMeeting, kStem + u"-chunk1.wav"_s, kStem + u"-chunk3.wav"_s}},
        {"audio beside a saved meeting that does not name it is left as it is",
         [](const Folder &f) {
             f.write(kMeeting, meetingBytes({u"We start"_s}));
             f.keepAudio(kStem + u"-chunk4.wav"_s, 50);
         },
         {u"[0:00] We start"_s},
         {kMeeting, kStem + u"-chunk4.wav"_s}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        row.leave(folder);
        const QByteArray savedBefore = read(folder.path(kMeeting));
        const MeetingRecovery::Outcome outcome = MeetingRecovery::recover(folder.dir.path());
        EXPECT_EQ(folder.listedLines(), row.listed);
        QStringList left = row.namesLeft;
        left.sort();
        EXPECT_EQ(folder.names(), left);
        if (savedBefore != "(missing)") {
            EXPECT_EQ(read(folder.path(kMeeting)), savedBefore) << "a saved meeting is never rewritten";
            EXPECT_TRUE(outcome.recovered.isEmpty());
        } else {
            EXPECT_EQ(outcome.recovered, QStringList{folder.path(kMeeting)});
        }
        // Found again at a later start: nothing more to do.
        const MeetingRecovery::Outcome again = MeetingRecovery::recover(folder.dir.path());
        EXPECT_TRUE(again.recovered.isEmpty() && again.removed.isEmpty());
    }
}

// The tied-back lines are meeting lines like any other: counted in the metadata, and found by
// "Transcribe again".
TEST(MeetingRecovery, TiedBackAudioIsCountedAndFoundByTranscribeAgain)
{
    const QString text = QString::fromUtf8(meetingBytes({u"We start"_s}));
    const QString tied = MeetingRecovery::withKeptAudioLines(text, {{kStem + u"-chunk1.wav"_s, 13.4}});
    const PastMeeting meeting = MeetingLibrary::readPastMeeting(kMeeting, tied);
    EXPECT_EQ(meeting.segmentCount, 2);
    ASSERT_EQ(meeting.segments.size(), 2u);
    EXPECT_EQ(meeting.segments[1].timestamp, u"0:13"_s);
    EXPECT_EQ(meeting.segments[1].speakerLabel, u"Speaker 1"_s);
    EXPECT_EQ(KeptChunkAudio::fileNamesIn({meeting.segments[1].text}), QStringList{kStem + u"-chunk1.wav"_s});
    EXPECT_TRUE(tied.endsWith(u"MURMO_META -->\n"_s));
}

// A meeting being recorded into the folder (its live copy holds the folder's lock) is no
// leftover: nothing is touched until it ends.
TEST(MeetingRecovery, AMeetingBeingRecordedIsLeftAlone)
{
    Folder folder;
    folder.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
    {
        const MeetingFolderLock recording(folder.dir.path(), MeetingFolderLock::Kind::Shared);
        ASSERT_TRUE(recording.held());
        EXPECT_TRUE(MeetingRecovery::recover(folder.dir.path()).recovered.isEmpty());
        EXPECT_EQ(folder.names(), QStringList{kMeeting + u".recording"_s});
    }
    EXPECT_EQ(MeetingRecovery::recover(folder.dir.path()).recovered, QStringList{folder.path(kMeeting)});
}
