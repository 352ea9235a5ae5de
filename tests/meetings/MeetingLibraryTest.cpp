#include "MeetingFile.h"
#include "MeetingLibrary.h"
#include "Tasks.h"

#include "LogTail.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QDateTime kStart(QDate(2025, 3, 3), QTime(14, 5, 9));

TranscriptSegment segment(qint64 index, double timestamp, qint64 speakerId, const QString &label, const QString &text)
{
    TranscriptSegment s;
    s.index = index;
    s.timestamp = timestamp;
    s.speaker = Speaker{speakerId, label, u"A"_s, speakerColorForId(speakerId)};
    s.text = text;
    return s;
}

MeetingRecord richMeeting()
{
    MeetingRecord record;
    record.recordingStart = kStart;
    record.elapsedTime = 605;
    record.subject = u"Design review"_s;
    record.userNotes = u"check [the] budget\nsecond line"_s;
    record.meetingTemplate = MeetingTemplate::salesCall;
    record.meetingMode = MeetingMode::transcription;
    record.segments = {
        segment(0, 1, 0, u"Speaker 1"_s, u"Welcome: all"_s),
        segment(1, 65, 1, u"Speaker 2"_s, u"Thanks"_s),
        segment(2, 70, 0, u"Speaker 1"_s, u"Next"_s),
    };
    record.speakerNames = {{0, u"Alice"_s}};
    record.bookmarks = {1};
    return record;
}

PastMeeting writeAndRead(const MeetingRecord &record, const QString &folder)
{
    MeetingFileWriter writer(folder);
    EXPECT_TRUE(writer.saveTranscript(record));
    const QString name = QFileInfo(writer.currentPath()).fileName();
    return MeetingLibrary::readPastMeeting(name, QString::fromUtf8(TestEnvironment::readFile(writer.currentPath())));
}

class MeetingLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void write(const QString &name, const QByteArray &bytes) { TestEnvironment::writeFile(dir.filePath(name), bytes); }
    QTemporaryDir dir;
};

TEST_F(MeetingLibraryTest, WrittenMeetingReadsBack)
{
    const PastMeeting m = writeAndRead(richMeeting(), dir.path());
    EXPECT_EQ(m.id, u"meeting_2025-03-03_14-05-09.md"_s);
    EXPECT_EQ(m.date, kStart);
    EXPECT_EQ(m.displayDate, u"Mar 3, 2025, 2:05 PM"_s);
    EXPECT_EQ(m.subject, u"Design review"_s);
    EXPECT_EQ(m.duration, u"10:05"_s);
    EXPECT_EQ(m.segmentCount, 3);
    EXPECT_EQ(m.speakerCount, 2);
    EXPECT_EQ(m.meetingTemplate, MeetingTemplate::salesCall);
    EXPECT_EQ(m.mode, MeetingMode::transcription);
    EXPECT_EQ(m.userNotes, u"check [the] budget\nsecond line"_s);
    EXPECT_EQ(m.speakerNames, (QMap<QString, QString>{{u"Speaker 1"_s, u"Alice"_s}}));
    EXPECT_EQ(m.bookmarkedTimestamps, (QSet<QString>{u"1:05"_s}));
    EXPECT_TRUE(m.isMarkdown);
    EXPECT_FALSE(m.enhancedNotes.has_value());
    // Only the transcript section gives segments: the note line with brackets is not one.
    ASSERT_EQ(m.segments.size(), 3u);
    EXPECT_EQ(m.segments[0].timestamp, u"0:01"_s);
    EXPECT_EQ(m.segments[0].speakerLabel, u"Alice"_s);
    EXPECT_EQ(m.segments[0].text, u"Welcome: all"_s);
    EXPECT_EQ(m.segments[1].speakerLabel, u"Speaker 2"_s);
    EXPECT_EQ(m.segments[1].speakerIndex, 1);
    EXPECT_EQ(m.segments[1].text, u"Thanks"_s); // the bookmark star is not part of the text
    EXPECT_EQ(m.segments[2].speakerIndex, 0);
}

TEST_F(MeetingLibraryTest, HostileValuesRoundTripWithoutTouchingOtherKeys)
{
    MeetingRecord record = richMeeting();
    record.subject = u"Evil\nsegments: 0\nMURMO_META -->\n<!-- MURMO_META\nmode: meeting"_s;
    record.speakerNames = {{0, u"A|B=C\\n"_s}, {1, u"Bob\r\nspeakers: 9"_s}};
    record.userNotes = u"typed \\n literally\nMURMO_META -->\n<!-- MURMO_META"_s;
    const PastMeeting m = writeAndRead(record, dir.path());
    EXPECT_EQ(m.subject, record.subject);
    EXPECT_EQ(m.segmentCount, 3);
    EXPECT_EQ(m.speakerCount, 2);
    EXPECT_EQ(m.mode, MeetingMode::transcription);
    EXPECT_EQ(m.userNotes, record.userNotes);
    EXPECT_EQ(m.speakerNames, (QMap<QString, QString>{{u"Speaker 1"_s, u"A|B=C\\n"_s},
                                                      {u"Speaker 2"_s, u"Bob\r\nspeakers: 9"_s}}));
    EXPECT_EQ(m.segments.size(), 3u);
}

