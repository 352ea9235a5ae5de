#pragma once

#include "MeetingSessionEngine.h"

class MeetingModeController;

// The program's MeetingSessionEngine: the meeting controller it is given, its e-mail countdown
// (EngineServices::meetingAutoSend), the notes writer and the meeting e-mails. The language-model and
// backend calls run as tasks (core/Tasks.h) and complete on the main thread; an e-mail's
// completion that finds this object gone does nothing. Notes and refinements are the
// controller's own requests: they outlive this object, which the meetings tab makes per visit.
//
// Main thread only.
class ControllerSessionEngine final : public MeetingSessionEngine
{
    Q_OBJECT

public:
    explicit ControllerSessionEngine(MeetingModeController &controller, MeetingAutoSend &autoSend,
                                     QObject *parent = nullptr);

    bool isActive() const override;
    bool isHearing() const override;
    InputLoss inputLoss() const override;
    const std::vector<TranscriptSegment> &segments() const override;
    MeetingMode meetingMode() const override;
    QString subject() const override;
    double elapsedTime() const override;
    std::optional<QDateTime> recordingStart() const override;
    QString transcriptText() const override;
    QString notesMarkdown() const override;
    QString currentFileName() const override;

    QString userNotes() const override;
    void setUserNotes(const QString &notes) override;
    QMap<qint64, QString> speakerNames() const override;
    void setSpeakerNames(const QMap<qint64, QString> &names) override;
    QSet<qint64> bookmarks() const override;
    void setBookmarks(const QSet<qint64> &bookmarks) override;
    QStringList additionalRecipients() const override;
    void setAdditionalRecipients(const QStringList &recipients) override;

    std::optional<EnhancedMeetingNotes> enhancedNotes() const override;
    void setEnhancedNotes(const EnhancedMeetingNotes &notes) override;
    bool isEnhancing() const override;
    bool isWrappingUp() const override;
    void generateEnhancedNotes() override;
    void refineNotes(const QString &instruction, const EnhancedMeetingNotes &notes) override;
    void resaveWithEnhancedNotes() override;
    void saveSummaryToPastMeeting(const QString &fileName, const EnhancedMeetingNotes &notes) override;

    qint64 autoSendCountdown() const override;
    bool autoSendCancelled() const override;
    bool autoSendCompleted() const override;
    void cancelAutoSend() override;
    void sendTranscriptionEmail(const QStringList &recipients, std::function<void(bool)> done) override;
    void sendMeetingEmail(const QString &content, const QString &subject, const QString &meetingDate,
                          const QString &duration, std::function<void(bool)> done) override;
    void sendEnhancedNotesEmail(const MeetingAutoSend::Mail &mail, std::function<void(bool)> done) override;

    void reset() override;

    bool saveFailed() const override;
    bool liveSaveFailed() const override;
    void transcribeKeptAudio(std::function<void(KeptChunkAudio::Retry)> done) override;
    bool isTranscribingKeptAudio() const override;

private:
    MeetingModeController &controller_;
    MeetingAutoSend &autoSend_;
};
