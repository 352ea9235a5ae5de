#include "FakeSessionEngine.h"
#include "MeetingFile.h"
#include "MeetingLiveViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Live {
    FakeSessionEngine engine;
    QStringList clipboard;
    MeetingLiveViewModel model{{.engine = &engine, .setClipboardText = [this](const QString &text) { clipboard << text; }}};
};

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

} // namespace

TEST(MeetingLiveViewModel, RenameInPlace)
{
    struct Case {
        const char *name;
        QString typed;
        std::optional<QString> stored; // none: no custom name
    };
    const Case cases[] = {
        {"spaces around are trimmed, inner ones kept", u"  Team lead  "_s, u"Team lead"_s},
        {"a line break inside becomes a space", u"Team\nlead"_s, u"Team lead"_s},
        {"a Windows line break inside becomes one space", u"Team\r\nlead"_s, u"Team lead"_s},
        {"line breaks and tabs at the ends are trimmed", u"\n\tAna\n"_s, u"Ana"_s},
        {"blank removes the custom name", u"   "_s, std::nullopt},
        {"empty removes the custom name", u""_s, std::nullopt},
    };
    for (const Case &c : cases) {
        Live live;
        live.engine.names = {{1, u"Old"_s}};
        live.engine.addSegment(testSegment(0, 1, u"hi"_s, 0));
        live.engine.addSegment(testSegment(1, 2, u"yo"_s, 1));
        live.model.beginSpeakerRename(1);
        EXPECT_EQ(live.model.editingSpeakerName(), u"Old"_s) << c.name;
        live.model.setEditingSpeakerName(c.typed);
        live.model.commitSpeakerRename(1);
        EXPECT_EQ(live.model.editingSpeakerId(), MeetingLiveViewModel::noSpeaker) << c.name;
        if (c.stored)
            EXPECT_EQ(live.engine.names.value(1), *c.stored) << c.name;
        else
            EXPECT_FALSE(live.engine.names.contains(1)) << c.name;
        // The chip and the rows show the result at once.
        EXPECT_EQ(live.model.speakers()->index(1, 0).data(SpeakerChipListModel::NameRole).toString(),
                  c.stored.value_or(u"Speaker 1"_s))
            << c.name;
        EXPECT_EQ(live.model.segments()->index(1, 0).data(LiveSegmentListModel::SpeakerNameRole).toString(),
                  c.stored.value_or(u"Speaker 1"_s))
            << c.name;
    }
}

TEST(MeetingLiveViewModel, MovingTheFieldDropsWhatWasTyped)
{
    Live live;
    live.engine.names = {{0, u"Me"_s}};
    live.model.beginSpeakerRename(1);
    EXPECT_EQ(live.model.editingSpeakerName(), QString()); // no custom name: the empty field
    live.model.setEditingSpeakerName(u"Typed but not saved"_s);
    live.model.beginSpeakerRename(0);
    EXPECT_EQ(live.model.editingSpeakerId(), 0);
    EXPECT_EQ(live.model.editingSpeakerName(), u"Me"_s);
    EXPECT_FALSE(live.engine.names.contains(1));
}