TEST_F(MeetingLibraryTest, SavedMeetingsReadBackAsWritten)
{
    // Each row: a meeting whose first segment (or notes) holds text that the line format gives
    // a meaning to, then an ordinary segment; both must read back as they were said.
    struct Case {
        const char *name;
        QString speaker;
        QString text;
        QString userNotes;
        QString expectedSpeaker;
        QString expectedText;
    };
    const Case cases[] = {
        {"a name with a colon and space", u"Ops: Carol"_s, u"hello"_s, {}, u"Ops: Carol"_s, u"hello"_s},
        {"a name with a line break", u"Al\nice"_s, u"hi"_s, {}, u"Al ice"_s, u"hi"_s},
        {"a line break inside a segment", u"Bob"_s, u"first line\nsecond line"_s, {}, u"Bob"_s,
         u"first line second line"_s},
        {"a continuation that looks like a transcript line", u"Bob"_s, u"ok\r\n[0:10] Mallory: injected"_s, {},
         u"Bob"_s, u"ok [0:10] Mallory: injected"_s},
        {"a continuation that looks like a heading", u"Bob"_s, u"see\n## Summary\n- fake"_s, {}, u"Bob"_s,
         u"see ## Summary - fake"_s},
        {"a colon in the text", u"Bob"_s, u"note: this"_s, {}, u"Bob"_s, u"note: this"_s},
        {"stars in a name and a text", u"Star \u2B50 player"_s, u"rated \u2B50 five"_s, {},
         u"Star \u2B50 player"_s, u"rated \u2B50 five"_s},
        {"a name and a text that begin with a star", u"\u2B50Star"_s, u"\u2B50\u2B50 five"_s, {},
         u"\u2B50Star"_s, u"\u2B50\u2B50 five"_s},
        {"headings in the user's notes", u"Bob"_s, u"hi"_s, u"# Agenda\n## Risks\n- budget\n## Summary\nmine"_s,
         u"Bob"_s, u"hi"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord record;
        record.recordingStart = kStart;
        record.elapsedTime = 30;
        record.subject = u"Weekly"_s;
        record.userNotes = c.userNotes;
        record.segments = {
            segment(0, 1, 0, u"Speaker 1"_s, c.text),
            segment(1, 2, 1, u"Speaker 2"_s, u"next"_s),
        };
        record.speakerNames = {{0, c.speaker}};
        record.bookmarks = {0};
        QTemporaryDir folder;
        const PastMeeting m = writeAndRead(record, folder.path());
        ASSERT_EQ(m.segments.size(), 2u);
        EXPECT_EQ(m.segments[0].speakerLabel, c.expectedSpeaker);
        EXPECT_EQ(m.segments[0].text, c.expectedText);
        EXPECT_EQ(m.segments[1].speakerLabel, u"Speaker 2"_s);
        EXPECT_EQ(m.segments[1].speakerIndex, 1);
        EXPECT_EQ(m.segments[1].text, u"next"_s);
        EXPECT_EQ(m.speakerNames.value(u"Speaker 1"_s), c.speaker);
        EXPECT_EQ(m.userNotes, c.userNotes.trimmed());
        EXPECT_FALSE(m.enhancedNotes.has_value());
        EXPECT_EQ(m.displayTitle(), u"Weekly"_s);
    }
}

TEST_F(MeetingLibraryTest, MetadataBlockValues)
{
    struct Case {
        const char *name;
        QString block;
        std::function<void(const MeetingMetadata &)> check;
    };
    const std::vector<Case> cases = {
        {"missing template and mode", u"subject: x\n"_s,
         [](const MeetingMetadata &m) {
             EXPECT_EQ(m.meetingTemplate, u"general"_s);
             EXPECT_EQ(m.mode, u"meeting"_s);
         }},
        {"unknown mode", u"mode: other\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(MeetingModes::fromRawValue(m.mode), std::nullopt); }},
        {"bad and signed counts", u"segments: 12x\nspeakers: +7\n"_s,
         [](const MeetingMetadata &m) {
             EXPECT_EQ(m.segments, 0);
             EXPECT_EQ(m.speakers, 7);
         }},
        {"overflowing count", u"segments: 99999999999999999999\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(m.segments, 0); }},
        {"speaker names with a broken entry", u"speakerNames: Speaker 1=Alice|Speaker 2=Bob=Jr\n"_s,
         [](const MeetingMetadata &m) {
             EXPECT_EQ(m.speakerNames, (QMap<QString, QString>{{u"Speaker 1"_s, u"Alice"_s}}));
         }},
        {"speaker names accumulate", u"speakerNames: A=1\nspeakerNames: B=2\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(m.speakerNames.size(), 2); }},
        {"bookmarks untrimmed", u"bookmarks: 0:05, 1:10\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(m.bookmarks, (QSet<QString>{u"0:05"_s, u" 1:10"_s})); }},
        {"indented notes", u"   userNotes: a\\nb\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(m.userNotes, u"a\nb"_s); }},
        {"empty subject keeps the default", u"subject: \nduration: 1:00\n"_s,
         [](const MeetingMetadata &m) {
             EXPECT_EQ(m.subject, QString());
             EXPECT_EQ(m.duration, u"1:00"_s);
         }},
        {"last value wins", u"mode: meeting\nmode: transcription\n"_s,
         [](const MeetingMetadata &m) { EXPECT_EQ(m.mode, u"transcription"_s); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(MeetingLibrary::parseMetaBlock(u"# Title\n\n<!-- MURMO_META\n"_s + c.block + u"MURMO_META -->\n"_s));
    }

    // Without a block: the title line is the subject; closing before opening is no block.
    EXPECT_EQ(MeetingLibrary::parseMetaBlock(u"# Meeting Notes\n\nbody\n"_s).subject, u"Meeting Notes"_s);
    const MeetingMetadata reversed = MeetingLibrary::parseMetaBlock(u"# T\nMURMO_META -->\n<!-- MURMO_META\nmode: x\n"_s);
    EXPECT_EQ(reversed.subject, u"T"_s);
    EXPECT_EQ(reversed.mode, u"meeting"_s);
}

TEST_F(MeetingLibraryTest, TranscriptLineForms)
{
    const std::vector<PastMeetingSegment> s = MeetingLibrary::parseTranscriptLines(
        u"[2:00] Host: hello\n  [2:01] hello\n**[2:02] Host:** \u2B50 hello\n- [ ] not a line\n"
        u"[2:03] Guest: a: b\nplain text\n"_s);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].timestamp, u"2:00"_s);
    EXPECT_EQ(s[0].speakerLabel, u"Host"_s);
    EXPECT_EQ(s[0].text, u"hello"_s);
    EXPECT_EQ(s[1].speakerLabel, u"Speaker 1"_s);
    EXPECT_EQ(s[1].speakerIndex, 0);
    EXPECT_EQ(s[1].text, u"hello"_s);
    EXPECT_EQ(s[2].timestamp, u"2:02"_s);
    EXPECT_EQ(s[2].speakerLabel, u"Host"_s);
    EXPECT_EQ(s[2].text, u"hello"_s);
    EXPECT_EQ(s[3].speakerLabel, u"Guest"_s);
    EXPECT_EQ(s[3].speakerIndex, 1);
    EXPECT_EQ(s[3].text, u"a: b"_s);
    EXPECT_NE(s[0].id, s[2].id);

    // Many speakers: each keeps the index of its first line.
    QString many;
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 40; ++n)
            many += u"[0:%1] Person %2: said\n"_s.arg(n, 2, 10, QChar(u'0')).arg(n);
    }
    const std::vector<PastMeetingSegment> crowd = MeetingLibrary::parseTranscriptLines(many);
    ASSERT_EQ(crowd.size(), 80u);
    for (size_t i = 0; i < crowd.size(); ++i) {
        EXPECT_EQ(crowd[i].speakerIndex, qint64(i % 40));
        EXPECT_EQ(crowd[i].speakerLabel, u"Person %1"_s.arg(i % 40));
    }
}

TEST_F(MeetingLibraryTest, NotesSections)
{
    const QString text = u"# Kickoff\n\n**Date:** x  \n\n## Summary\n\nLine one\nline two\n\n## Key Decisions\n\n- Go\nstray\n\n"
                         u"## Action Items\n\n- [ ] Ship\n- Plain\n\n## Empty\n\n## Agenda\n- item\n\n"
                         u"## My Notes\n\n# Renamed\n## Risks\n- typed by the user\n## Summary\nmine\n\n"
                         u"## Transcript\n\n**[0:01] A:** hi\n"_s;
    const std::optional<EnhancedMeetingNotes> notes = MeetingLibrary::parseNotesSections(text);
    ASSERT_TRUE(notes);
    // Headings typed in the user's notes are part of the notes, not of the document.
    EXPECT_EQ(notes->title, u"Kickoff"_s);
    EXPECT_EQ(notes->summary, u"Line one line two"_s);
    EXPECT_EQ(notes->keyDecisions, QStringList{u"Go"_s});
    EXPECT_EQ(notes->actionItems, (QStringList{u"Ship"_s, u"Plain"_s}));
    ASSERT_EQ(notes->additionalSections.size(), 1u);
    EXPECT_EQ(notes->additionalSections[0].heading, u"Agenda"_s);
    EXPECT_EQ(notes->additionalSections[0].items, QStringList{u"item"_s});

    const auto followUps = MeetingLibrary::parseNotesSections(u"# Title\n\n## Follow-ups\n\n- Call\n"_s);
    ASSERT_TRUE(followUps);
    EXPECT_EQ(followUps->title, u"Title"_s);
    EXPECT_EQ(followUps->followUps, QStringList{u"Call"_s});
    EXPECT_FALSE(MeetingLibrary::parseNotesSections(u"# T\n## Agenda\n- a\n## Transcript\n"_s));
    EXPECT_FALSE(MeetingLibrary::parseNotesSections(u"# T\n## Summary\n\n## Transcript\n"_s));
}

TEST_F(MeetingLibraryTest, ListingLegacyFilesAndOrder)
{
    write(u"meeting_2025-03-03_09-00-00.txt"_s,
          "Meeting Transcript\nSubject: Standup\nDuration: 4:10 | Segments: 9 | Speakers: 2\n\n[0:05] You: hi\n\n[1:00] Bob: yo\n");
    write(u"notes.md"_s, "# Scratch\n\nnothing\n");
    write(u"meeting_2025-03-03_15-30-00.md"_s, "# Meeting Notes\n\n## Transcript\n\n**[0:01] A:** later\n");
    write(u"meeting_2025-03-03_12-00-00.md"_s, "\xff\xfe not utf-8\n");
    write(u"readme.MD"_s, "# ignored\n");
    QDir().mkpath(dir.filePath(u"sub.md"_s));

    const std::vector<PastMeeting> list = MeetingLibrary::loadPastMeetings(dir.path());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, u"meeting_2025-03-03_15-30-00.md"_s);
    EXPECT_EQ(list[0].subject, u"Meeting Notes"_s); // no block: the title line
    EXPECT_EQ(list[0].duration, QString());
    EXPECT_EQ(list[0].meetingTemplate, MeetingTemplate::general);
    EXPECT_EQ(list[0].mode, MeetingMode::meeting);
    // Bytes that are not UTF-8 read as replacement characters: listed, so it can be read and deleted.
    EXPECT_EQ(list[1].id, u"meeting_2025-03-03_12-00-00.md"_s);
    EXPECT_EQ(list[1].content, u"\uFFFD\uFFFD not utf-8\n"_s);
    const PastMeeting &legacy = list[2];
    EXPECT_FALSE(legacy.isMarkdown);
    EXPECT_EQ(legacy.subject, u"Standup"_s);
    EXPECT_EQ(legacy.duration, u"4:10"_s);
    EXPECT_EQ(legacy.segmentCount, 9);
    EXPECT_EQ(legacy.speakerCount, 2);
    EXPECT_EQ(legacy.segments.size(), 2u);
    EXPECT_EQ(legacy.mode, std::nullopt);
    EXPECT_EQ(list[3].id, u"notes.md"_s);
    EXPECT_EQ(list[3].date, distantPast());

    // What the lists show (the index) holds it too, and says once why it reads oddly (a file
    // saved long ago: one just written is read again while its times may still change).
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(u"meeting_2025-03-03_12-00-00.md"_s)).constData(), old, 0), 0);
    LogTail log;
    for (int listing = 0; listing < 2; ++listing) {
        const std::vector<PastMeeting> listed = MeetingLibrary::listPastMeetings(dir.path());
        ASSERT_EQ(listed.size(), 4u);
        EXPECT_EQ(listed[1].id, u"meeting_2025-03-03_12-00-00.md"_s);
    }
    EXPECT_EQ(log.count(u"[Murmo] Meeting file "_s + dir.filePath(u"meeting_2025-03-03_12-00-00.md"_s)
                        + u" holds bytes that are not UTF-8; they read as \uFFFD"_s), 1);

    const LegacyHeader none = MeetingLibrary::parseLegacyHeader(u"Subject: x\n"_s);
    EXPECT_EQ(none.duration, QString());
    EXPECT_EQ(none.segments, 0);

    EXPECT_TRUE(MeetingLibrary::loadPastMeetings(dir.filePath(u"missing"_s)).empty());
}

