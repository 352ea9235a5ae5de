/*
 * Gives tests a live meeting session and a clock that both stand still until told to move. Getters
 * return plain fields; setters store the value and announce it, while e-mails and kept audio
 * retries keep their callbacks for the test to call. A test that writes fields directly calls
 * changed() to let views catch up. FakeScheduler runs queued work by due time, and the two inline
 * builders at the end make speakers and segments whose labels follow the speaker id.
 */
#pragma once

#include "MeetingSessionEngine.h"
#include "ViewScheduler.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <map>

// A meeting engine whose fields the test sets and whose asynchronous calls wait until the test
// completes them. Every call that changes something is written to `calls`, in order.
class FakeSessionEngine final : public MeetingSessionEngine
{
public:
    bool active = false;
    bool hearing = true;
    InputLoss missing = InputLoss::SoundServer; // while not hearing
    std::vector<TranscriptSegment> segmentList;
    MeetingMode mode = MeetingMode::meeting;
    QString subjectText;
    double elapsed = 0;
    std::optional<QDateTime> start;
    QString transcript = QStringLiteral("[0:01] You: hello");
    QString markdown = QStringLiteral("# Meeting Notes\n");
    QString fileName = QStringLiteral("meeting_2026-12-13_10-00-00.md");
    QString notesText;
    QMap<qint64, QString> names;
    QSet<qint64> marks;
    QStringList recipients;
    std::optional<EnhancedMeetingNotes> notes;
    bool enhancing = false;
    bool wrappingUp = false;
    qint64 countdown = 0;
    bool cancelled = false;
    bool completed = false;

    // Entries go in before the signal, so a slot already sees the call that caused it. Speaker
    // names, bookmarks and extra recipients leave no entry; check their fields.
    QStringList calls;
    struct Refinement {
        QString instruction;
    };
    std::vector<Refinement> refinements;
    // One record for three kinds of mail: transcription fills `arguments` with the recipients,
    // meeting with content, subject, date and duration in that order, and notes fills `mail`
    // instead.
    struct Email {
        QString kind;
        QStringList arguments;
        MeetingAutoSend::Mail mail;
        std::function<void(bool)> done;
    };
    std::vector<Email> emails;
    std::vector<std::pair<QString, EnhancedMeetingNotes>> savedToPast;

    void changed() { emit stateChanged(); }
    void addSegment(const TranscriptSegment &segment)
    {
        segmentList.push_back(segment);
        emit segmentsChanged();
    }

