#include "KeptChunkAudio.h"
#include "MeetingFile.h"
#include "MeetingLibrary.h"

#include "LogTail.h"
#include "MeetingRecordFixture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace MeetingRecordFixture;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

Speaker speaker(qint64 id, const QString &label)
{
    return Speaker{id, label, u"A"_s, speakerColorForId(id)};
}

MeetingRecord oneSegmentMeeting()
{
    MeetingRecord record;
    record.segments = {segment(0, 5.2, speaker(0, u"Speaker 1"_s), u"Hello everyone."_s)};
    record.recordingStart = kStart;
    record.elapsedTime = 75.4;
    return record;
}

QString read(const QString &path)
{
    return QString::fromUtf8(TestEnvironment::readFile(path));
}

class MeetingFileTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    QTemporaryDir dir;
};

TEST_F(MeetingFileTest, OneSegmentMeetingMatchesTheGoldenFile)
{
    MeetingFileWriter writer(dir.path());
    LogTail log;
    ASSERT_TRUE(writer.saveTranscript(oneSegmentMeeting()));
    const QString path = dir.filePath(u"meeting_2025-03-03_14-05-09.md"_s);
    EXPECT_EQ(writer.currentPath(), path);
    EXPECT_EQ(TestEnvironment::readFile(path),
              TestEnvironment::readFile(qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/one-segment.md"_s));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting transcript saved to "_s + path));
}

TEST_F(MeetingFileTest, DocumentSectionsAndHeaderLines)
{
    MeetingRecord record = oneSegmentMeeting();
    record.subject = u"Weekly sync"_s;
    record.meetingTemplate = MeetingTemplate::sprintPlanning;
    EnhancedMeetingNotes notes;
    notes.summary = u"We agreed."_s;
    notes.actionItems = {u"Ship it"_s};
    notes.followUps = {u"Call back"_s};
    notes.additionalSections = {{u"Risks"_s, {u"none"_s}}}; // not part of this document
    record.enhancedNotes = notes;
    record.userNotes = u"\n  first\nsecond  \n\n"_s;

    const QString doc = MeetingFile::notesMarkdown(record);
    EXPECT_TRUE(doc.startsWith(u"# Weekly sync\n\n"_s)) << doc.toStdString(); // empty notes title falls back
    EXPECT_TRUE(doc.contains(u"**Template:** Sprint Planning  \n\n## Summary\n\nWe agreed.\n\n"
                             u"## Action Items\n\n- [ ] Ship it\n\n## Follow-ups\n\n- Call back\n\n"
                             u"## My Notes\n\nfirst\nsecond\n\n## Transcript\n\n"_s))
        << doc.toStdString();
    EXPECT_FALSE(doc.contains(u"Key Decisions"_s));
    EXPECT_FALSE(doc.contains(u"Risks"_s));

    record.enhancedNotes->title = u"Sprint 12"_s;
    EXPECT_TRUE(MeetingFile::notesMarkdown(record).startsWith(u"# Sprint 12\n\n"_s));

    // The user's notes are written once, in the document: the block does not repeat them.
    const QString block = MeetingFile::metadataBlock(record);
    EXPECT_TRUE(block.endsWith(u"\ntemplate: sprintPlanning\nmode: meeting\nMURMO_META -->\n"_s))
        << block.toStdString();
    EXPECT_FALSE(block.contains(u"first"_s));

    record.userNotes = u" \n\t \n"_s;
    EXPECT_FALSE(MeetingFile::notesMarkdown(record).contains(u"## My Notes"_s));
}