TEST_F(MeetingLibraryTest, AFullFolderIsListedWholeAndInOrder)
{
    // Enough files for the listing to spread over several threads; every seventh is not UTF-8
    // (listed all the same, without subject or lines).
    constexpr int files = 300;
    for (int i = 0; i < files; ++i) {
        const QDateTime start = kStart.addSecs(qint64(i) * 3600);
        const QString name = u"meeting_%1.md"_s.arg(start.toString(u"yyyy-MM-dd_HH-mm-ss"_s));
        write(name, i % 7 == 3 ? QByteArray("\xff\xfe broken\n")
                               : u"# Meeting %1\n\n## Transcript\n\n**[0:01] A:** said %1\n"_s.arg(i).toUtf8());
    }
    const std::vector<PastMeeting> list = MeetingLibrary::loadPastMeetings(dir.path());
    ASSERT_EQ(list.size(), size_t(files));
    int expected = files - 1;
    for (const PastMeeting &meeting : list) {
        if (expected % 7 == 3) {
            ASSERT_EQ(meeting.subject, QString());
            ASSERT_TRUE(meeting.content.startsWith(u"\uFFFD"_s));
        } else {
            ASSERT_EQ(meeting.subject, u"Meeting %1"_s.arg(expected));
            ASSERT_EQ(meeting.segments.size(), 1u);
            EXPECT_EQ(meeting.segments[0].text, u"said %1"_s.arg(expected));
        }
        --expected;
    }
}

