#pragma once

#include "LiveSegmentListModel.h"
#include "SpeakerChipListModel.h"
#include "TextBlocks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class MeetingSessionEngine;
class MeetingTabViewModel;
struct MeetingTabServices;

// The live recording screen of the meetings tab: the transcript as it grows (a segment list in
// meeting mode, one flowing text in transcription mode), the speaker chips with renaming in
// place, bookmarks, the copy button and the user's notes. Custom names, bookmarks and notes are
// written straight into the engine; the only state here is the rename field.
//
// The list scrolls to its end (scrollToLatest) only when the number of segments changes, never
// on a rename, a bookmark or a clock tick.
//
// Main thread only.
class MeetingLiveViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meetings tab")
    Q_PROPERTY(bool isTranscription READ isTranscription NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString emptyExplanation READ emptyExplanation NOTIFY modeChanged)
    Q_PROPERTY(bool showNotesEditor READ showNotesEditor NOTIFY modeChanged)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY segmentsChanged)
    // Empty while the meeting records; else why it does not (its sound server is gone, or no
    // microphone is plugged in).
    Q_PROPERTY(QString notRecordingText READ notRecordingText NOTIFY recordingChanged)
    Q_PROPERTY(QString flowingText READ flowingText NOTIFY flowingTextChanged)
    Q_PROPERTY(bool showSpeakerChips READ showSpeakerChips NOTIFY speakerChipsChanged)
    Q_PROPERTY(LiveSegmentListModel *segments READ segments CONSTANT)
    Q_PROPERTY(SpeakerChipListModel *speakers READ speakers CONSTANT)
    Q_PROPERTY(int editingSpeakerId READ editingSpeakerId NOTIFY editingSpeakerIdChanged)
    Q_PROPERTY(QString editingSpeakerName READ editingSpeakerName WRITE setEditingSpeakerName NOTIFY
                   editingSpeakerNameChanged)
    Q_PROPERTY(QString userNotes READ userNotes WRITE setUserNotes NOTIFY userNotesChanged)
    // The notes editor holds the notes' first block (notesEditorLimits); what lies beyond
    // (a paste that did not fit) is kept after them, unseen while typing, and counted here.
    Q_PROPERTY(QString notesEditorText READ notesEditorText WRITE setNotesEditorText NOTIFY userNotesChanged)
    Q_PROPERTY(QString notesKeptText READ notesKeptText NOTIFY userNotesChanged)
    // "This meeting is not being saved…" while its copy on disk cannot be written.
    Q_PROPERTY(QString notKeptText READ notKeptText NOTIFY notKeptChanged)

public:
    struct Services {
        MeetingSessionEngine *engine = nullptr; // required; outlives the view model
        // Replaces the clipboard's contents with the text.
        std::function<void(const QString &)> setClipboardText;
        // The clipboard's text, or the selection's (X11's middle-click paste) with `selection`.
        std::function<QString(bool selection)> clipboardText;
    };

    // A text editor lays its whole text out once, and its paragraph again at each keystroke:
    // the notes editor keeps the notes' first block of these bounds, which it types into
    // without delay whatever the script.
    static constexpr TextBlocks::Limits notesEditorLimits{.chars = 8000, .lines = 200};

    static constexpr int noSpeaker = -1;

    explicit MeetingLiveViewModel(Services services, QObject *parent = nullptr);
    // The live screen's page of the meetings tab (MeetingScreens.cpp), a child of the tab.
    static QObject *make(const MeetingTabServices &services, MeetingTabViewModel &tab);

    bool isTranscription() const;
    QString title() const;
    QString emptyExplanation() const;
    bool showNotesEditor() const { return !isTranscription(); }
    bool hasSegments() const { return segments_->count() > 0; }
    QString notRecordingText() const;
    QString flowingText() const { return flowingText_; }
    bool showSpeakerChips() const { return speakers_->count() >= 2; }
    LiveSegmentListModel *segments() const { return segments_; }
    SpeakerChipListModel *speakers() const { return speakers_; }
    int editingSpeakerId() const { return editingSpeakerId_; }
    QString editingSpeakerName() const { return editingSpeakerName_; }
    void setEditingSpeakerName(const QString &name);
    QString userNotes() const;
    void setUserNotes(const QString &notes);
    QString notesEditorText() const { return userNotes_.first(notesEditorLength_); }
    // The editor's whole text (a keystroke): the notes become it and the part kept beyond it.
    void setNotesEditorText(const QString &text);
    // "N more characters are kept after these notes.", or empty when the editor holds them all;
    // after a change that took the notes past what a meeting keeps (MeetingFile::
    // maxUserNotesChars, the end cut off), "M characters were not kept: …" first.
    QString notesKeptText() const;
    QString notKeptText() const;

    // Opens the rename field on a speaker (holding its custom name, else empty); a field open
    // on another speaker moves here and what was typed there is dropped.
    Q_INVOKABLE void beginSpeakerRename(int speakerId);
    // Return in the field: stores the cleaned name (cleanSpeakerName), or removes the custom
    // name when nothing is left, and closes the field.
    Q_INVOKABLE void commitSpeakerRename(int speakerId);
    Q_INVOKABLE void toggleBookmark(int segmentIndex);
    // Puts exactly the engine's transcript text on the clipboard.
    Q_INVOKABLE void copyTranscript();
    // A paste (or a drop) into the notes editor, which holds `editorText` with [start, end)
    // selected: the notes get `inserted` there, and the editor keeps the first block
    // (notesEditorLimits) of its new text, the rest going before what is kept already.
    // Returns where the editor's cursor goes. Text from outside is put in this way, never by
    // the editor itself, which would lay a paste of megabytes out in one step.
    Q_INVOKABLE int insertIntoNotes(const QString &editorText, int start, int end, const QString &inserted);
    Q_INVOKABLE QString clipboardText(bool selection) const;

    // A speaker name as it may go into the meeting file: white space (line breaks too) trimmed
    // from both ends, every inner line break a space, so that a pasted name can never break a
    // transcript line or a metadata entry.
    static QString cleanSpeakerName(const QString &name);
    // Every segment text in time order, joined by single spaces.
    static QString joinedText(const LiveSegmentListModel &segments);

signals:
    void modeChanged();
    void segmentsChanged();
    void flowingTextChanged();
    void speakerChipsChanged();
    void editingSpeakerIdChanged();
    void editingSpeakerNameChanged();
    void userNotesChanged();
    void recordingChanged();
    void notKeptChanged();
    // The number of segments changed: the view scrolls to the latest line.
    void scrollToLatest();

private:
    void syncFromEngine();
    // The notes as they are now; the editor keeps their first `editorLength` characters, or
    // less to stay within notesEditorLimits.
    void takeNotes(const QString &notes, qsizetype editorLength);
    // Cuts `notes` to what a meeting keeps and remembers how much was left out (0: nothing).
    qsizetype keep(QString &notes);

    Services services_;
    QPointer<MeetingSessionEngine> engine_;
    InputLoss loss_ = InputLoss::None; // what the engine's meeting misses (None: it records, or none runs)
    LiveSegmentListModel *segments_;
    SpeakerChipListModel *speakers_;
    bool transcription_ = false;
    bool notKept_ = false;
    QString flowingText_;
    QString userNotes_;
    qsizetype notesEditorLength_ = 0; // the editor holds userNotes_.first(notesEditorLength_)
    qsizetype notesDropped_ = 0;      // what the last change could not add to the notes
    int editingSpeakerId_ = noSpeaker;
    QString editingSpeakerName_;
};