// Whatever a meeting holds, its file is one the library reads whole: the user's notes are
// kept to what a meeting keeps, a transcript too long for the file keeps its first lines, and
// each cut says so in the file; a document that cannot fit at all is not written (told).
TEST_F(MeetingFileTest, TheFileNeverOutgrowsWhatTheLibraryReads)
{
    struct Case {
        const char *name;
        std::function<void(MeetingRecord &)> fill;
        QString said; // in the file after the cut
    };
    const QString line = u"And the numbers went on "_s;
    const QString notes = u"Mine: "_s + line.repeated(8'000'000 / 24).trimmed(); // 7,999,997 characters
    const Case cases[] = {
        {"8 MB of own notes", [&](MeetingRecord &r) { r.userNotes = notes; },
         u"*7,899,997 more characters of these notes were not kept: a meeting keeps 100,000 characters of notes.*"_s},
        // Eight lines of a megabyte fit beside the first one.
        {"a transcript of 12 MB", [&](MeetingRecord &r) {
             for (int i = 1; i <= 12; ++i)
                 r.segments.push_back(segment(i, 10.0 * i, speaker(0, u"Speaker 1"_s), line.repeated(1'000'000 / 24)));
         },
         u"*The last 4 lines of the transcript were not kept: a meeting file holds at most 8 MB.*"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MeetingFileWriter writer(folder.path());
        MeetingRecord record = oneSegmentMeeting();
        record.subject = u"Budget"_s;
        c.fill(record);
        LogTail log;
        ASSERT_TRUE(writer.saveTranscript(record));
        const QByteArray bytes = TestEnvironment::readFile(writer.currentPath());
        EXPECT_LE(bytes.size(), MeetingLibrary::maxFileBytes);
        const QString text = QString::fromUtf8(bytes);
        EXPECT_TRUE(text.contains(c.said)) << qPrintable(text.right(600));
        EXPECT_EQ(text.count(u"## My Notes"_s), record.userNotes.isEmpty() ? 0 : 1);
        EXPECT_FALSE(text.contains(u"userNotes: "_s));
        // Read back whole: the block at its end is there, and so is the first line said.
        const std::vector<PastMeeting> listed = MeetingLibrary::loadPastMeetings(folder.path());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].subject, u"Budget"_s);
        ASSERT_FALSE(listed[0].segments.empty());
        EXPECT_EQ(listed[0].segments[0].text, u"Hello everyone."_s);
        if (!record.userNotes.isEmpty()) {
            // The notes' first 100,000 characters, then the line that tells of the rest.
            EXPECT_EQ(listed[0].userNotes, notes.first(MeetingFile::maxUserNotesChars).trimmed() + u"\n\n"_s + c.said);
        }
        EXPECT_FALSE(log.contains(u"ERROR: Meeting transcript not saved"_s));
    }

    // Notes that alone outgrow the file (never a model's answer, which is cut on arrival): no
    // file, and the log says why.
    QTemporaryDir folder;
    MeetingFileWriter writer(folder.path());
    MeetingRecord record = oneSegmentMeeting();
    record.enhancedNotes = EnhancedMeetingNotes{.summary = line.repeated(9'000'000 / 24)};
    LogTail log;
    EXPECT_FALSE(writer.saveTranscript(record));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(log.contains(u"over the 8 MB a meeting file holds"_s));
}

TEST_F(MeetingFileTest, TranscriptOrderNamesBookmarksAndStamps)
{
    MeetingRecord record;
    record.recordingStart = kStart;
    const Speaker one = speaker(0, u"Speaker 1"_s);
    const Speaker two = speaker(1, u"Speaker 2"_s);
    // Arrival order differs from transcript order.
    record.segments = {
        segment(2, 3725.9, one, u"late"_s),
        segment(1, 4.0, two, u"second"_s),
        segment(0, 4.0, one, u"first"_s),
    };
    record.speakerNames = {{0, u"Alice"_s}, {7, u"Nobody"_s}};
    record.bookmarks = {1, 2, 99};
    const QString doc = MeetingFile::notesMarkdown(record);
    EXPECT_TRUE(doc.contains(u"**Attendees:** Alice, Speaker 2  \n"_s)) << doc.toStdString();
    EXPECT_TRUE(doc.contains(u"**[0:04] Alice:** first\n\n**[0:04] Speaker 2:** \u2B50 second\n\n"
                             u"**[62:05] Alice:** \u2B50 late\n\n"_s))
        << doc.toStdString();
    EXPECT_EQ(record.segments[0].index, 2); // the record's own list keeps its order

    const QString block = MeetingFile::metadataBlock(record);
    EXPECT_TRUE(block.contains(u"\nspeakerNames: Speaker 1=Alice\nbookmarks: 0:04,62:05\n"_s)) << block.toStdString();

    EXPECT_EQ(MeetingFile::transcriptText(record),
              u"[0:04] Alice: first\n\n[0:04] Speaker 2: second\n\n[62:05] Alice: late"_s);
    record.subject = u"Sync"_s;
    EXPECT_TRUE(MeetingFile::transcriptText(record).startsWith(u"Subject: Sync\n\n\n\n[0:04]"_s));
    record.segments.clear();
    EXPECT_EQ(MeetingFile::transcriptText(record), u"Subject: Sync\n\n"_s);

    EXPECT_EQ(MeetingFile::elapsedString(3725.9), u"62:05"_s);
    EXPECT_EQ(MeetingFile::elapsedString(4503), u"75:03"_s);
    EXPECT_EQ(MeetingFile::elapsedString(0), u"0:00"_s);
}