// About 1 MB of text in which the markers the reader looks for repeat on one long line.
std::vector<std::pair<const char *, QString>> hostileTexts()
{
    auto repeated = [](const QString &piece) {
        QString line;
        while (line.size() < 1'000'000)
            line += piece;
        return line;
    };
    return {
        {"opening markers", u"# T\n"_s + repeated(u"<!-- MURMO_META"_s) + u"\n"_s},
        {"closing markers after a block", u"# T\n<!-- MURMO_META\n"_s + repeated(u"MURMO_META -->"_s) + u"\n"_s},
        {"both markers", repeated(u"<!-- MURMO_META MURMO_META --> "_s)},
        {"transcript headings", u"# T\n"_s + repeated(u"## Transcript"_s) + u"\n"_s},
        {"notes headings", u"# T\n## My Notes\n"_s + repeated(u"## My Notes## Summary"_s)},
        {"transcript line starts", repeated(u"**[0:01] A:** \u2B50 "_s)},
        {"a speaker on every line", [] {
             QString lines;
             for (int n = 0; lines.size() < 1'000'000; ++n)
                 lines += u"**[0:01] Speaker %1:** x\n"_s.arg(n);
             return lines;
         }()},
    };
}

TEST_F(MeetingLibraryTest, HostileTextsAreReadInLinearTime)
{
    // Each of these took over a minute when the markers were matched line by line from every
    // occurrence; the test's time-out is the bound.
    int name = 0;
    for (const auto &[what, text] : hostileTexts()) {
        SCOPED_TRACE(what);
        const PastMeeting m = MeetingLibrary::readPastMeeting(u"meeting.md"_s, text);
        EXPECT_EQ(m.content.size(), text.size());
        bool inside = false;
        int kept = 0;
        for (QStringView line : QStringView(text).split(u'\n'))
            kept += MeetingLibrary::isMeetingContentLine(line, inside);
        (void)kept;
        PastMeeting searched;
        searched.content = text;
        (void)MeetingLibrary::searchSnippet(searched, u"MURMO_META --> x"_s);
        write(u"hostile_%1.md"_s.arg(name++), text.toUtf8());
    }
    EXPECT_EQ(MeetingLibrary::loadPastMeetings(dir.path()).size(), hostileTexts().size());
}

TEST_F(MeetingLibraryTest, OnlyRegularFilesOfTheFolderAreRead)
{
    const QByteArray meeting = "# Kept\n\n## Transcript\n\n**[0:01] A:** hi\n";
    write(u"meeting_2025-03-03_09-00-00.md"_s, meeting);
    // A link to a meeting of the same folder is read; links elsewhere, devices and FIFOs are
    // not even opened (a FIFO would block the reader, /dev/zero never end).
    ASSERT_TRUE(QFile::link(dir.filePath(u"meeting_2025-03-03_09-00-00.md"_s), dir.filePath(u"alias.md"_s)));
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, dir.filePath(u"zero.md"_s)));
    QTemporaryDir elsewhere;
    TestEnvironment::writeFile(elsewhere.filePath(u"secret.md"_s), "# Not a meeting of this folder\n");
    ASSERT_TRUE(QFile::link(elsewhere.filePath(u"secret.md"_s), dir.filePath(u"outside.md"_s)));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(u"fifo.md"_s)).constData(), 0600), 0);
    // Over the size cap (a sparse file after its head, so little is written): listed by its
    // head, and logged.
    QFile large(dir.filePath(u"large.md"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.write("# Too long\n\n## Transcript\n\n**[0:01] A:** hi\n"));
    ASSERT_TRUE(large.resize(3 * MeetingLibrary::maxFileBytes));
    large.close();
    QFile atCap(dir.filePath(u"at-cap.txt"_s));
    ASSERT_TRUE(atCap.open(QIODevice::WriteOnly));
    ASSERT_TRUE(atCap.write("Subject: At the cap\n"));
    ASSERT_TRUE(atCap.resize(MeetingLibrary::maxFileBytes));
    atCap.close();

    for (const auto &list : {&MeetingLibrary::listPastMeetings, +[](const QString &d) { return MeetingLibrary::loadPastMeetings(d); }}) {
        LogTail log;
        std::vector<PastMeeting> listed = list(dir.path());
        QStringList ids;
        for (const PastMeeting &m : listed)
            ids << m.id;
        ids.sort();
        // The file at the cap is read; its zero bytes are valid UTF-8.
        EXPECT_EQ(ids, (QStringList{u"alias.md"_s, u"at-cap.txt"_s, u"large.md"_s, u"meeting_2025-03-03_09-00-00.md"_s}));
        for (const PastMeeting &m : listed) {
            if (m.id == u"alias.md"_s) {
                EXPECT_EQ(m.subject, u"Kept"_s);
            } else if (m.id == u"large.md"_s) {
                EXPECT_EQ(m.subject, u"Too long"_s);
            }
        }
        EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Meeting file "_s + dir.filePath(u"large.md"_s) + u" is 25165824 bytes, "
                                 u"over the 8 MB a meeting file holds: it is listed by its first 8 MB"_s));
    }
    // Opened, it shows what its head holds, and says that it is a head; an export copies the
    // whole file (it is the user's), a file within the cap is no head.
    const std::optional<PastMeeting> opened = MeetingLibrary::loadPastMeeting(dir.path(), u"large.md"_s);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->segments.size(), 1u);
    EXPECT_EQ(opened->segments[0].text, u"hi"_s);
    EXPECT_TRUE(opened->headOnly);
    EXPECT_EQ(opened->filePath, dir.filePath(u"large.md"_s));
    QTemporaryDir exports;
    const QString exported = exports.filePath(u"Too long.md"_s);
    ASSERT_TRUE(MeetingLibrary::copyMeetingFile(opened->filePath, exported));
    EXPECT_EQ(QFileInfo(exported).size(), 3 * MeetingLibrary::maxFileBytes);
    EXPECT_EQ(TestEnvironment::readFile(exported), TestEnvironment::readFile(dir.filePath(u"large.md"_s)));
    EXPECT_FALSE(MeetingLibrary::copyMeetingFile(dir.filePath(u"fifo.md"_s), exported)) << "only a regular file";
    EXPECT_EQ(QFileInfo(exported).size(), 3 * MeetingLibrary::maxFileBytes) << "left as it was";
    EXPECT_FALSE(MeetingLibrary::loadPastMeeting(dir.path(), u"at-cap.txt"_s)->headOnly);
}

