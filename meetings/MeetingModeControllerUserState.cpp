// What the user sets for the meeting being recorded or under review, and how it reaches the
// disk (MeetingModeController.h): the live copy while recording, the meeting's file during the
// review, and a review closed before its file could be written kept for later.
#include "MeetingModeController.h"

#include "AppLog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

void MeetingModeController::setSubject(const QString &subject)
{
    if (subject_ == subject)
        return;
    subject_ = subject;
    // Under review the finished meeting keeps its own title; this is the next meeting's.
    if (isActive_)
        live_.changed();
}

void MeetingModeController::setUserNotes(const QString &notes)
{
    if (userNotes_ == notes)
        return;
    userNotes_ = notes;
    userChanged();
}

void MeetingModeController::setMeetingMode(MeetingMode mode)
{
    if (meetingMode_ == mode)
        return;
    meetingMode_ = mode;
    if (isActive_)
        live_.changed();
}

void MeetingModeController::setMeetingTemplate(MeetingTemplate meetingTemplate)
{
    if (meetingTemplate_ == meetingTemplate)
        return;
    meetingTemplate_ = meetingTemplate;
    if (isActive_)
        live_.changed();
}

void MeetingModeController::setSpeakerNames(const QMap<qint64, QString> &names)
{
    if (speakerNames_ == names)
        return;
    speakerNames_ = names;
    userChanged();
}

void MeetingModeController::setBookmarks(const QSet<qint64> &bookmarks)
{
    if (bookmarks_ == bookmarks)
        return;
    bookmarks_ = bookmarks;
    userChanged();
}

void MeetingModeController::setEnhancedNotes(const EnhancedMeetingNotes &notes)
{
    enhancedNotes_ = notes;
    userChanged();
}

bool MeetingModeController::hasReview() const
{
    return !isActive_ && (!segments_.empty() || !userNotes_.trimmed().isEmpty());
}

void MeetingModeController::userChanged()
{
    if (isActive_)
        live_.changed();
    else if (hasReview())
        reviewEdited();
}

void MeetingModeController::reviewEdited()
{
    reviewEdited_ = true;
    if (reviewSave_)
        return; // the write due takes this change too
    std::weak_ptr<int> alive = alive_;
    reviewSave_ = ports_.clock->schedule(reviewSaveDelayMs, [this, alive] {
        if (!alive.lock())
            return;
        reviewSave_ = 0;
        writeReviewEdits();
    });
}

void MeetingModeController::writeReviewEdits()
{
    if (!reviewEdited_ || !hasReview())
        return;
    if (saveReview(reviewRecord(), true))
        loadPastMeetings();
}

void MeetingModeController::keepUnsavedReview(bool closing)
{
    const MeetingRecord finished = reviewRecord();
    if (saveReview(finished, true)) {
        loadPastMeetings();
        return;
    }
    if (fileWriter_.directory().isEmpty())
        return;
    // Still not written: its live copy (what the recording wrote, with what came and was set
    // since) is there for the next start, and a closed review's meeting is tried again.
    const QString meetingPath = fileWriter_.currentPath().isEmpty() ? fileWriter_.plannedPath(finished, now())
                                                                   : fileWriter_.currentPath();
    const bool kept = live_.keep({meetingPath, finished});
    if (closing)
        unsaved_.push_back(UnsavedMeeting{finished, fileWriter_, kept});
    tellUnsaved(QFileInfo(meetingPath).fileName(), kept, closing);
}

void MeetingModeController::tellUnsaved(const QString &name, bool kept, bool triedAgain)
{
    if (kept)
        appLog(u"[Murmo] ERROR: Meeting not saved: "_s + name + u" is kept for the next start"_s);
    else if (triedAgain)
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is tried again later"_s);
    else
        appLog(u"[Murmo] ERROR: Meeting not saved, nor kept on disk: "_s + name + u" is lost"_s);
    if (!ports_.notifier.tell)
        return;
    QString body = u"Its file could not be written. "_s;
    if (kept)
        body += u"Orvella keeps it and adds it to your meetings at the next start."_s;
    else if (triedAgain)
        body += u"Orvella tries again at the next stop and when it quits: free some space or make "
                u"~/.murmo/meetings writable."_s;
    else
        body += u"Nothing of it could be kept on disk: ~/.murmo/meetings cannot be written."_s;
    ports_.notifier.tell(u"This meeting is not saved"_s, body);
}

void MeetingModeController::retryUnsaved(bool atExit)
{
    if (unsaved_.empty())
        return;
    std::vector<UnsavedMeeting> still;
    QStringList saved;
    for (UnsavedMeeting &meeting : unsaved_) {
        if (meeting.writer.resaveWithEnhancedNotes(meeting.record)) {
            live_.discard(meeting.writer.currentPath());
            saved << QFileInfo(meeting.writer.currentPath()).fileName();
        } else {
            still.push_back(std::move(meeting));
        }
    }
    unsaved_ = std::move(still);
    if (atExit) {
        // On disk as they are before the program goes (it may not come back from a sleep).
        for (UnsavedMeeting &meeting : unsaved_) {
            const QString path = meeting.writer.currentPath();
            const bool kept = live_.keep({path, meeting.record});
            if (!meeting.kept)
                tellUnsaved(QFileInfo(path).fileName(), kept, false);
            meeting.kept = meeting.kept || kept;
        }
    }
    if (saved.isEmpty())
        return;
    loadPastMeetings();
    appLog(u"[Murmo] Meeting saved after all: "_s + saved.join(u", "_s));
    if (ports_.notifier.tell)
        ports_.notifier.tell(u"Your meeting is saved now"_s, saved.join(u", "_s));
}

void MeetingModeController::liveWritten(bool written)
{
    if (!isActive_ || written != liveSaveFailed_)
        return;
    liveSaveFailed_ = !written;
    appLog(written ? u"[Murmo] The meeting being recorded is kept on disk again"_s
                   : u"[Murmo] ERROR: The meeting being recorded cannot be kept on disk: its live copy was not written"_s);
    emit liveSaveFailedChanged();
}