// The start as the user's locale writes a date and a time, to the minute: the C locale's
// short time carries seconds, which are left out.
TEST_F(MeetingFileTest, DisplayDateFollowsTheLocaleWithoutSeconds)
{
    const QDateTime start(QDate(2026, 12, 10), QTime(8, 52, 37));
    struct Case {
        const char *name;
        QLocale locale;
        QString shown;
    };
    const Case cases[] = {
        {"C", QLocale::c(), u"10 Dec 2026, 08:52"_s},
        {"American English", QLocale(QLocale::English, QLocale::UnitedStates), u"Dec 10, 2026, 8:52 AM"_s},
        {"German", QLocale(QLocale::German, QLocale::Germany), u"10. Dez. 2026, 08:52"_s},
    };
    for (const Case &c : cases) {
        const QString shown = MeetingFile::displayDateTime(start, c.locale);
        EXPECT_FALSE(shown.contains(u"37"_s)) << c.name << ": " << qPrintable(shown);
        // Spaces differ between ICU releases (U+202F before AM): compared with plain spaces.
        EXPECT_EQ(QString(shown).replace(u'\u202f', u' '), QString(c.shown).replace(u'\u202f', u' ')) << c.name;
    }
}

TEST_F(MeetingFileTest, LineBreaksInTitleAndNamesStayOnTheirLine)
{
    MeetingRecord record = oneSegmentMeeting();
    record.subject = u"Plan\n## Summary\r\nsegments: 0"_s;
    record.speakerNames = {{0, u"Al\nice"_s}};
    const QString doc = MeetingFile::notesMarkdown(record);
    EXPECT_TRUE(doc.startsWith(u"# Plan ## Summary segments: 0\n\n"_s)) << doc.toStdString();
    EXPECT_TRUE(doc.contains(u"**Attendees:** Al ice  \n"_s));
    EXPECT_TRUE(doc.contains(u"**[0:05] Al ice:** Hello"_s));

    // A transcript line stays one line, and its name holds no ": " for a reader to split at:
    // a no-break space looks the same.
    record.speakerNames = {{0, u"Ops: Carol"_s}};
    record.segments[0].text = u"first\nsecond\r\n[0:09] Eve: third"_s;
    EXPECT_TRUE(MeetingFile::notesMarkdown(record).contains(
        u"\n**[0:05] Ops:\u00A0Carol:** first second [0:09] Eve: third\n\n"_s))
        << MeetingFile::notesMarkdown(record).toStdString();
}

TEST_F(MeetingFileTest, EmptyMeetingWritesNothing)
{
    MeetingFileWriter writer(dir.path());
    LogTail log;
    MeetingRecord record = oneSegmentMeeting();
    record.segments.clear();
    EXPECT_FALSE(writer.saveTranscript(record));
    EXPECT_FALSE(writer.resaveWithEnhancedNotes(record));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(log.text(), QString());
}