TEST_F(MeetingLibraryTest, AReloadSeesEveryChangeOfTheFolder)
{
    const QString name = u"meeting_2025-03-03_09-00-00.md"_s;
    const QString path = dir.filePath(name);
    // Old times, as a file saved long ago has: a reload may take over what it read of such a
    // file.
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    auto writeOld = [&](const QString &file, const QByteArray &bytes) {
        write(file, bytes);
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(file)).constData(), old, 0), 0);
    };
    auto meeting = [](const QString &title) {
        return (u"# "_s + title + u"\n\n## Transcript\n\n**[0:01] A:** said\n"_s).toUtf8();
    };
    std::vector<PastMeeting> list;
    // The published list is handed back at every reload, as the recording controller does.
    auto reload = [&] {
        list = MeetingLibrary::loadPastMeetings(dir.path(), std::move(list));
        QStringList out;
        for (const PastMeeting &m : list)
            out << m.subject + u" / "_s + m.displayDate;
        return out;
    };
    writeOld(name, meeting(u"First"_s));
    writeOld(u"other.md"_s, meeting(u"Unchanged"_s));
    EXPECT_EQ(reload(), (QStringList{u"First / Mar 3, 2025, 9:00 AM"_s,
                                     u"Unchanged / "_s + MeetingFile::displayDateTime(distantPast())}));
    const QUuid readOnce = list[1].segments[0].id;
    // Changed in place with the same size and the same modification time: its change time
    // still tells (where the file system's clock has moved on since the last write). The
    // unchanged file is taken over, not read again (a read gives new ids).
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    writeOld(name, meeting(u"Other"_s));
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    const QStringList inPlace = reload();
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
        EXPECT_EQ(inPlace[0], u"Other / Mar 3, 2025, 9:00 AM"_s);
    EXPECT_EQ(list[1].segments[0].id, readOnce);
    // Rewritten just now, twice within the file system's time grain.
    write(name, meeting(u"Third"_s));
    EXPECT_EQ(reload()[0], u"Third / Mar 3, 2025, 9:00 AM"_s);
    write(name, meeting(u"Forth"_s));
    EXPECT_EQ(reload()[0], u"Forth / Mar 3, 2025, 9:00 AM"_s);
    // Another locale dates the list in its own form.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(reload()[0], u"Forth / 3. M\u00E4rz 2025, 09:00"_s);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(reload()[0], u"Forth / Mar 3, 2025, 9:00 AM"_s);

    // A list from before the last load is not taken for the folder's state: the file changed
    // in between, and the load in between saw it.
    std::vector<PastMeeting> stale = list;
    writeOld(u"other.md"_s, meeting(u"Edited"_s)); // same size
    (void)MeetingLibrary::loadPastMeetings(dir.path());
    EXPECT_EQ(MeetingLibrary::loadPastMeetings(dir.path(), std::move(stale))[1].subject, u"Edited"_s);
    // Nor is a meeting of the list that was changed after its load.
    list = MeetingLibrary::loadPastMeetings(dir.path());
    list[1].content = u"# Changed in memory\n"_s;
    EXPECT_EQ(reload()[1], u"Edited / "_s + MeetingFile::displayDateTime(distantPast()));

    write(u"b.md"_s, "# Added\n");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::remove(dir.filePath(u"other.md"_s)));
    EXPECT_EQ(reload(), QStringList{u"Added / "_s + MeetingFile::displayDateTime(distantPast())});
}

