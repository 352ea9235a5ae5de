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
#include <QtEndian>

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

// A WAVE header of `format` (1 PCM, 3 float, 0xFFFE extensible float) whose "data" chunk says
// `dataLength` bytes, with a "LIST" chunk before it as other writers add.
QByteArray wavHeader(quint16 format, quint16 channels, quint32 rate, quint16 bits, quint32 dataLength)
{
    QByteArray bytes;
    auto put16 = [&bytes](quint16 value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); };
    auto put32 = [&](quint32 value) { put16(quint16(value & 0xffff)), put16(quint16(value >> 16)); };
    const quint16 fmtLength = format == 0xFFFE ? 40 : 16;
    bytes.append("RIFF");
    put32(0xFFFFFFFF);
    bytes.append("WAVEfmt ");
    put32(fmtLength);
    put16(format);
    put16(channels);
    put32(rate);
    put32(rate * channels * (bits / 8));
    put16(quint16(channels * (bits / 8)));
    put16(bits);
    if (format == 0xFFFE) {
        put16(22);
        put16(bits);
        put32(0);
        put16(3); // the sub-format GUID's first two bytes: float
        bytes.append(14, '\0');
    }
    bytes.append("LIST");
    put32(5);
    bytes.append("INFO!\0", 6); // odd length: padded
    bytes.append("data");
    put32(dataLength);
    return bytes;
}

// Bytes this process has read so far (read calls of every thread).
qint64 bytesRead()
{
    const QByteArray io = TestEnvironment::readFile(u"/proc/self/io"_s);
    const qsizetype at = io.indexOf("rchar: ");
    return at < 0 ? -1 : io.mid(at + 7, io.indexOf('\n', at) - at - 7).toLongLong();
}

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

// The chunks of a meeting that were being transcribed when its program ended (left in the
// temporary folder, named as their kept audio) are kept beside their meeting and named in its
// transcript at their time, whether the program ended while the meeting recorded, after its
// stop had written the file, or before its first line; the temporary folder is left empty. A
// chunk whose audio the program's end kept already goes without a second line.
TEST(MeetingRecovery, ChunksLeftInFlightAreKeptWithTheirMeetings)
{
    const struct {
        const char *name;
        std::function<void(const Folder &)> leave; // in the meetings folder
        int chunk, secondsIn;                      // left in the temporary folder
        QStringList listed;
        QStringList namesLeft;
        bool told; // the meeting is named as having taken the chunk
    } rows[] = {
        {"killed while it records",
         [](const Folder &f) { f.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s})); }, 2, 24,
         {u"[0:00] We start"_s, u"[0:23] "_s + kept(2)}, {kMeeting, kStem + u"-chunk2.wav"_s}, true},
        {"killed after its stop wrote the file, its last chunk out",
         [](const Folder &f) { f.write(kMeeting, meetingBytes({u"We start"_s})); }, 5, 52,
         {u"[0:00] We start"_s, u"[0:51] "_s + kept(5)}, {kMeeting, kStem + u"-chunk5.wav"_s}, true},
        {"killed before its first line", [](const Folder &) {}, 0, 9, {u"[0:08] "_s + kept(0)},
         {kMeeting, kStem + u"-chunk0.wav"_s}, true},
        {"quit, its end kept the audio and the transcription was cut off after",
         [](const Folder &f) {
             f.write(kMeeting, meetingBytes({u"We start"_s, kept(1)}));
             f.keepAudio(kStem + u"-chunk1.wav"_s, 14);
         },
         1, 14, {u"[0:00] We start"_s, u"[0:10] "_s + kept(1)}, {kMeeting, kStem + u"-chunk1.wav"_s}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        Folder temporary;
        row.leave(folder);
        const QString chunk = kStem + u"-chunk%1.wav"_s.arg(row.chunk);
        temporary.keepAudio(chunk, row.secondsIn);
        const MeetingRecovery::Outcome outcome = MeetingRecovery::recover(folder.dir.path(), {temporary.path(chunk)});
        EXPECT_EQ(folder.listedLines(), row.listed);
        QStringList left = row.namesLeft;
        left.sort();
        EXPECT_EQ(folder.names(), left);
        EXPECT_EQ(temporary.names(), QStringList());
        EXPECT_EQ(outcome.keptWith, row.told ? QStringList{folder.path(kMeeting)} : QStringList());
        const MeetingRecovery::Outcome again = MeetingRecovery::recover(folder.dir.path());
        EXPECT_TRUE(again.recovered.isEmpty() && again.removed.isEmpty());
    }

    // A meeting recorded into the folder by another program meanwhile: the chunk waits.
    Folder folder;
    Folder temporary;
    temporary.keepAudio(kStem + u"-chunk2.wav"_s, 24);
    const MeetingFolderLock recording(folder.dir.path(), MeetingFolderLock::Kind::Shared);
    ASSERT_TRUE(recording.held());
    EXPECT_TRUE(MeetingRecovery::recover(folder.dir.path(), {temporary.path(kStem + u"-chunk2.wav"_s)}).keptWith.isEmpty());
    EXPECT_EQ(temporary.names(), QStringList{kStem + u"-chunk2.wav"_s});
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