TEST_F(MeetingFileTest, NewMeetingNeverReplacesAnotherAndResavesKeepThePath)
{
    const QString taken = dir.filePath(u"meeting_2025-03-03_14-05-09.md"_s);
    TestEnvironment::writeFile(taken, "an earlier meeting\n");

    MeetingFileWriter writer(dir.path());
    MeetingRecord record = oneSegmentMeeting();
    ASSERT_TRUE(writer.saveTranscript(record));
    const QString path = dir.filePath(u"meeting_2025-03-03_14-05-09_2.md"_s);
    EXPECT_EQ(writer.currentPath(), path);
    EXPECT_EQ(read(taken), u"an earlier meeting\n"_s);

    // The stop clears meetingStartTime. A re-save with late chunks and no notes yet (the
    // wrap-up, the quit) does not claim notes.
    record.meetingStartTime.reset();
    {
        LogTail plain;
        ASSERT_TRUE(writer.resaveWithEnhancedNotes(record));
        EXPECT_FALSE(plain.contains(u"enhanced notes"_s)) << qPrintable(plain.text());
        EXPECT_TRUE(plain.contains(u"[Murmo] Meeting transcript saved to "_s + path));
    }
    // Notes arrive later and the file is rewritten in place.
    record.enhancedNotes = EnhancedMeetingNotes{u"Kickoff"_s, {}, u"Done."_s, {}, {}, {}, {}, {}};
    LogTail log;
    ASSERT_TRUE(writer.resaveWithEnhancedNotes(record));
    EXPECT_TRUE(log.contains(u"[Murmo] Meeting re-saved with enhanced notes"_s));
    EXPECT_TRUE(read(path).startsWith(u"# Kickoff\n\n**Date:** Mar 3, 2025, 2:05 PM  \n"_s)) << read(path).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // The suffixed file is listed with its start.
    const std::vector<PastMeeting> listed = MeetingLibrary::loadPastMeetings(dir.path());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].date, kStart);
    EXPECT_EQ(listed[1].date, kStart);

    // A re-save without any start writes nothing.
    record.recordingStart.reset();
    EXPECT_FALSE(writer.resaveWithEnhancedNotes(record));
}

TEST_F(MeetingFileTest, FailedWriteIsLoggedAsAnErrorAndTheNextSaveSucceeds)
{
    // A read-only folder; root writes into those, so for root the folder's name is taken by a
    // plain file instead.
    const QString folder = dir.filePath(u"meetings"_s);
    const bool root = geteuid() == 0;
    if (root) {
        TestEnvironment::writeFile(folder, "not a folder");
    } else {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0500), 0);
    }

    MeetingFileWriter writer(folder);
    const MeetingRecord record = oneSegmentMeeting();
    LogTail log;
    EXPECT_FALSE(writer.saveTranscript(record));
    const QString path = folder + u"/meeting_2025-03-03_14-05-09.md"_s;
    EXPECT_TRUE(log.contains(u"[Murmo] ERROR: Meeting transcript not saved to "_s + path)) << log.text().toStdString();
    EXPECT_FALSE(log.contains(u"Meeting transcript saved to"_s));
    EXPECT_EQ(record.segments.size(), 1u);
    EXPECT_FALSE(QFile::exists(path));

    if (root) {
        ASSERT_TRUE(QFile::remove(folder));
    } else {
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    EXPECT_TRUE(writer.resaveWithEnhancedNotes(record));
    EXPECT_TRUE(read(path).contains(u"Hello everyone."_s));
}

// The meetings folder and any parent it needs are made private: they hold what was said.
TEST_F(MeetingFileTest, MissingFolderIsCreatedPrivate)
{
    MeetingFileWriter writer(dir.filePath(u"a/b/meetings"_s));
    EXPECT_TRUE(writer.saveTranscript(oneSegmentMeeting()));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"a/b/meetings/meeting_2025-03-03_14-05-09.md"_s)));
    for (const QString &folder : {u"a"_s, u"a/b"_s, u"a/b/meetings"_s}) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(folder);
    }
    EXPECT_EQ(MeetingFileWriter().directory(), QDir::homePath() + u"/.murmo/meetings"_s);
}