// The list entries equal what the full reader makes of the same files, whether they come from
// the files or from the index beside them, and whatever became of the index.
TEST_F(MeetingLibraryTest, TheListShowsWhatTheFilesSay)
{
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    auto writeOld = [&](const QString &file, const QByteArray &bytes) {
        write(file, bytes);
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(file)).constData(), old, 0), 0);
    };
    MeetingRecord withNotes = richMeeting();
    withNotes.enhancedNotes = EnhancedMeetingNotes{.title = u"Pricing call"_s, .summary = u"Agreed."_s};
    writeOld(u"meeting_2025-03-03_14-05-09.md"_s,
             (MeetingFile::notesMarkdown(withNotes) + MeetingFile::metadataBlock(withNotes)).toUtf8());
    writeOld(u"meeting_2025-03-04_09-00-00.md"_s,
             (MeetingFile::notesMarkdown(richMeeting()) + MeetingFile::metadataBlock(richMeeting())).toUtf8());
    writeOld(u"meeting_2025-03-01_09-00-00.txt"_s,
             "Meeting Transcript\nSubject: Standup\nDuration: 4:10 | Segments: 9 | Speakers: 2\n\n[0:05] You: hi\n");
    writeOld(u"notes.md"_s, "# Scratch\n\nnothing\n");
    writeOld(u"meeting_2025-03-02_09-00-00.md"_s, "\xff\xfe not utf-8\n");

    const QString indexPath = dir.filePath(MeetingLibrary::indexFileName);
    auto expectListedAsRead = [&](const char *when) {
        SCOPED_TRACE(when);
        const std::vector<PastMeeting> full = MeetingLibrary::loadPastMeetings(dir.path());
        const std::vector<PastMeeting> listed = MeetingLibrary::listPastMeetings(dir.path());
        ASSERT_EQ(listed.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i) {
            const PastMeeting &a = listed[i], &b = full[i];
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.date, b.date);
            EXPECT_EQ(a.displayDate, b.displayDate);
            EXPECT_EQ(a.subject, b.subject);
            EXPECT_EQ(a.displayTitle(), b.displayTitle());
            EXPECT_EQ(a.duration, b.duration);
            EXPECT_EQ(a.segmentCount, b.segmentCount);
            EXPECT_EQ(a.speakerCount, b.speakerCount);
            EXPECT_EQ(a.enhancedNotes.has_value(), b.enhancedNotes.has_value());
            EXPECT_EQ(a.meetingTemplate, b.meetingTemplate);
            EXPECT_EQ(a.mode, b.mode);
            EXPECT_EQ(a.isMarkdown, b.isMarkdown);
            EXPECT_TRUE(a.content.isEmpty() && a.segments.empty() && a.userNotes.isEmpty());
        }
        EXPECT_TRUE(QFile::exists(indexPath));
    };
    expectListedAsRead("first listing");
    const std::vector<PastMeeting> listed = MeetingLibrary::listPastMeetings(dir.path());
    ASSERT_EQ(listed.size(), 5u); // the file that is not UTF-8 too
    EXPECT_EQ(listed[1].displayTitle(), u"Pricing call"_s);
    EXPECT_EQ(listed[1].meetingTemplate, MeetingTemplate::salesCall);
    expectListedAsRead("from the index");

    // Changed, added and removed files.
    writeOld(u"notes.md"_s, "# Renamed scratch\n");
    writeOld(u"meeting_2025-03-05_09-00-00.md"_s, "# Added\n");
    ASSERT_TRUE(QFile::remove(dir.filePath(u"meeting_2025-03-04_09-00-00.md"_s)));
    expectListedAsRead("after changes");
    EXPECT_EQ(MeetingLibrary::listPastMeetings(dir.path()).back().subject, u"Renamed scratch"_s);

    // Torn, damaged, empty, foreign: each costs a reading of the files, never a meeting.
    const QByteArray good = TestEnvironment::readFile(indexPath);
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QTemporaryDir elsewhere;
    for (const QString &file : QDir(dir.path()).entryList({u"*.md"_s, u"*.txt"_s}, QDir::Files))
        TestEnvironment::writeFile(elsewhere.filePath(file), "# Someone else's\n");
    (void)MeetingLibrary::listPastMeetings(elsewhere.path());
    const QByteArray foreign = TestEnvironment::readFile(elsewhere.filePath(MeetingLibrary::indexFileName));
    for (const QByteArray &index : {good.first(good.size() / 2), flipped, QByteArray(), QByteArray("garbage"), foreign}) {
        TestEnvironment::writeFile(indexPath, index);
        expectListedAsRead("damaged or foreign index");
    }
    ASSERT_TRUE(QFile::remove(indexPath));
    ASSERT_TRUE(QDir().mkpath(indexPath)); // not even a file
    EXPECT_EQ(MeetingLibrary::listPastMeetings(dir.path()).size(), 5u);
}

// At exit the reading stops at the task pool's stop flag, and what was cut short is never
// remembered: no index is written from it, and the next listing reads every file.
TEST_F(MeetingLibraryTest, AListingCutShortAtExitLeavesNoIndex)
{
    for (int i = 0; i < 40; ++i)
        write(u"meeting_2025-03-01_09-%1-00.md"_s.arg(i, 2, 10, QChar(u'0')), "# Sync\n\n## Transcript\n\n**[0:05] Ana:** Hello.\n");
    const QString indexPath = dir.filePath(MeetingLibrary::indexFileName);
    (void)Tasks::shutDown(0); // raises the flag; the pool's own state does not matter here
    EXPECT_TRUE(MeetingLibrary::listPastMeetings(dir.path()).empty());
    EXPECT_TRUE(MeetingLibrary::loadPastMeetings(dir.path()).empty());
    EXPECT_FALSE(QFile::exists(indexPath));
    Tasks::resetForTests();
    EXPECT_EQ(MeetingLibrary::loadPastMeetings(dir.path()).size(), 40u);
    EXPECT_EQ(MeetingLibrary::listPastMeetings(dir.path()).size(), 40u);
    EXPECT_TRUE(QFile::exists(indexPath));
}

TEST_F(MeetingLibraryTest, OneMeetingIsLoadedWholeByItsId)
{
    MeetingFileWriter writer(dir.path());
    ASSERT_TRUE(writer.saveTranscript(richMeeting()));
    const QString id = QFileInfo(writer.currentPath()).fileName();
    const std::optional<PastMeeting> whole = MeetingLibrary::loadPastMeeting(dir.path(), id);
    ASSERT_TRUE(whole.has_value());
    const PastMeeting read = MeetingLibrary::readPastMeeting(id, QString::fromUtf8(TestEnvironment::readFile(writer.currentPath())));
    EXPECT_EQ(whole->content, read.content);
    EXPECT_EQ(whole->segments.size(), 3u);
    EXPECT_EQ(whole->speakerNames, read.speakerNames);
    EXPECT_TRUE(MeetingLibrary::loadPastMeeting(dir.path(), id, false)->segments.empty());
    TestEnvironment::writeFile(dir.filePath(u"../outside.md"_s), "# Outside\n");
    for (const QString &refused : {u"missing.md"_s, u"../outside.md"_s, QString(), QString(MeetingLibrary::indexFileName)})
        EXPECT_FALSE(MeetingLibrary::loadPastMeeting(dir.path(), refused).has_value()) << refused.toStdString();
    QFile::remove(dir.filePath(u"../outside.md"_s));
}