    bool isActive() const override { return active; }
    bool isHearing() const override { return hearing; }
    // `missing` shows only while `hearing` is false, so a test has to clear that flag to see a
    // loss.
    InputLoss inputLoss() const override { return hearing ? InputLoss::None : missing; }
    const std::vector<TranscriptSegment> &segments() const override { return segmentList; }
    MeetingMode meetingMode() const override { return mode; }
    QString subject() const override { return subjectText; }
    double elapsedTime() const override { return elapsed; }
    std::optional<QDateTime> recordingStart() const override { return start; }
    QString transcriptText() const override { return transcript; }
    QString notesMarkdown() const override { return markdown; }
    QString currentFileName() const override { return fileName; }
    QString userNotes() const override { return notesText; }
    void setUserNotes(const QString &text) override
    {
        notesText = text;
        calls << QStringLiteral("setUserNotes");
        emit stateChanged();
    }
    QMap<qint64, QString> speakerNames() const override { return names; }
    void setSpeakerNames(const QMap<qint64, QString> &value) override
    {
        names = value;
        emit stateChanged();
    }
    QSet<qint64> bookmarks() const override { return marks; }
    void setBookmarks(const QSet<qint64> &value) override
    {
        marks = value;
        emit stateChanged();
    }
    QStringList additionalRecipients() const override { return recipients; }
    void setAdditionalRecipients(const QStringList &value) override
    {
        recipients = value;
        emit stateChanged();
    }
    std::optional<EnhancedMeetingNotes> enhancedNotes() const override { return notes; }
    void setEnhancedNotes(const EnhancedMeetingNotes &value) override
    {
        notes = value;
        calls << QStringLiteral("setEnhancedNotes");
        emit stateChanged();
    }
    bool isEnhancing() const override { return enhancing; }
    bool isWrappingUp() const override { return wrappingUp; }
    void generateEnhancedNotes() override
    {
        calls << QStringLiteral("generateEnhancedNotes");
        // Stays true until the test clears it; setEnhancedNotes() stores notes without touching
        // it.
        enhancing = true;
        emit stateChanged();
    }
    void refineNotes(const QString &instruction, const EnhancedMeetingNotes &) override
    {
        calls << QStringLiteral("refineNotes");
        refinements.push_back({instruction});
    }
    // What a write of the review's file does: nothing known (unset), works, or fails.
    std::optional<bool> resaveWorks;
    void resaveWithEnhancedNotes() override
    {
        calls << QStringLiteral("resave");
        // Unset, the resave is only logged and no signal goes out; true clears `fileNotSaved` and
        // false sets it, each followed by stateChanged.
        if (resaveWorks) {
            fileNotSaved = !*resaveWorks;
            emit stateChanged();
        }
    }
    void saveSummaryToPastMeeting(const QString &file, const EnhancedMeetingNotes &value) override
    {
        calls << QStringLiteral("saveSummaryToPastMeeting");
        savedToPast.emplace_back(file, value);
    }
    qint64 autoSendCountdown() const override { return countdown; }
    bool autoSendCancelled() const override { return cancelled; }
    bool autoSendCompleted() const override { return completed; }
    void cancelAutoSend() override
    {
        calls << QStringLiteral("cancelAutoSend");
        countdown = 0;
        cancelled = true;
        emit stateChanged();
    }
    void sendTranscriptionEmail(const QStringList &to, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("sendTranscriptionEmail");
        emails.push_back({QStringLiteral("transcription"), to, {}, std::move(done)});
    }
    void sendMeetingEmail(const QString &content, const QString &subject, const QString &meetingDate,
                          const QString &duration, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("sendMeetingEmail");
        emails.push_back({QStringLiteral("meeting"), {content, subject, meetingDate, duration}, {}, std::move(done)});
    }
    void sendEnhancedNotesEmail(const MeetingAutoSend::Mail &mail, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("sendEnhancedNotesEmail");
        emails.push_back({QStringLiteral("notes"), {}, mail, std::move(done)});
    }
    bool fileNotSaved = false;
    bool saveFailed() const override { return fileNotSaved; }
    // Kept audio: a retry waits until the test answers it.
    std::function<void(KeptChunkAudio::Retry)> keptRetry;
    void transcribeKeptAudio(std::function<void(KeptChunkAudio::Retry)> done) override
    {
        calls << QStringLiteral("transcribeKeptAudio");
        // Stored before the signal: isTranscribingKeptAudio() is derived from this callback, so
        // slots see the retry as running.
        keptRetry = std::move(done);
        emit stateChanged();
    }
    bool isTranscribingKeptAudio() const override { return bool(keptRetry); }
    void answerKeptRetry(KeptChunkAudio::Retry retry)
    {
        // Needs a waiting retry, since calling an empty function throws. Emptying the member first
        // lets slots see the retry as over and lets `done` start a new one without it being wiped.
        auto done = std::exchange(keptRetry, {});
        emit stateChanged();
        done(retry);
    }
    void reset() override
    {
        calls << QStringLiteral("reset");
        // Clears segments, subject and both kinds of notes; names, bookmarks, recipients, the
        // countdown and the recorded calls keep their values.
        segmentList.clear();
        subjectText.clear();
        notes.reset();
        notesText.clear();
        emit segmentsChanged();
        emit stateChanged();
    }
};

// Time that moves only when the test says so.
class FakeScheduler final : public ViewScheduler
{
public:
    int nowMs = 0;

    void after(int delayMs, std::function<void()> work) override
    {
        // The counter keeps keys unique and equal times in order of asking: two calls with delay
        // 50 at nowMs 100, the first ever made, get (150, 0) and (150, 1).
        pending_.emplace(std::make_pair(nowMs + delayMs, next_++), std::move(work));
    }
    // Moves to `ms`, running every piece of work due by then in order.
    void advanceTo(int ms)
    {
        // Reads the front again each round, so work queued by running work still runs if it falls
        // due by `ms`.
        while (!pending_.empty() && pending_.begin()->first.first <= ms) {
            // Taken out of the map before it runs, so an entry runs once even if the work calls
            // advanceTo() itself.
            auto node = pending_.extract(pending_.begin());
            // The clock stands at the due time while the work runs, so a follow-up counts from
            // there and not from `ms`.
            nowMs = node.key().first;
            node.mapped()();
        }
        nowMs = ms;
    }

private:
    std::map<std::pair<int, int>, std::function<void()>> pending_;
    int next_ = 0;
};

inline Speaker testSpeaker(qint64 id)
{
    // Labels repeat every four ids while the colour takes the full id: 0 is You, 5 gives 5 % 4 =
    // 1, Speaker 1. A negative id would index before the array.
    static const char *labels[] = {"You", "Speaker 1", "Speaker 2", "Speaker 3"};
    return Speaker{id, QString::fromLatin1(labels[id % 4]), QStringLiteral("A"), speakerColorForId(id)};
}

// Speaker 0, the default, is labelled You.
inline TranscriptSegment testSegment(qint64 index, double timestamp, const QString &text, qint64 speaker = 0)
{
    TranscriptSegment segment;
    segment.index = index;
    segment.timestamp = timestamp;
    segment.text = text;
    segment.speaker = testSpeaker(speaker);
    return segment;
}
