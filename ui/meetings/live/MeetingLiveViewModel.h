#pragma once

#include "LiveSegmentListModel.h"
#include "SpeakerChipListModel.h"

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
    Q_PROPERTY(QString flowingText READ flowingText NOTIFY flowingTextChanged)
    Q_PROPERTY(bool showSpeakerChips READ showSpeakerChips NOTIFY speakerChipsChanged)
    Q_PROPERTY(LiveSegmentListModel *segments READ segments CONSTANT)
    Q_PROPERTY(SpeakerChipListModel *speakers READ speakers CONSTANT)
    Q_PROPERTY(int editingSpeakerId READ editingSpeakerId NOTIFY editingSpeakerIdChanged)
    Q_PROPERTY(QString editingSpeakerName READ editingSpeakerName WRITE setEditingSpeakerName NOTIFY
                   editingSpeakerNameChanged)
    Q_PROPERTY(QString userNotes READ userNotes WRITE setUserNotes NOTIFY userNotesChanged)

public:
    struct Services {
        MeetingSessionEngine *engine = nullptr; // required; outlives the view model
        // Replaces the clipboard's contents with the text.
        std::function<void(const QString &)> setClipboardText;
    };

    static constexpr int noSpeaker = -1;

    explicit MeetingLiveViewModel(Services services, QObject *parent = nullptr);
    // The live screen's page of the meetings tab (MeetingScreens.cpp), a child of the tab.
    static QObject *make(const MeetingTabServices &services, MeetingTabViewModel &tab);

    bool isTranscription() const;
    QString title() const;
    QString emptyExplanation() const;
    bool showNotesEditor() const { return !isTranscription(); }
    bool hasSegments() const { return segments_->count() > 0; }
    QString flowingText() const { return flowingText_; }
    bool showSpeakerChips() const { return speakers_->count() >= 2; }
    LiveSegmentListModel *segments() const { return segments_; }
    SpeakerChipListModel *speakers() const { return speakers_; }
    int editingSpeakerId() const { return editingSpeakerId_; }
    QString editingSpeakerName() const { return editingSpeakerName_; }
    void setEditingSpeakerName(const QString &name);
    QString userNotes() const;
    void setUserNotes(const QString &notes);

    // Opens the rename field on a speaker (holding its custom name, else empty); a field open
    // on another speaker moves here and what was typed there is dropped.
    Q_INVOKABLE void beginSpeakerRename(int speakerId);
    // Return in the field: stores the cleaned name (cleanSpeakerName), or removes the custom
    // name when nothing is left, and closes the field.
    Q_INVOKABLE void commitSpeakerRename(int speakerId);
    Q_INVOKABLE void toggleBookmark(int segmentIndex);
    // Puts exactly the engine's transcript text on the clipboard.
    Q_INVOKABLE void copyTranscript();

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
    // The number of segments changed: the view scrolls to the latest line.
    void scrollToLatest();

private:
    void syncFromEngine();

    Services services_;
    QPointer<MeetingSessionEngine> engine_;
    LiveSegmentListModel *segments_;
    SpeakerChipListModel *speakers_;
    bool transcription_ = false;
    QString flowingText_;
    QString userNotes_;
    int editingSpeakerId_ = noSpeaker;
    QString editingSpeakerName_;
};