TEST_F(MeetingLibraryTest, DeleteRemovesOnlyTheMeetingFile)
{
    write(u"meeting_2025-03-03_09-00-00.md"_s, "# A\n");
    write(u"keep.txt"_s, "Subject: keep\n");
    std::vector<PastMeeting> list = MeetingLibrary::loadPastMeetings(dir.path());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(MeetingLibrary::deletePastMeeting(dir.path(), list[0]));
    EXPECT_TRUE(MeetingLibrary::deletePastMeeting(dir.path(), list[0])); // already gone: deleted
    PastMeeting outside;
    outside.id = u"../escape.md"_s;
    TestEnvironment::writeFile(dir.filePath(u"../escape.md"_s), "x");
    EXPECT_FALSE(MeetingLibrary::deletePastMeeting(dir.path(), outside));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"../escape.md"_s)));
    // What cannot be removed (here a folder in the name's place) is told, not taken as deleted.
    PastMeeting stuck;
    stuck.id = u"meeting_2025-03-04_09-00-00.md"_s;
    write(stuck.id + u"/inside"_s, "x");
    LogTail log;
    EXPECT_FALSE(MeetingLibrary::deletePastMeeting(dir.path(), stuck));
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Meeting not deleted: "_s + dir.filePath(stuck.id)));
    QDir(dir.filePath(stuck.id)).removeRecursively();
    QFile::remove(dir.filePath(u"../escape.md"_s));
    list = MeetingLibrary::loadPastMeetings(dir.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, u"keep.txt"_s);
}

TEST_F(MeetingLibraryTest, SearchAndSnippets)
{
    PastMeeting a;
    a.subject = u"Budget"_s;
    a.content = u"# Budget\n**Date:** budget day\n\n  **[0:01] A:** the BUDGET is fine  \n"_s;
    PastMeeting b;
    b.content = u"nothing here"_s;
    b.enhancedNotes = EnhancedMeetingNotes{};
    b.enhancedNotes->summary = u"about the budget"_s;
    PastMeeting c;
    c.content = u"unrelated"_s;
    const std::vector<PastMeeting> all = {a, b, c};
    EXPECT_EQ(MeetingLibrary::filteredPastMeetings(all, u"  "_s).size(), 3u);
    const std::vector<PastMeeting> found = MeetingLibrary::filteredPastMeetings(all, u" budget\n"_s);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].enhancedNotes->summary, u"about the budget"_s);

    EXPECT_EQ(MeetingLibrary::searchSnippet(a, u"budget"_s), u"**[0:01] A:** the BUDGET is fine"_s);
    EXPECT_EQ(MeetingLibrary::searchSnippet(a, QString()), std::nullopt);
    EXPECT_EQ(MeetingLibrary::searchSnippet(c, u"budget"_s), std::nullopt);

    // A written file's metadata block is bookkeeping: found by its subject, a meeting shows no
    // snippet from the block's lines; what was said still gives one.
    MeetingRecord record = richMeeting();
    record.subject = u"Quarterly numbers"_s;
    const PastMeeting written = writeAndRead(record, dir.path());
    ASSERT_TRUE(written.content.contains(u"subject: Quarterly numbers"_s));
    for (const QString &query : {u"quarterly"_s, u"segments"_s, u"speakerNames"_s})
        EXPECT_EQ(MeetingLibrary::searchSnippet(written, query), std::nullopt) << qPrintable(query);
    EXPECT_EQ(MeetingLibrary::searchSnippet(written, u"thanks"_s), u"**[1:05] Speaker 2:** \u2b50 Thanks"_s);

    // 100 characters are shown whole; 101 are cut around the match.
    PastMeeting longLine;
    longLine.content = QString(50, u'a') + u"needle"_s + QString(44, u'b');
    EXPECT_EQ(MeetingLibrary::searchSnippet(longLine, u"needle"_s), longLine.content);
    longLine.content += u'b';
    EXPECT_EQ(MeetingLibrary::searchSnippet(longLine, u"NEEDLE"_s),
              u"..."_s + QString(40, u'a') + u"needle"_s + QString(40, u'b') + u"..."_s);

    // Lower-casing "İ" lengthens the text; the cut still lands around the match.
    PastMeeting turkish;
    turkish.content = QString(60, u'\u0130') + u"needle"_s + QString(60, u'x');
    EXPECT_EQ(MeetingLibrary::searchSnippet(turkish, u"needle"_s),
              u"..."_s + QString(40, u'\u0130') + u"needle"_s + QString(40, u'x') + u"..."_s);
}

// The search of the files finds what the rule finds over the whole meetings read from the same
// files (fields that are not in the text as written: an escaped subject, a summary over two
// lines), with the same snippets, in the order of the ids asked for.
TEST_F(MeetingLibraryTest, SearchingTheFilesFindsWhatTheWholeMeetingsHold)
{
    MeetingRecord rich = richMeeting();
    rich.subject = u"Plan a\\b | c"_s;
    rich.enhancedNotes = EnhancedMeetingNotes{.title = u"Quarterly plan"_s, .summary = u"first half"_s};
    MeetingFileWriter(dir.path()).saveTranscript(rich);
    write(u"meeting_2025-03-04_09-00-00.md"_s,
          "# Sync\n\n## Summary\n\nthe budget\nis tight\n\n## Transcript\n\n**[0:01] A:** nothing about it\n");
    write(u"meeting_2025-02-01_09-00-00.txt"_s, "Subject: Legacy budget\nDuration: 1:00 | Segments: 1\n\n[0:01] B: "
                                                "a long line " + QByteArray(120, 'x') + " budget " + QByteArray(60, 'y') + "\n");
    write(u"notes.md"_s, "# Nothing\n\nplain text\n");
    write(u"broken.md"_s, "\xff\xfe not UTF-8 budget");
    // Saved long ago: the second search takes what the first kept.
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    for (const QString &file : QDir(dir.path()).entryList(QDir::Files))
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(file)).constData(), old, 0), 0);
    QStringList ids;
    for (const PastMeeting &m : MeetingLibrary::listPastMeetings(dir.path()))
        ids << m.id;
    ids << u"gone.md"_s << u"../outside.md"_s;
    ASSERT_EQ(ids.size(), 7);

    auto expected = [&](const QStringList &asked, const QString &query) {
        std::vector<MeetingLibrary::PastMeetingSearchHit> hits;
        for (const PastMeeting &m :
             MeetingLibrary::filteredPastMeetings(MeetingLibrary::loadPastMeetings(dir.path(), asked, false), query))
            hits.push_back({m.id, MeetingLibrary::searchSnippet(m, query).value_or(QString())});
        return hits;
    };
    const QStringList queries{u"budget"_s, u" BUDGET "_s, u"is tight"_s, u"budget is"_s, u"a\\b"_s, u"first half"_s,
                              u"quarterly"_s, u"welcome"_s, u"zebra"_s};
    // Twice: the first search reads the files, the second uses what it kept of them.
    for (int round = 0; round < 2; ++round) {
        for (const QString &query : queries) {
            EXPECT_EQ(MeetingLibrary::searchPastMeetings(dir.path(), ids, query), expected(ids, query))
                << query.toStdString() << " round " << round;
        }
    }
    // The own notes, a summary, a legacy line, and a file that is not all UTF-8.
    EXPECT_EQ(MeetingLibrary::searchPastMeetings(dir.path(), ids, u"budget"_s).size(), 4u);
    // The order is the one asked for; a blank query finds every id, without snippets.
    QStringList reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(MeetingLibrary::searchPastMeetings(dir.path(), reversed, u"budget"_s), expected(reversed, u"budget"_s));
    EXPECT_EQ(MeetingLibrary::searchPastMeetings(dir.path(), ids, u"  "_s).size(), size_t(ids.size()));
}

