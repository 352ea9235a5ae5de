/*
 * Stands in for a meeting session by keeping its state in public fields, which the read methods
 * return as they are. The program may write a field directly, which emits nothing, while a write
 * through a setter emits stateChanged even when the value is the same. Generating, refining,
 * saving and sending have empty bodies, so a state such as wrapping, unsaved or completed lasts
 * until the program changes its field. Only a retry of kept audio works out a result, from the
 * segment list.
 */
#pragma once

#include "MeetingSessionEngine.h"

// The live view's and the review's engine of the development programs (orvella-meetings-demo,
// orvella-meetings-live-demo and the benchmarks): a meeting that exists only on screen; its
// state is what the program sets, nothing is recorded, written or sent. Main thread.
class ScriptedSessionEngine final : public MeetingSessionEngine
{
public:
    std::vector<TranscriptSegment> list;
    MeetingMode mode = MeetingMode::meeting;
    QString notesText;
    QMap<qint64, QString> names;
    QSet<qint64> marks;
    QStringList recipients;
    QString subjectText;
    double elapsed = 0;
    std::optional<EnhancedMeetingNotes> notes;
    bool wrapping = false;
    bool hearing = true;
    qint64 countdown = 0;
    // Taken once, when the object is constructed; elapsed is a separate value and does not grow
    // with the time since then.
    QDateTime start = QDateTime::currentDateTime();
    bool completed = false;
    bool unsaved = false; // the review's file could not be written (and still cannot)

    // Stays false even when the list holds segments, so what is shown must not be taken for a
    // running recording.
    bool isActive() const override { return false; }
    bool isHearing() const override { return hearing; }
    const std::vector<TranscriptSegment> &segments() const override { return list; }
    MeetingMode meetingMode() const override { return mode; }
    QString subject() const override { return subjectText; }
    double elapsedTime() const override { return elapsed; }
    std::optional<QDateTime> recordingStart() const override { return start; }
    QString transcriptText() const override { return {}; }
    QString notesMarkdown() const override { return {}; }
    QString currentFileName() const override { return {}; }
    QString userNotes() const override { return notesText; }
    void setUserNotes(const QString &value) override { notesText = value; emit stateChanged(); }
    QMap<qint64, QString> speakerNames() const override { return names; }
    void setSpeakerNames(const QMap<qint64, QString> &value) override { names = value; emit stateChanged(); }
    QSet<qint64> bookmarks() const override { return marks; }
    void setBookmarks(const QSet<qint64> &value) override { marks = value; emit stateChanged(); }
    QStringList additionalRecipients() const override { return recipients; }
    void setAdditionalRecipients(const QStringList &value) override { recipients = value; emit stateChanged(); }
    std::optional<EnhancedMeetingNotes> enhancedNotes() const override { return notes; }
    // This always fills the optional; going back to having no notes takes a direct write to the
    // field.
    void setEnhancedNotes(const EnhancedMeetingNotes &value) override { notes = value; emit stateChanged(); }
    bool isEnhancing() const override { return false; }
    bool isWrappingUp() const override { return wrapping; }
    void generateEnhancedNotes() override {}
    void refineNotes(const QString &, const EnhancedMeetingNotes &) override {}
    void resaveWithEnhancedNotes() override {}
    void saveSummaryToPastMeeting(const QString &, const EnhancedMeetingNotes &) override {}
    qint64 autoSendCountdown() const override { return countdown; }
    bool autoSendCancelled() const override { return false; }
    bool autoSendCompleted() const override { return completed; }
    // Only the number goes to zero: autoSendCancelled still answers false and completed keeps its
    // value.
    void cancelAutoSend() override { countdown = 0; emit stateChanged(); }
    // The callback is dropped uncalled, here and in the two sends below, so a caller hears neither
    // success nor failure.
    void sendTranscriptionEmail(const QStringList &, std::function<void(bool)>) override {}
    void sendMeetingEmail(const QString &, const QString &, const QString &, const QString &,
                          std::function<void(bool)>) override {}
    void sendEnhancedNotesEmail(const MeetingAutoSend::Mail &, std::function<void(bool)>) override {}
    void reset() override {}
    bool saveFailed() const override { return unsaved; }
    // No speech service here: a new try at the kept audio fails, as with the service down.
    void transcribeKeptAudio(std::function<void(KeptChunkAudio::Retry)> done) override
    {
        int kept = 0;
        // Adds one for each segment whose text names a kept audio file: two such lines among five
        // segments give kept = 2. The texts stay as they are, so the next try reports the same.
        for (const TranscriptSegment &segment : list)
            kept += KeptChunkAudio::fileNameIn(segment.text).has_value();
        done({.transcribed = 0, .stillKept = kept});
    }
};