TEST(MeetingLiveViewModel, SegmentsInTimeOrderWithoutReset)
{
    Live live;
    QSignalSpy resets(live.model.segments(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(live.model.segments(), &QAbstractItemModel::rowsInserted);
    live.engine.addSegment(testSegment(2, 20, u"third"_s));
    live.engine.addSegment(testSegment(0, 5, u"first"_s));
    live.engine.addSegment(testSegment(3, 10, u"second b"_s));
    live.engine.addSegment(testSegment(1, 10, u"second a"_s)); // same time: index decides
    EXPECT_EQ(column(*live.model.segments(), LiveSegmentListModel::TextRole),
              (QStringList{u"first"_s, u"second a"_s, u"second b"_s, u"third"_s}));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 4);
    EXPECT_EQ(inserted[3][1].toInt(), 1); // "second a" went in at its place
    // A vanished line goes away alone.
    live.engine.segmentList.erase(live.engine.segmentList.begin());
    emit live.engine.segmentsChanged();
    EXPECT_EQ(column(*live.model.segments(), LiveSegmentListModel::TextRole),
              (QStringList{u"first"_s, u"second a"_s, u"second b"_s}));
    EXPECT_EQ(resets.count(), 0);
}

TEST(MeetingLiveViewModel, RowValues)
{
    Live live;
    live.engine.addSegment(testSegment(0, 3725.9, u"[Transcription failed]"_s));
    live.engine.addSegment(testSegment(1, 3726, u"not [Transcription failed]"_s));
    const LiveSegmentListModel &rows = *live.model.segments();
    EXPECT_EQ(rows.index(0, 0).data(LiveSegmentListModel::TimeTextRole).toString(), u"62:05"_s);
    EXPECT_TRUE(rows.index(0, 0).data(LiveSegmentListModel::FailedRole).toBool());
    EXPECT_FALSE(rows.index(1, 0).data(LiveSegmentListModel::FailedRole).toBool());
    // HSV, not HSL: hue 0.58 at saturation 0.65 and value 0.75.
    const QColor tint = rows.index(0, 0).data(LiveSegmentListModel::SpeakerTintRole).value<QColor>();
    EXPECT_NEAR(tint.hsvHueF(), 0.58, 0.002);
    EXPECT_NEAR(tint.hsvSaturationF(), 0.65, 0.002);
    EXPECT_NEAR(tint.valueF(), 0.75, 0.002);
}

TEST(MeetingLiveViewModel, BookmarksByIndex)
{
    Live live;
    live.engine.addSegment(testSegment(4, 1, u"mic"_s, 0));
    live.engine.addSegment(testSegment(4, 1.5, u"call"_s, 1)); // the same chunk from the call
    live.engine.addSegment(testSegment(5, 2, u"other"_s, 0));
    QSignalSpy changed(live.model.segments(), &QAbstractItemModel::dataChanged);
    live.model.toggleBookmark(4);
    EXPECT_EQ(live.engine.marks, QSet<qint64>{4});
    EXPECT_EQ(column(*live.model.segments(), LiveSegmentListModel::BookmarkedRole),
              (QStringList{u"true"_s, u"true"_s, u"false"_s}));
    EXPECT_EQ(changed.count(), 2); // only the two rows of that index
    live.model.toggleBookmark(4);
    EXPECT_TRUE(live.engine.marks.isEmpty());
    EXPECT_EQ(column(*live.model.segments(), LiveSegmentListModel::BookmarkedRole),
              (QStringList{u"false"_s, u"false"_s, u"false"_s}));
}

TEST(MeetingLiveViewModel, ModeTable)
{
    struct Case {
        MeetingMode mode;
        QString title;
        QString explanation;
        bool notesEditor;
    };
    const Case cases[] = {
        {MeetingMode::meeting, u"Live transcript"_s, u"Words appear after each pause, labeled by who said them."_s, true},
        {MeetingMode::transcription, u"Transcript"_s, u"Words appear a moment after they’re said."_s, false},
    };
    for (const Case &c : cases) {
        Live live;
        live.engine.mode = c.mode;
        live.engine.changed();
        EXPECT_EQ(live.model.title(), c.title);
        EXPECT_EQ(live.model.emptyExplanation(), c.explanation);
        EXPECT_EQ(live.model.showNotesEditor(), c.notesEditor);
        EXPECT_FALSE(live.model.hasSegments());
    }
}

// A meeting whose sound server is gone, or that has no microphone, says which until it records
// again.
TEST(MeetingLiveViewModel, ItSaysWhileTheMeetingDoesNotRecord)
{
    Live live;
    QSignalSpy told(&live.model, &MeetingLiveViewModel::recordingChanged);
    live.engine.active = true;
    live.engine.changed();
    EXPECT_EQ(live.model.notRecordingText(), QString());
    live.engine.hearing = false;
    live.engine.changed();
    EXPECT_TRUE(live.model.notRecordingText().startsWith(u"Not recording: the sound server cannot be reached."_s));
    live.engine.changed();
    EXPECT_EQ(told.count(), 1);
    // The server answers, and has no microphone: it says what is missing now.
    live.engine.missing = InputLoss::NoMicrophone;
    live.engine.changed();
    EXPECT_EQ(live.model.notRecordingText(), u"Not recording: no microphone is connected. Recording goes on once one "
                                             u"is, and the transcript marks the gap."_s);
    EXPECT_EQ(told.count(), 2);
    live.engine.hearing = true;
    live.engine.changed();
    EXPECT_EQ(live.model.notRecordingText(), QString());
    EXPECT_EQ(told.count(), 3);
}

TEST(MeetingLiveViewModel, FlowingTextOfATranscription)
{
    Live live;
    live.engine.mode = MeetingMode::transcription;
    live.engine.addSegment(testSegment(1, 4, u"world."_s));
    live.engine.addSegment(testSegment(0, 0, u"Hello"_s));
    EXPECT_EQ(live.model.flowingText(), u"Hello world."_s);
}

TEST(MeetingLiveViewModel, ChipsOnlyFromTwoSpeakers)
{
    Live live;
    live.engine.addSegment(testSegment(0, 5, u"a"_s, 2));
    live.engine.addSegment(testSegment(1, 6, u"b"_s, 2));
    EXPECT_FALSE(live.model.showSpeakerChips());
    live.engine.addSegment(testSegment(2, 1, u"c"_s, 0)); // earlier in time: first appearance
    EXPECT_TRUE(live.model.showSpeakerChips());
    EXPECT_EQ(column(*live.model.speakers(), SpeakerChipListModel::NameRole),
              (QStringList{u"You"_s, u"Speaker 2"_s}));
}

TEST(MeetingLiveViewModel, CopyPutsExactlyTheTranscriptText)
{
    Live live;
    live.model.copyTranscript(); // disabled without segments
    EXPECT_TRUE(live.clipboard.isEmpty());
    live.engine.subjectText = u"Weekly"_s;
    live.engine.transcript = u"Subject: Weekly\n\n[0:01] Ana: hi"_s;
    live.engine.addSegment(testSegment(0, 1, u"hi"_s));
    live.model.copyTranscript();
    EXPECT_EQ(live.clipboard, QStringList{live.engine.transcript});
}

TEST(MeetingLiveViewModel, ScrollsOnlyWhenTheCountChanges)
{
    Live live;
    QSignalSpy scrolls(&live.model, &MeetingLiveViewModel::scrollToLatest);
    live.engine.addSegment(testSegment(0, 1, u"one"_s, 0));
    live.engine.addSegment(testSegment(1, 2, u"two"_s, 1));
    EXPECT_EQ(scrolls.count(), 2);
    live.model.toggleBookmark(0);
    live.model.beginSpeakerRename(1);
    live.model.setEditingSpeakerName(u"Bo"_s);
    live.model.commitSpeakerRename(1);
    live.model.setUserNotes(u"note"_s);
    live.engine.elapsed = 99;
    live.engine.changed();
    emit live.engine.segmentsChanged(); // the same list again
    EXPECT_EQ(scrolls.count(), 2);
}

TEST(MeetingLiveViewModel, NotesEditorWritesTheEngineOncePerChange)
{
    Live live;
    QSignalSpy notes(&live.model, &MeetingLiveViewModel::userNotesChanged);
    live.model.setUserNotes(u"a"_s);
    live.model.setUserNotes(u"a"_s); // the editor echoing its own text: nothing moves
    EXPECT_EQ(live.engine.notesText, u"a"_s);
    EXPECT_EQ(live.engine.calls.count(u"setUserNotes"_s), 1);
    EXPECT_EQ(notes.count(), 1);
}

// The notes editor holds at most one block of notesEditorLimits (characters and lines): a paste
// or a drop that would pass them goes in whole, in its place, and what the editor cannot hold is
// kept after it and told. Typing in the editor keeps what is kept.
TEST(MeetingLiveViewModel, NotesBeyondTheEditorAreKeptInOrder)
{
    const qsizetype most = MeetingLiveViewModel::notesEditorLimits.chars;
    const qsizetype lines = MeetingLiveViewModel::notesEditorLimits.lines;
    const QString big = QString(most, u'p');
    const struct
    {
        const char *name;
        QString editor;
        int start, end;
        QString inserted;
        QString notes;  // the notes afterwards
        qsizetype kept; // characters beyond the editor
        int cursor;
    } cases[] = {
        {"a paste that fits", u"ab"_s, 1, 1, u"XY"_s, u"aXYb"_s, 0, 3},
        {"over a selection", u"abcd"_s, 1, 3, u"X"_s, u"aXd"_s, 0, 2},
        {"a paste past the end", u"ab"_s, 1, 1, big, u"a"_s + big + u"b"_s, 2, int(most)},
        {"a selection out of range", u"ab"_s, 5, 9, u"X"_s, u"abX"_s, 0, 3},
        {"a paste of many lines", u""_s, 0, 0, u"x\n"_s.repeated(int(lines) + 100), u"x\n"_s.repeated(int(lines) + 100), 200,
         int(2 * lines)},
    };
    for (const auto &c : cases) {
        Live live;
        live.model.setUserNotes(c.editor);
        const int cursor = live.model.insertIntoNotes(c.editor, c.start, c.end, c.inserted);
        EXPECT_EQ(live.engine.notesText, c.notes) << c.name;
        EXPECT_EQ(live.model.userNotes(), c.notes) << c.name;
        EXPECT_EQ(live.model.notesEditorText(), c.notes.first(c.notes.size() - c.kept)) << c.name;
        EXPECT_EQ(live.model.notesKeptText().isEmpty(), c.kept == 0) << c.name;
        EXPECT_EQ(cursor, c.cursor) << c.name;
    }

    // Typing goes into the editor's part; what is kept stays after it, and is said.
    Live live;
    live.model.insertIntoNotes(QString(), 0, 0, big + u"tail"_s);
    EXPECT_EQ(live.model.notesKeptText(), u"4 more characters are kept after these notes."_s);
    live.model.setNotesEditorText(u"short"_s);
    EXPECT_EQ(live.engine.notesText, u"shorttail"_s);
    EXPECT_EQ(live.model.notesEditorText(), u"short"_s);
    // Notes from elsewhere (another screen, the engine) fill the editor up to its bound.
    live.engine.notesText = big + u"\U0001F600"_s;
    live.engine.changed();
    EXPECT_EQ(live.model.notesEditorText(), big);
    EXPECT_EQ(live.model.notesKeptText(), u"2 more characters are kept after these notes."_s);
}

// A meeting keeps at most MeetingFile::maxUserNotesChars of the user's notes: a paste of 8 MB
// gives the engine (and so the file, the notes request and the e-mail) its first part, and the
// editor says how much was not kept; the next change that fits says nothing of it.
TEST(MeetingLiveViewModel, APasteBeyondWhatAMeetingKeepsIsCutAndTold)
{
    Live live;
    live.model.setUserNotes(u"Agenda"_s);
    const QString paste = QString(8'000'000, u'p');
    live.model.insertIntoNotes(u"Agenda"_s, 6, 6, paste);
    EXPECT_EQ(live.engine.notesText.size(), MeetingFile::maxUserNotesChars);
    EXPECT_TRUE(live.engine.notesText.startsWith(u"Agendappp"_s));
    EXPECT_EQ(live.model.userNotes(), live.engine.notesText);
    EXPECT_TRUE(live.model.notesKeptText().startsWith(
        QLocale().toString(7'900'006) + u" characters were not kept: a meeting keeps "_s
        + QLocale().toString(qint64(100'000)) + u" characters of notes. "_s))
        << qPrintable(live.model.notesKeptText());

    // Typed over: the editor's part shrinks, nothing more is lost, and the note of the cut goes.
    live.model.setNotesEditorText(u"Agenda"_s);
    EXPECT_EQ(live.engine.notesText.size(), MeetingFile::maxUserNotesChars - MeetingLiveViewModel::notesEditorLimits.chars + 6);
    EXPECT_FALSE(live.model.notesKeptText().contains(u"not kept"_s));
}