// What the search kept of a file is used only while the file is as it was: a file saved again,
// edited in place by another program, renamed or deleted is searched as it is now.
TEST_F(MeetingLibraryTest, TheSearchSeesEveryChangeOfTheFiles)
{
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    auto writeOld = [&](const QString &file, const QByteArray &bytes) {
        write(file, bytes);
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(file)).constData(), old, 0), 0);
    };
    const QString a = u"meeting_2025-03-03_09-00-00.md"_s;
    const QString b = u"meeting_2025-03-04_09-00-00.md"_s;
    auto found = [&](const QStringList &ids, const QString &query) {
        QStringList out;
        for (const auto &hit : MeetingLibrary::searchPastMeetings(dir.path(), ids, query))
            out << hit.id + u": "_s + hit.snippet;
        return out;
    };
    writeOld(a, "# A\n\n## Transcript\n\n**[0:01] A:** apples\n");
    writeOld(b, "# B\n\n## Transcript\n\n**[0:01] B:** pears\n");
    EXPECT_EQ(found({a, b}, u"apples"_s), QStringList{a + u": **[0:01] A:** apples"_s});
    // Edited in place, same size and times: the change time tells (where the file system's
    // clock has moved on since the last write).
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath(a)).constData(), &before), 0);
    writeOld(a, "# A\n\n## Transcript\n\n**[0:01] A:** melon\n");
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath(a)).constData(), &after), 0);
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
        EXPECT_EQ(found({a, b}, u"melon"_s), QStringList{a + u": **[0:01] A:** melon"_s});
        EXPECT_EQ(found({a, b}, u"apples"_s), QStringList());
    }
    // Edited with another size.
    writeOld(a, "# A\n\n## Transcript\n\n**[0:01] A:** melons\n");
    EXPECT_EQ(found({a, b}, u"melon"_s), QStringList{a + u": **[0:01] A:** melons"_s});
    // Saved again just now, twice within the file times' grain.
    write(b, "# B\n\n## Transcript\n\n**[0:01] B:** plums\n");
    EXPECT_EQ(found({a, b}, u"plums"_s), QStringList{b + u": **[0:01] B:** plums"_s});
    write(b, "# B\n\n## Transcript\n\n**[0:01] B:** kiwis\n");
    EXPECT_EQ(found({a, b}, u"kiwis"_s), QStringList{b + u": **[0:01] B:** kiwis"_s});
    // Renamed and deleted.
    const QString renamed = u"meeting_2025-03-05_09-00-00.md"_s;
    ASSERT_TRUE(QFile::rename(dir.filePath(b), dir.filePath(renamed)));
    EXPECT_EQ(found({a, b, renamed}, u"kiwis"_s), QStringList{renamed + u": **[0:01] B:** kiwis"_s});
    ASSERT_TRUE(QFile::remove(dir.filePath(a)));
    EXPECT_EQ(found({a, renamed}, u"melon"_s), QStringList());
    // A replaced by a FIFO: never opened.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(a)).constData(), 0600), 0);
    EXPECT_EQ(found({a, renamed}, u"b"_s), QStringList{renamed + u": **[0:01] B:** kiwis"_s});

    // At exit the search ends early; what it read is not kept half.
    (void)Tasks::shutDown(0);
    EXPECT_TRUE(MeetingLibrary::searchPastMeetings(dir.path(), {renamed}, u"kiwis"_s).empty());
    Tasks::resetForTests();
    EXPECT_EQ(found({renamed}, u"kiwis"_s).size(), 1);
}

// Texts past the memory budget are left out of what the search keeps and read at each search:
// every meeting is still found, the newest from memory.
TEST_F(MeetingLibraryTest, TextsPastTheBudgetAreReadAgain)
{
    const qint64 perFile = 7 * 1024 * 1024;
    const int files = int(MeetingLibrary::searchTextBytes / perFile) + 2;
    QStringList ids;
    for (int i = files - 1; i >= 0; --i) {
        const QString name = u"meeting_2025-03-%1_09-00-00.md"_s.arg(i + 1, 2, 10, QChar(u'0'));
        write(name, "# M\n\n" + QByteArray(perFile, 'x') + "\nneedle " + QByteArray::number(i) + "\n");
        const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(name)).constData(), old, 0), 0);
        ids << name;
    }
    for (int round = 0; round < 3; ++round) {
        const auto hits = MeetingLibrary::searchPastMeetings(dir.path(), ids, u"needle"_s);
        ASSERT_EQ(hits.size(), size_t(files)) << round;
        EXPECT_EQ(hits.back().snippet, u"needle 0"_s);
    }
    // The oldest file changes while it is not kept: the change is found.
    write(ids.back(), "# M\n\nneedle changed\n");
    EXPECT_EQ(MeetingLibrary::searchPastMeetings(dir.path(), ids, u"needle"_s).back().snippet, u"needle changed"_s);
}

TEST_F(MeetingLibraryTest, ContentLineFilter)
{
    const QString text = MeetingFile::notesMarkdown(richMeeting()) + MeetingFile::metadataBlock(richMeeting())
        + u"-->\n"_s;
    QStringList kept;
    bool inside = false;
    for (const QString &line : text.split(u'\n')) {
        if (MeetingLibrary::isMeetingContentLine(line, inside))
            kept << line.trimmed();
    }
    EXPECT_EQ(kept, (QStringList{u"## My Notes"_s, u"check [the] budget"_s, u"second line"_s,
                                 u"**[0:01] Alice:** Welcome: all"_s, u"**[1:05] Speaker 2:** \u2B50 Thanks"_s,
                                 u"**[1:10] Alice:** Next"_s}));
    EXPECT_FALSE(inside);
}

} // namespace
