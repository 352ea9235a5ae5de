/*
 * Holds what the user sets for a meeting and passes each change on to the file it belongs in.
 * Setters for content that a finished meeting's file also takes go through edited, which picks the
 * live copy or the review; those for title, mode and template go through editedWhileRecording,
 * which does nothing outside a recording. fillRecord copies the values into a record for writing.
 */
#include "LiveMeeting.h"

#include <utility>

LiveMeeting::LiveMeeting(std::shared_ptr<MeetingClock> clock, LiveMeetingFile::Current current, Hooks hooks)
    : hooks_(std::move(hooks)),
      file_(std::move(clock), std::move(current))
{
}

void LiveMeeting::setSubject(const QString &subject)
{
    if (subject_ == subject)
        return;
    subject_ = subject;
    // Under review the finished meeting keeps its own title; this is the next meeting's.
    editedWhileRecording();
}

void LiveMeeting::setUserNotes(const QString &notes)
{
    if (userNotes_ == notes)
        return;
    userNotes_ = notes;
    edited();
}

void LiveMeeting::setMeetingMode(MeetingMode mode)
{
    if (meetingMode_ == mode)
        return;
    meetingMode_ = mode;
    editedWhileRecording();
}

void LiveMeeting::setMeetingTemplate(MeetingTemplate meetingTemplate)
{
    if (meetingTemplate_ == meetingTemplate)
        return;
    meetingTemplate_ = meetingTemplate;
    editedWhileRecording();
}

void LiveMeeting::setSpeakerNames(const QMap<qint64, QString> &names)
{
    if (speakerNames_ == names)
        return;
    speakerNames_ = names;
    edited();
}

void LiveMeeting::setBookmarks(const QSet<qint64> &bookmarks)
{
    if (bookmarks_ == bookmarks)
        return;
    bookmarks_ = bookmarks;
    edited();
}

void LiveMeeting::setEnhancedNotes(const EnhancedMeetingNotes &notes)
{
    // Not compared with the notes held, so each call counts as an edit.
    enhancedNotes_ = notes;
    edited();
}

void LiveMeeting::beginMeeting()
{
    // Makes the next write take the meeting's lines whole.
    file_.restart();
    userNotes_.clear();
    speakerNames_.clear();
    bookmarks_.clear();
    enhancedNotes_.reset();
}

void LiveMeeting::clearReview()
{
    // Cleared directly: through setUserNotes, the emptied notes would reach reviewEdited as an
    // edit of the finished meeting. Speaker names and bookmarks stay until beginMeeting.
    subject_.clear();
    enhancedNotes_.reset();
    userNotes_.clear();
}

void LiveMeeting::fillRecord(MeetingRecord &record) const
{
    record.subject = subject_;
    record.userNotes = userNotes_;
    record.speakerNames = speakerNames_;
    record.bookmarks = bookmarks_;
    record.enhancedNotes = enhancedNotes_;
    record.meetingTemplate = meetingTemplate_;
    record.meetingMode = meetingMode_;
}

void LiveMeeting::edited()
{
    // Without a recording hook, a change counts as made during a review.
    if (hooks_.recording && hooks_.recording())
        file_.changed();
    else if (hooks_.reviewEdited)
        hooks_.reviewEdited();
}

void LiveMeeting::editedWhileRecording()
{
    if (hooks_.recording && hooks_.recording())
        file_.changed();
}