// A name made of a title fits any folder and the save dialog: at most 255 bytes of UTF-8 with
// its ".md", cut between user-perceived characters, no hidden file, no folder in it, nothing
// the dialog's name field reads as more than one name.
TEST_F(MeetingFileTest, ExportNamesFitTheFolder)
{
    const QString accented = u"e\u0301"_s; // e and a combining acute: one character, 3 bytes
    struct Case {
        const char *name;
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {"short title kept", u"Budget #21"_s, u"Budget #21.md"_s},
        {"330 ASCII characters", QString(330, u'x'), QString(252, u'x') + u".md"_s},
        {"two-byte letters cut at 252 bytes", QString(200, u'\u00E9'), QString(126, u'\u00E9') + u".md"_s},
        {"never inside a character", u"a"_s + accented.repeated(110), u"a"_s + accented.repeated(83) + u".md"_s},
        {"four-byte characters kept whole", u"\U0001F600"_s.repeated(70), u"\U0001F600"_s.repeated(63) + u".md"_s},
        {"leading dots: no hidden file", u"..notes"_s, u"notes.md"_s},
        {"leading blanks and dots", u" . plan"_s, u"plan.md"_s},
        {"a slash names no folder", u"Q1/Q2"_s, u"Q1_Q2.md"_s},
        {"control characters", u"a\nb\tc"_s, u"a b c.md"_s},
        // The save dialog reads quotes as a list of names and "~" as a home folder.
        {"double quotes", u"Review of \"Atlas\" launch"_s, u"Review of 'Atlas' launch.md"_s},
        {"a leading tilde", u"~root"_s, u"root.md"_s},
        {"nothing left", u"..."_s, u"Meeting.md"_s},
    };
    for (const Case &c : cases) {
        const QString name = MeetingFile::exportFileName(c.title, u"Meeting.md"_s);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_LE(name.toUtf8().size(), 255) << c.name;
    }
}

// The line that names kept audio takes the text in its place, or goes with the empty line
// after it (the segment count follows) when nothing was said; no other line or quote of it.
TEST_F(MeetingFileTest, AKeptAudioLineTakesItsText)
{
    const QString name = u"meeting_2025-03-03_14-05-09-chunk1.wav"_s;
    const QString mark = KeptChunkAudio::lineText(name);
    EXPECT_EQ(KeptChunkAudio::fileNameIn(mark), name);
    EXPECT_EQ(KeptChunkAudio::fileNameIn(u"[Audio not transcribed, kept in ../x.wav]"_s), std::nullopt);
    EXPECT_EQ(KeptChunkAudio::fileNameIn(u"said: "_s + mark), std::nullopt);
    MeetingRecord record = oneSegmentMeeting();
    record.segments.push_back(segment(1, 9, speaker(0, u"Speaker 1"_s), mark));
    record.userNotes = u"Quote: "_s + mark; // in the user's notes: not a line
    record.bookmarks = {1};
    const QString text = MeetingFile::notesMarkdown(record) + MeetingFile::metadataBlock(record);

    const std::optional<QString> spoken = KeptChunkAudio::withTranscribedLine(text, name, u"We move\ntwo services."_s);
    ASSERT_TRUE(spoken);
    EXPECT_TRUE(spoken->contains(u"**[0:09] Speaker 1:** \u2B50 We move two services.\n"_s)) << qPrintable(*spoken);
    EXPECT_EQ(spoken->count(mark), 1) << "the user's notes keep their quote";
    const PastMeeting read = MeetingLibrary::readPastMeeting(u"m.md"_s, *spoken);
    ASSERT_EQ(read.segments.size(), 2u);
    EXPECT_EQ(read.segments[1].text, u"We move two services."_s);

    const std::optional<QString> silent = KeptChunkAudio::withTranscribedLine(text, name, QString());
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->contains(u"[0:09]"_s));
    EXPECT_TRUE(silent->contains(u"Hello everyone.\n\n\n\n<!-- MURMO_META"_s)) << qPrintable(*silent);
    EXPECT_TRUE(silent->contains(u"\nsegments: 1\n"_s));
    EXPECT_EQ(MeetingLibrary::readPastMeeting(u"m.md"_s, *silent).segments.size(), 1u);

    EXPECT_EQ(KeptChunkAudio::withTranscribedLine(text, u"other.wav"_s, u"x"_s), std::nullopt);
    EXPECT_TRUE(KeptChunkAudio::belongsTo(name, u"meeting_2025-03-03_14-05-09.md"_s));
    EXPECT_TRUE(KeptChunkAudio::belongsTo(u"meeting_2025-03-03_14-05-09-chunk1_2.wav"_s, u"meeting_2025-03-03_14-05-09.md"_s));
    EXPECT_FALSE(KeptChunkAudio::belongsTo(name, u"meeting_2025-03-03_14-05-09_2.md"_s));
    EXPECT_FALSE(KeptChunkAudio::belongsTo(u"meeting_2025-03-03_14-05-09_2-chunk1.wav"_s, u"meeting_2025-03-03_14-05-09.md"_s));
}

} // namespace
