/*
 * Mirrors the session engine's state for the live transcript screen and writes the user's edits
 * back to it. Both engine signals lead to one full sync, which compares fresh values with the
 * cached ones and signals the differences. Edits to names and bookmarks go to the engine alone and
 * return through that sync, while notes are stored here first and then handed over. Notes are one
 * string split at a length: the editor shows the front, the tail is kept behind it.
 */
#include "MeetingLiveViewModel.h"

#include "MeetingEngine.h"
#include "MeetingFile.h"
#include "MeetingSessionEngine.h"
#include "MeetingTabServices.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

// services_ is declared before engine_, so engine_ can be set from it after the move. The closing
// sync fills the caches before the first property is read.
MeetingLiveViewModel::MeetingLiveViewModel(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)), engine_(services_.engine),
      segments_(new LiveSegmentListModel(this)), speakers_(new SpeakerChipListModel(this))
{
    Q_ASSERT(engine_);
    connect(engine_, &MeetingSessionEngine::segmentsChanged, this, &MeetingLiveViewModel::syncFromEngine);
    connect(engine_, &MeetingSessionEngine::stateChanged, this, &MeetingLiveViewModel::syncFromEngine);
    syncFromEngine();
}

QObject *MeetingLiveViewModel::make(const MeetingTabServices &services, MeetingTabViewModel &tab)
{
    return new MeetingLiveViewModel({.engine = &services.engine->session(),
                                     .setClipboardText = services.setClipboardText,
                                     .clipboardText = services.clipboardText},
                                    &tab);
}

bool MeetingLiveViewModel::isTranscription() const
{
    return transcription_;
}

QString MeetingLiveViewModel::title() const
{
    return transcription_ ? u"Transcript"_s : u"Live transcript"_s;
}

QString MeetingLiveViewModel::emptyExplanation() const
{
    return transcription_ ? u"Words appear a moment after they’re said."_s
                          : u"Words appear after each pause, labeled by who said them."_s;
}

QString MeetingLiveViewModel::notRecordingText() const
{
    switch (loss_) {
    case InputLoss::None:
        break;
    case InputLoss::SoundServer:
        return u"Not recording: the sound server cannot be reached. Recording goes on when it is back, and the "
               u"transcript marks the gap."_s;
    case InputLoss::NoMicrophone:
        return u"Not recording: no microphone is connected. Recording goes on once one is, and the transcript "
               u"marks the gap."_s;
    }
    return {};
}

void MeetingLiveViewModel::syncFromEngine()
{
    if (!engine_)
        return;
    // The mode comes first because the flowing text below is built according to it.
    const bool transcription = engine_->meetingMode() == MeetingMode::transcription;
    if (transcription != transcription_) {
        transcription_ = transcription;
        emit modeChanged();
    }
    const InputLoss loss = engine_->inputLoss();
    if (loss != loss_) {
        loss_ = loss;
        emit recordingChanged();
    }
    if (engine_->liveSaveFailed() != notKept_) {
        notKept_ = engine_->liveSaveFailed();
        emit notKeptChanged();
    }

    const int countBefore = segments_->count();
    const bool chipsBefore = showSpeakerChips();
    const QMap<qint64, QString> names = engine_->speakerNames();
    segments_->sync(engine_->segments(), names, engine_->bookmarks());

    // The engine lists segments in order of arrival; the rows are already in time order, so the
    // speakers are collected from them.
    std::vector<TranscriptSegment> ordered;
    ordered.reserve(static_cast<std::size_t>(segments_->count()));
    for (int row = 0; row < segments_->count(); ++row)
        ordered.push_back(segments_->segmentAt(row));
    speakers_->sync(uniqueSpeakers(ordered), names);
    if (chipsBefore != showSpeakerChips())
        emit speakerChipsChanged();

    if (segments_->count() != countBefore) {
        // hasSegments flips just between none and some: going from 0 to 3 lines emits both
        // signals, from 3 to 4 only the scroll.
        if ((countBefore == 0) != (segments_->count() == 0))
            emit segmentsChanged();
        emit scrollToLatest();
    }

    const QString flowing = transcription_ ? joinedText(*segments_) : QString();
    if (flowing != flowingText_) {
        flowingText_ = flowing;
        emit flowingTextChanged();
    }

    const QString notes = engine_->userNotes();
    // The notes changed outside this class: the editor is offered all of them and takeNotes trims
    // it to the first block. Text written from here is already equal and keeps its split.
    if (notes != userNotes_)
        takeNotes(notes, notes.size());
}

// Has to run before takeNotes, whose signal makes the view read notesKeptText. The count is
// overwritten at each change, so the message goes once a change fits.
qsizetype MeetingLiveViewModel::keep(QString &notes)
{
    notesDropped_ = MeetingFile::cutToKeptNotes(notes);
    return notesDropped_;
}

void MeetingLiveViewModel::takeNotes(const QString &notes, qsizetype editorLength)
{
    // keep() may have cut the notes shorter than the editor's text, and first() needs a length
    // within the string.
    editorLength = std::min(editorLength, notes.size());
    if (!notes.isEmpty())
        editorLength = std::min(editorLength, TextBlocks::blockEnd(notes, 0, notesEditorLimits));
    // Both fields are set before the signal, so that a reader does not get a split that belongs to
    // other text.
    userNotes_ = notes;
    notesEditorLength_ = editorLength;
    emit userNotesChanged();
}

QString MeetingLiveViewModel::joinedText(const LiveSegmentListModel &segments)
{
    QStringList texts;
    texts.reserve(segments.count());
    for (int row = 0; row < segments.count(); ++row)
        texts << segments.segmentAt(row).text;
    return texts.join(u' ');
}

