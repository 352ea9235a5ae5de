// What the user sets for the meeting being recorded or under review.
#include "MeetingModeController.h"

void MeetingModeController::setSubject(const QString &subject)
{
    subject_ = subject;
}

void MeetingModeController::setUserNotes(const QString &notes)
{
    userNotes_ = notes;
}

void MeetingModeController::setMeetingMode(MeetingMode mode)
{
    meetingMode_ = mode;
}

void MeetingModeController::setMeetingTemplate(MeetingTemplate meetingTemplate)
{
    meetingTemplate_ = meetingTemplate;
}

void MeetingModeController::setSpeakerNames(const QMap<qint64, QString> &names)
{
    speakerNames_ = names;
}

void MeetingModeController::setBookmarks(const QSet<qint64> &bookmarks)
{
    bookmarks_ = bookmarks;
}

void MeetingModeController::setEnhancedNotes(const EnhancedMeetingNotes &notes)
{
    enhancedNotes_ = notes;
}
