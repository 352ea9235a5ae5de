#pragma once

#include "MeetingEngine.h"

#include <QHash>

class CalendarMeetingWatcher;
class CallDetector;
class MeetingModeController;

// The meetings tab's engine in the program: the meeting controller, calendar watcher and call
// detector (app/WindowServices gives the program's shared ones). Their change signals become
// the interface's; the controller's plain fields that the tab writes (mode, template, subject)
// are announced by choicesChanged when written here. Main thread only.
class ControllerMeetingEngine final : public MeetingEngine
{
    Q_OBJECT

public:
    struct Parts
    {
        // Never null; they outlive the engine.
        MeetingModeController *controller = nullptr;
        CalendarMeetingWatcher *calendar = nullptr;
        CallDetector *calls = nullptr;
        // The setting "calendar_meeting_detection"; switching it on also posts its
        // notification, and its callback gets on the main thread whether the settings file was
        // written. Empty: reads false, switching on stores nothing.
        std::function<bool()> calendarDetection;
        std::function<void(std::function<void(bool saved)>)> enableCalendarDetection;
        // The setting "meeting_email_recipients". Empty: none, and not stored. The setter's
        // callback (when given) gets on the main thread whether the settings file was written.
        std::function<QStringList()> emailRecipients;
        std::function<void(const QStringList &, std::function<void(bool saved)>)> setEmailRecipients;
    };

    explicit ControllerMeetingEngine(Parts parts, QObject *parent = nullptr);

    bool isActive() const override;
    const std::vector<TranscriptSegment> &segments() const override;
    bool hasReview() const override;
    QString elapsedString() const override;
    float audioLevel() const override;
    float appAudioLevel() const override;
    bool isWrappingUp() const override;
    std::optional<CallApp> attachedApp() const override;
    std::optional<CallApp> wantedApp() const override;

    MeetingMode meetingMode() const override;
    void setMeetingMode(MeetingMode mode) override;
    MeetingTemplate meetingTemplate() const override;
    void setMeetingTemplate(MeetingTemplate meetingTemplate) override;
    MeetingSource recordFrom() const override;
    void setRecordFrom(const MeetingSource &source, std::function<void(bool saved)> saved = {}) override;
    std::optional<CallApp> pendingCallApp() const override;
    void setPendingCallApp(std::optional<CallApp> app) override;
    QString subject() const override;
    void setSubject(const QString &subject) override;

    const std::vector<PastMeeting> &pastMeetings() const override;
    QString searchQuery() const override;
    void setSearchQuery(const QString &query) override;
    PastMeetingReader pastMeetingReader() const override;
    PastMeetingSearch pastMeetingSearch() const override;
    bool deletePastMeeting(const PastMeeting &meeting) override;

    const std::vector<UpcomingMeeting> &upcoming() const override;
    std::optional<CallApp> liveCall() const override;
    QList<CallApp> installedApps() const override;
    QString callAppIconSource(CallApp app) const override;
    bool calendarDetectionEnabled() const override;
    bool calendarMissing() const override;
    void enableCalendarDetection(std::function<void(bool saved)> saved = {}) override;

    void writeNotesForPastMeeting(const PastMeeting &meeting, const QString &instruction, NotesDone done) override;
    bool isWritingNotesFor(const QString &id) const override;
    void emailPastMeeting(const PastMeeting &meeting, const std::optional<EnhancedMeetingNotes> &notes,
                          const QStringList &recipients, std::function<void(bool sent)> done) override;
    QStringList meetingEmailRecipients() const override;
    void setMeetingEmailRecipients(const QStringList &recipients, std::function<void(bool saved)> saved = {}) override;
    void transcribeKeptAudio(const PastMeeting &meeting, std::function<void(KeptChunkAudio::Retry)> done) override;
    bool isTranscribingKeptAudio(const QString &id) const override;

    MeetingModeController &controller() const { return *controller_; }

    // Live view and review.
    MeetingSessionEngine &session() override;

private:
    // The applications folders are read in a task, never while the tab draws: each ask gives
    // the last listing and starts a new one (one at a time), announced when it differs.
    void listInstalledApps() const;

    MeetingModeController *controller_;
    CalendarMeetingWatcher *calendar_;
    CallDetector *calls_;
    Parts parts_;
    mutable QList<CallApp> installedApps_{CallApp::meet};
    mutable bool listingApps_ = false;
    mutable QHash<CallApp, QString> icons_; // looked up, or being looked up (empty then)
    MeetingSessionEngine *session_ = nullptr; // a child, made on first use
};
