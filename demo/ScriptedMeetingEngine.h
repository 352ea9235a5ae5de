#pragma once

#include "MeetingEngine.h"
#include "MeetingLibrary.h"
#include "ScriptedSessionEngine.h"

#include <QUrl>

// The meetings engine of the development programs (orvella-meetings-demo and the benchmarks):
// its state is what the program sets; nothing records, nothing is saved. Main thread.
class ScriptedMeetingEngine final : public MeetingEngine
{
public:
    bool active = false;
    std::vector<TranscriptSegment> segmentList;
    QString elapsed = QStringLiteral("0:00");
    float micLevel = 0, appLevel = 0;
    std::optional<CallApp> attached, wanted, pending, call;
    MeetingMode mode = MeetingMode::meeting;
    MeetingTemplate templateValue = MeetingTemplate::general;
    MeetingSource source = MeetingSource::automatic();
    QString subjectText;
    std::vector<PastMeeting> meetings;
    // When set, `meetings` are searched in their files in this folder, as the program searches.
    QString meetingsFolder;
    std::vector<UpcomingMeeting> upcomingList;
    bool calendar = false;
    bool noCalendar = false;

    bool isActive() const override { return active; }
    const std::vector<TranscriptSegment> &segments() const override { return segmentList; }
    QString elapsedString() const override { return elapsed; }
    float audioLevel() const override { return micLevel; }
    float appAudioLevel() const override { return appLevel; }
    bool isWrappingUp() const override { return false; }
    std::optional<CallApp> attachedApp() const override { return attached; }
    std::optional<CallApp> wantedApp() const override { return wanted; }
    MeetingMode meetingMode() const override { return mode; }
    void setMeetingMode(MeetingMode value) override { mode = value; emit choicesChanged(); }
    MeetingTemplate meetingTemplate() const override { return templateValue; }
    void setMeetingTemplate(MeetingTemplate value) override { templateValue = value; emit choicesChanged(); }
    MeetingSource recordFrom() const override { return source; }
    void setRecordFrom(const MeetingSource &value, std::function<void(bool)> saved = {}) override
    {
        source = value;
        emit choicesChanged();
        if (saved)
            saved(true);
    }
    std::optional<CallApp> pendingCallApp() const override { return pending; }
    void setPendingCallApp(std::optional<CallApp> app) override { pending = app; }
    QString subject() const override { return subjectText; }
    void setSubject(const QString &value) override { subjectText = value; emit choicesChanged(); }
    const std::vector<PastMeeting> &pastMeetings() const override { return meetings; }
    PastMeetingSearch pastMeetingSearch() const override
    {
        if (meetingsFolder.isEmpty())
            return MeetingEngine::pastMeetingSearch();
        return [folder = meetingsFolder](const QStringList &ids, const QString &query) {
            return MeetingLibrary::searchPastMeetings(folder, ids, query);
        };
    }
    // When `meetingsFolder` is set, a saved meeting is read whole from its file there, as the
    // program's engine reads it (the benchmarks' large meetings); else it is taken from `meetings`.
    PastMeetingReader pastMeetingReader() const override
    {
        if (meetingsFolder.isEmpty())
            return MeetingEngine::pastMeetingReader();
        return [folder = meetingsFolder](const QStringList &ids, bool withSegments) {
            return MeetingLibrary::loadPastMeetings(folder, ids, withSegments);
        };
    }
    bool deletePastMeeting(const PastMeeting &meeting) override
    {
        std::erase_if(meetings, [&](const PastMeeting &m) { return m.id == meeting.id; });
        emit pastMeetingsChanged();
        return true;
    }
    // A try at a saved meeting's kept audio answers at once, as a speech service that is back
    // would: each kept line gets a text.
    void transcribeKeptAudio(const PastMeeting &meeting, std::function<void(KeptChunkAudio::Retry)> done) override
    {
        KeptChunkAudio::Retry retry;
        for (PastMeeting &saved : meetings) {
            for (PastMeetingSegment &segment : saved.segments) {
                if (saved.id == meeting.id && KeptChunkAudio::fileNameIn(segment.text)) {
                    segment.text = QStringLiteral("And that was the part the service missed the first time.");
                    ++retry.transcribed;
                }
            }
        }
        emit pastMeetingSaved(meeting.id);
        if (done)
            done(retry);
    }
    const std::vector<UpcomingMeeting> &upcoming() const override { return upcomingList; }
    std::optional<CallApp> liveCall() const override { return call; }
    QList<CallApp> installedApps() const override { return {CallApp::zoom, CallApp::meet, CallApp::slack}; }
    QString callAppIconSource(CallApp app) const override
    {
        // The desktop's own icon where the theme has one for the application.
        const std::optional<QString> icon = CallApps::icon(app);
        return icon ? QStringLiteral("image://callicon/") + QString::fromLatin1(QUrl::toPercentEncoding(*icon)) : QString();
    }
    bool calendarDetectionEnabled() const override { return calendar; }
    bool calendarMissing() const override { return calendar && noCalendar; }
    void enableCalendarDetection(std::function<void(bool)> saved = {}) override
    {
        calendar = true;
        if (saved)
            saved(true);
    }

    // The live view and the review.
    ScriptedSessionEngine sessionEngine;
    MeetingSessionEngine &session() override { return sessionEngine; }
    void writeNotesForPastMeeting(const PastMeeting &, const QString &, NotesDone) override {}
    void emailPastMeeting(const PastMeeting &, const std::optional<EnhancedMeetingNotes> &, const QStringList &,
                          std::function<void(bool)>) override {}
    QStringList meetingEmailRecipients() const override { return {}; }
    void setMeetingEmailRecipients(const QStringList &, std::function<void(bool)> saved) override
    {
        if (saved)
            saved(true);
    }
};