// A kept audio's length, which places its line, is told by its header and its size, as the
// reader of the whole file would count it; the samples are not read, and the header only for
// audio that is tied back.
TEST(MeetingRecovery, KeptAudioIsPlacedByItsHeaderAndReadNoFurther)
{
    const struct {
        const char *name;
        QByteArray header;
        qint64 samplesBytes; // what follows the header
        QString line;        // the kept audio's line, written 60 s after the meeting's start
    } rows[] = {
        {"16-bit stereo at 48 kHz, 4 s", wavHeader(1, 2, 48000, 16, 4 * 48000 * 4), 4 * 48000 * 4, u"[0:56] "_s + kept(1)},
        {"extensible float at 8 kHz, 10 s", wavHeader(0xFFFE, 1, 8000, 32, 10 * 8000 * 4), 10 * 8000 * 4,
         u"[0:50] "_s + kept(1)},
        {"a data length never set: what is there, 3 s", wavHeader(3, 1, 16000, 32, 0xFFFFFFFF), 3 * 16000 * 4,
         u"[0:57] "_s + kept(1)},
        {"a data length past the end: what is there, 20 s", wavHeader(1, 1, 16000, 16, 999'999'999), 20 * 16000 * 2,
         u"[0:40] "_s + kept(1)},
        {"not a WAVE file: no length", QByteArray("ID3\3\0\0\0\0\0\0"), 1000, u"[1:00] "_s + kept(1)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        folder.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
        const QString audio = folder.path(kStem + u"-chunk1.wav"_s);
        folder.write(kStem + u"-chunk1.wav"_s, row.header + QByteArray(row.samplesBytes, '\x11'));
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kStart.addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        const std::optional<WavFile::Audio> whole = WavFile::read(audio);
        EXPECT_EQ(WavFile::seconds(audio).has_value(), whole.has_value());
        if (whole) {
            EXPECT_DOUBLE_EQ(*WavFile::seconds(audio), double(whole->samples.size()) / whole->sampleRate);
        }
        MeetingRecovery::recover(folder.dir.path());
        EXPECT_EQ(folder.listedLines(), (QStringList{u"[0:00] We start"_s, row.line}));
    }

    // A long meeting's kept audio (sparse files of 40 MB each: reading one would read 40 MB) beside its saved file that names
    // it, as every later start finds it; then with a live copy that names none of it.
    Folder folder;
    QStringList lines{u"We start"_s};
    for (int chunk = 1; chunk <= 8; ++chunk) {
        const QString name = kStem + u"-chunk%1.wav"_s.arg(chunk);
        folder.write(name, wavHeader(3, 1, 48000, 32, 40'000'000));
        QFile file(folder.path(name));
        ASSERT_TRUE(file.resize(40'000'000 + 70));
        lines << KeptChunkAudio::lineText(name);
    }
    folder.write(kMeeting, meetingBytes(lines));
    const qint64 before = bytesRead();
    EXPECT_TRUE(MeetingRecovery::recover(folder.dir.path()).recovered.isEmpty());
    EXPECT_LT(bytesRead() - before, 1'000'000) << "nothing recovered, no audio read";

    ASSERT_TRUE(QFile::rename(folder.path(kMeeting), folder.path(kMeeting + u".recording"_s)));
    folder.write(kMeeting + u".recording"_s, meetingBytes({u"We start"_s}));
    const qint64 beforeTied = bytesRead();
    EXPECT_EQ(MeetingRecovery::recover(folder.dir.path()).recovered, QStringList{folder.path(kMeeting)});
    EXPECT_LT(bytesRead() - beforeTied, 1'000'000) << "only the headers of the audio tied back";
    EXPECT_EQ(folder.listedLines().size(), 9);
}
