#pragma once

#include "LiveMeetingFile.h"
#include "MeetingFile.h"
#include "MeetingFolderLock.h"
#include "MeetingPorts.h"
#include "MeetingTypes.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the user sets for the meeting being recorded or under review (its title, notes, speaker
// names, bookmarks, mode, template and the notes made for it), and the meeting's copy on disk
// while it is recorded (LiveMeetingFile.h). Every setter that changes what the meeting's file
// holds marks it changed: while recording the live copy is written within its gap (also before
// the meeting's first line, once it has notes), during the review the owner's `reviewEdited`
// writes the meeting's file. Title, mode and template set during a review are the next
// meeting's: they change no file.
//
// Main thread only (the live copy's writes run on its own queue).
class LiveMeeting final
{
public:
    struct Hooks {
        // Whether a meeting is being recorded now.
        std::function<bool()> recording;
        // What the user set changed the finished meeting's file (no meeting is recorded).
        std::function<void()> reviewEdited;
    };

    // `current` gives what the live copy holds now, nothing when there is none (see
    // LiveMeetingFile).
    LiveMeeting(std::shared_ptr<MeetingClock> clock, LiveMeetingFile::Current current, Hooks hooks);

    LiveMeeting(const LiveMeeting &) = delete;
    LiveMeeting &operator=(const LiveMeeting &) = delete;

    // --- What the user sets ----------------------------------------------------------------------
    QString subject() const { return subject_; }
    void setSubject(const QString &subject);
    QString userNotes() const { return userNotes_; }
    void setUserNotes(const QString &notes);
    MeetingMode meetingMode() const { return meetingMode_; }
    void setMeetingMode(MeetingMode mode);
    MeetingTemplate meetingTemplate() const { return meetingTemplate_; }
    void setMeetingTemplate(MeetingTemplate meetingTemplate);
    QMap<qint64, QString> speakerNames() const { return speakerNames_; }
    void setSpeakerNames(const QMap<qint64, QString> &names);
    QSet<qint64> bookmarks() const { return bookmarks_; }
    void setBookmarks(const QSet<qint64> &bookmarks);
    std::optional<EnhancedMeetingNotes> enhancedNotes() const { return enhancedNotes_; }
    // Notes the user edited.
    void setEnhancedNotes(const EnhancedMeetingNotes &notes);
    // Notes made or refined by the notes service: the caller writes them where they belong.
    void setNotesMade(EnhancedMeetingNotes notes) { enhancedNotes_ = std::move(notes); }

    // A new meeting starts: its notes, speaker names, bookmarks and notes made are empty (the
    // title, mode and template stay).
    void beginMeeting();
    // The review closes: its title, notes and notes made go.
    void clearReview();
    // A fresh page: the notes go with their review.
    void clearUserNotes() { userNotes_.clear(); }
    // Puts what the user set into `record`.
    void fillRecord(MeetingRecord &record) const;

    // --- The live copy (LiveMeetingFile) ---------------------------------------------------------
    // A line came, after the ones before it: written within the gap.
    void lineAdded(const TranscriptSegment &segment) { file_.lineAdded(segment); }
    // Lines told before were taken back or replaced: written whole within the gap.
    void linesChanged() { file_.linesChanged(); }
    void writeNow(std::shared_ptr<const MeetingFolderLock> hold = nullptr) { file_.writeNow(std::move(hold)); }
    void discard(const QString &meetingPath) { file_.discard(meetingPath); }
    bool keep(const LiveMeetingFile::Snapshot &snapshot) { return file_.keep(snapshot); }
    bool lastWriteFailed() const { return file_.lastWriteFailed(); }
    void waitUntilIdle() { file_.waitUntilIdle(); }

private:
    // A change to what the meeting's file holds.
    void edited();
    // A change to what only the meeting being recorded holds.
    void editedWhileRecording();

    Hooks hooks_;
    QString subject_;
    QString userNotes_;
    MeetingMode meetingMode_ = MeetingMode::meeting;
    MeetingTemplate meetingTemplate_ = MeetingTemplate::general;
    QMap<qint64, QString> speakerNames_;
    QSet<qint64> bookmarks_;
    std::optional<EnhancedMeetingNotes> enhancedNotes_;
    LiveMeetingFile file_;
};