void MeetingLiveViewModel::setEditingSpeakerName(const QString &name)
{
    if (name == editingSpeakerName_)
        return;
    editingSpeakerName_ = name;
    emit editingSpeakerNameChanged();
}

QString MeetingLiveViewModel::userNotes() const
{
    return userNotes_;
}

void MeetingLiveViewModel::setUserNotes(const QString &notes)
{
    // The editor writes every keystroke; echoing the same text back would move its cursor.
    if (notes == userNotes_)
        return;
    QString kept = notes;
    keep(kept);
    // Stored before the engine is told: should it signal at once, syncFromEngine finds equal text
    // and leaves the editor alone.
    takeNotes(kept, kept.size());
    if (engine_)
        engine_->setUserNotes(kept);
}

void MeetingLiveViewModel::setNotesEditorText(const QString &text)
{
    if (text.size() == notesEditorLength_ && QStringView(userNotes_).first(notesEditorLength_) == text)
        return;
    // With 8,000 characters in the editor and 2,000 behind it, typing one gives 10,001, and at
    // least one moves behind the editor. Deleting one gives 9,999 and an editor of 7,999: the tail
    // is not pulled up.
    QString notes = text + userNotes_.sliced(notesEditorLength_);
    keep(notes);
    takeNotes(notes, text.size());
    if (engine_)
        engine_->setUserNotes(notes);
}

QString MeetingLiveViewModel::notKeptText() const
{
    return notKept_ ? MeetingTexts::meetingNotKeptWhileRecording() : QString();
}

QString MeetingLiveViewModel::notesKeptText() const
{
    const qsizetype kept = userNotes_.size() - notesEditorLength_;
    QStringList said;
    // What the last change could not put in the notes, first: it is gone from them.
    if (notesDropped_ > 0) {
        said << QLocale().toString(notesDropped_)
                    + (notesDropped_ == 1 ? u" character was not kept"_s : u" characters were not kept"_s)
                    + u": a meeting keeps %1 characters of notes."_s.arg(QLocale().toString(MeetingFile::maxUserNotesChars));
    }
    if (kept > 0) {
        said << QLocale().toString(kept) + (kept == 1 ? u" more character is kept after these notes."_s
                                                      : u" more characters are kept after these notes."_s);
    }
    return said.join(u' ');
}

int MeetingLiveViewModel::insertIntoNotes(const QString &editorText, int start, int end, const QString &inserted)
{
    // An end before the start becomes an empty selection. "hello world" with 6, 11 and "there"
    // gives "hello there" and the cursor at 11.
    start = std::clamp<int>(start, 0, int(editorText.size()));
    end = std::clamp<int>(end, start, int(editorText.size()));
    const QString text = editorText.first(start) + inserted + editorText.sliced(end);
    QString notes = text + userNotes_.sliced(std::min(notesEditorLength_, userNotes_.size()));
    keep(notes);
    takeNotes(notes, text.size());
    if (engine_)
        engine_->setUserNotes(notes);
    // A paste that runs past the block leaves the cursor at the editor's end.
    return int(std::min<qsizetype>(start + inserted.size(), notesEditorLength_));
}

QString MeetingLiveViewModel::clipboardText(bool selection) const
{
    return services_.clipboardText ? services_.clipboardText(selection) : QString();
}

void MeetingLiveViewModel::beginSpeakerRename(int speakerId)
{
    if (!engine_)
        return;
    const QMap<qint64, QString> names = engine_->speakerNames();
    // The name is set before the id, so the field opens with its text. Beginning again on the same
    // speaker throws away what was typed.
    setEditingSpeakerName(names.value(speakerId));
    if (editingSpeakerId_ != speakerId) {
        editingSpeakerId_ = speakerId;
        emit editingSpeakerIdChanged();
    }
}

void MeetingLiveViewModel::commitSpeakerRename(int speakerId)
{
    if (!engine_)
        return;
    // Works on a copy of the map: the engine takes the names as a whole, so the other speakers'
    // entries have to go back with it.
    QMap<qint64, QString> names = engine_->speakerNames();
    const QString name = cleanSpeakerName(editingSpeakerName_);
    if (name.isEmpty())
        names.remove(speakerId);
    else
        names.insert(speakerId, name);
    engine_->setSpeakerNames(names);
    if (editingSpeakerId_ != noSpeaker) {
        editingSpeakerId_ = noSpeaker;
        emit editingSpeakerIdChanged();
    }
}

QString MeetingLiveViewModel::cleanSpeakerName(const QString &name)
{
    // The two-character break stands first so that the pair becomes one space: "Ann\r\nLee" turns
    // into "Ann Lee". Two separate breaks give two spaces.
    static const QRegularExpression lineBreaks(u"\r\n|[\n\r\v\f\u0085\u2028\u2029]"_s);
    QString cleaned = name.trimmed();
    cleaned.replace(lineBreaks, u" "_s);
    return cleaned;
}

void MeetingLiveViewModel::toggleBookmark(int segmentIndex)
{
    if (!engine_)
        return;
    QSet<qint64> bookmarks = engine_->bookmarks();
    if (!bookmarks.remove(segmentIndex))
        bookmarks.insert(segmentIndex);
    engine_->setBookmarks(bookmarks);
}

void MeetingLiveViewModel::copyTranscript()
{
    // Without lines the clipboard keeps what it holds.
    if (!engine_ || !hasSegments() || !services_.setClipboardText)
        return;
    services_.setClipboardText(engine_->transcriptText());
}
