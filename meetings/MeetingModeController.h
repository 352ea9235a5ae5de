#pragma once

#include "CallApp.h"
#include "CallAudioAttachment.h"
#include "ClosedMeetings.h"
#include "KeptChunkAudio.h"
#include "KeptMeetingAudio.h"
#include "LiveMeeting.h"
#include "LiveMeetingFile.h"
#include "MeetingChunking.h"
#include "MeetingFile.h"
#include "MeetingInputWatch.h"
#include "MeetingPorts.h"
#include "MeetingTypes.h"
#include "SerialQueue.h"
#include "SpeakerIdentifier.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The one object that records meetings and transcriptions. It owns the state of the meeting
// being recorded and of the one just finished, and drives the rest of the meetings engine:
// chunk cutting and transcription, speakers, the call audio, the meeting file and the list of
// saved meetings.
//
// Life cycle: start() (with the delegate's microphone) → a clock 30 times a second (elapsed
// time, levels, the microphone cut rule, the call audio) → stop(), which flushes the last
// chunks of both streams, writes the file at once and counts the meeting in the statistics →
// the wrap-up: segments of the last chunks arrive later, each restarting a 2.5 s delay, after
// which the file is written again with every segment and notes are asked for → review →
// reset().
//
// Each chunk is cut, resampled to 16000 Hz, given its speaker and written to a temporary WAV
// file on the main thread, then transcribed in a task of its own; several transcriptions run
// at once and their segments come back to the main thread in completion order. `segments()`
// holds them in that order; orderedSegments() gives them in time order.
//
// A chunk always lands in its own meeting. While its review is open, a late segment joins it
// and restarts the wrap-up, and the notes are asked for only once the meeting's last chunk is
// back. A review closed while chunks or notes are still under way, or before its file could be
// written (reset(), clearSegments() or the next start()), is set aside (ClosedMeetings.h) as the
// one copy of that meeting: what comes back is added to it and its own file is written again
// (until a write works: at every later change, stop and at the end of the program), and a
// meeting closed by the next start gets its notes (saved into its file; no e-mail) once its last
// chunk is in. It never joins another meeting nor opens an empty review.
//
// Nothing said is lost: a chunk whose transcription fails keeps its audio as a WAV file beside
// its meeting's file, with a line in the transcript at its time that names it
// (KeptChunkAudio.h, KeptMeetingAudio.h); so does, at the end of the program (and before the
// computer sleeps), every chunk still untranscribed after settleBeforeExit()'s bounded wait. A
// transcription that still comes back later (after a sleep) takes the line's place and the kept
// audio is removed; a failed one leaves both. transcribeKeptAudio() tries the kept audio of a
// meeting again (the review's, one set aside or a saved one), on the user's word.
//
// A meeting being recorded is kept on disk as its lines arrive and as the user sets its notes,
// speaker names and bookmarks (LiveMeeting.h, LiveMeetingFile.h), so that an end of the
// program that never reaches stop() loses at most its last seconds; what such an end left is
// made into meeting files when the controller is made, before the folder is listed
// (MeetingRecovery.h).
//
// Main thread only, except the chunk transcriptions, which run in tasks and come back through
// MeetingClock::postToMain.
class MeetingModeController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY levelsChanged)
    Q_PROPERTY(QString elapsedString READ elapsedString NOTIFY levelsChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY levelsChanged)
    Q_PROPERTY(float appAudioLevel READ appAudioLevel NOTIFY levelsChanged)
    Q_PROPERTY(bool isWrappingUp READ isWrappingUp NOTIFY wrappingUpChanged)
    Q_PROPERTY(bool isHearing READ isHearing NOTIFY hearingChanged)

public:
    // What the controller runs on; app/ fills it (EngineServices). The clock is required;
    // every other empty member means the service is absent, as each line says.
    struct Ports {
        std::shared_ptr<MeetingClock> clock;
        std::shared_ptr<ChunkTranscriber> transcriber;   // none: every chunk comes back without text
        std::shared_ptr<MeetingStatistics> statistics;   // none: nothing counted
        std::shared_ptr<CallAudioSystem> callAudio;      // none: no call audio attached
        MeetingFollowers notifier;                       // each empty member: not done
        SpeakerIdentifier::SegmentFeatures segmentFeatures; // voice pitch and centroid; none: one speaker
        // The folder of the meeting files (none: no file is written or listed) and the one of
        // the chunk files (none: no chunk is cut into a file). A chunk's file is named as its
        // audio would be kept beside its meeting ("meeting_<start>-chunk<n>.wav"), so that what
        // a program that ended left there is tied back to its meeting.
        QString meetingsDirectory;
        QString chunkDirectory;
        // The chunk files a program that ended without quitting left in the chunks' folder,
        // taken when the controller is made: kept with their meetings (MeetingRecovery). None:
        // nothing was left.
        std::function<QStringList()> leftChunks;
        // Writes a chunk file (mono 32-bit float WAV); false when it could not. None: no chunk
        // file is written.
        std::function<bool(std::span<const float> samples, const QString &path, double sampleRate)> writeWAV;
        // Resamples linearly. None: the samples are taken at the rate they come.
        std::function<std::vector<float>(std::span<const float> samples, double from, double to)> resample;
        // The meeting source setting, read once here (none: automatic) and written by
        // persistRecordFrom() (none: not stored); the writer's callback gets on the main thread
        // whether the settings file was written.
        std::function<QString()> loadMeetingSource;
        std::function<void(const QString &, std::function<void(bool saved)>)> saveMeetingSource;
        // The e-mail recipients a meeting starts with (none: nobody).
        std::function<QStringList()> meetingEmailRecipients;
    };

    static constexpr int tickIntervalMs = 33;    // 1/30 s
    static constexpr int wrapUpDelayMs = 2500;
    // A change made in the review is written this long after the last one (typing goes in one write).
    static constexpr int reviewSaveDelayMs = 1000;
    // The wait for chunks in flight at the end of the program: a chunk's transcription takes a
    // second or two; a session that ends does not wait long.
    static constexpr int exitWaitMs = 5000;
    static constexpr double recentSegmentWindow = 20.0; // seconds, for the echo test

    // Throws std::invalid_argument without a clock.
    explicit MeetingModeController(Ports ports, QObject *parent = nullptr);
    ~MeetingModeController() override;

    // --- Life cycle ---------------------------------------------------------------------------
    // Begins a meeting with the delegate's microphone and an optional call application (else
    // the pending one, else by recordFrom). Ignored while a meeting runs.
    void start(std::shared_ptr<MeetingMicrophone> microphone, std::optional<CallApp> app = std::nullopt);
    // Ends the running meeting; ignored when none runs.
    void stop();
    void beginWrapUp();
    // Closes the review of the finished meeting.
    void reset();
    // A call started in `app` while a meeting runs.
    void handleCallAppDetected(CallApp app);
    void setWantedApp(CallApp app);

    // One clock tick (public for the clock adapter and tests).
    void tick();

    // --- Chunking -----------------------------------------------------------------------------
    void checkChunkTrigger();
    // The line that marks a stretch of the meeting its microphone did not record.
    void markUnrecorded(const MeetingInputWatch::Gap &gap);
    void processChunk(bool final, std::optional<QDateTime> chunkStart);
    void processAppChunk();
    // The body of one chunk's task: transcribes, deletes the file, cleans and judges the text
    // and hands the outcome (a segment or none) to the main thread.
    // `generation` is the meeting's at the cut: the outcome goes to that meeting.
    void transcribeChunk(const QString &file, qint64 index, double timestamp, const Speaker &speaker, bool fromApp,
                         quint64 generation);
    // Accepts or drops (echo) a finished segment of the open review; main thread.
    // `durationSecs` is the length of the segment's chunk.
    void addSegment(const TranscriptSegment &segment, bool fromApp, double durationSecs);

    // For the end of the program or a sleep, after stop(): waits up to `waitMs` for the chunks
    // and the notes in flight (running main-thread work meanwhile, which stores the notes that
    // come), then keeps the audio of the chunks still untranscribed beside their meetings'
    // files. Main thread.
    void settleBeforeExit(int waitMs = exitWaitMs);
    // Chunks handed to transcription whose outcome has not come back, of every meeting.
    std::size_t chunksInFlight() const { return pending_.size(); }

    // --- Audio kept untranscribed -------------------------------------------------------------
    using KeptAudioRetry = KeptChunkAudio::Retry;
    // Transcribes again every chunk whose audio the meeting `fileName` keeps (a file name of
    // the meetings folder; empty: the open review's meeting, also before its file exists). Each
    // one that comes back puts its text at its mark's place, in memory when the open review or
    // a meeting set aside holds the meeting, else in its file (through the writer of saved
    // meetings); the kept audio is removed once the file holds the text. `done` gets the counts
    // on the main thread once every one is back (at once, all zero, when the meeting keeps no
    // audio). A second call for a meeting whose retry runs is ignored (`done` not called).
    void transcribeKeptAudio(const QString &fileName, std::function<void(KeptAudioRetry)> done = {});
    // Whether a retry of the meeting `fileName` (empty: the open review's) is under way.
    bool isTranscribingKeptAudio(const QString &fileName) const;
    // Whether the open review's last file write failed (its meeting is not saved as shown).
    bool reviewSaveFailed() const { return reviewSaveFailed_; }
    // Whether the last write of the meeting being recorded to its live copy failed (the
    // meeting would not survive an end of the program now).
    bool liveSaveFailed() const { return liveSaveFailed_; }
    // Whether a finished meeting is under review: it has transcript lines or notes.
    bool hasReview() const;

    // --- Read by the tab, the menu and the delegate --------------------------------------------
    bool isActive() const { return isActive_; }
    const std::vector<TranscriptSegment> &segments() const { return segments_; }
    std::vector<TranscriptSegment> orderedSegments() const;
    double elapsedTime() const { return elapsedTime_; }
    float audioLevel() const { return audioLevel_; }
    float appAudioLevel() const { return appAudioLevel_; }
    bool isWrappingUp() const { return isWrappingUp_; }
    // False while a running meeting's microphone records nothing (the sound server is gone,
    // stalled or was not there at the start, or no microphone is plugged in): it records again
    // once it can, and the stretch it missed is marked in the transcript (MeetingInputWatch.h).
    // inputLoss() says what is missing (hearingChanged).
    bool isHearing() const { return !isActive_ || inputWatch_.hearing(); }
    InputLoss inputLoss() const { return isActive_ ? inputWatch_.loss() : InputLoss::None; }
    QString elapsedString() const;
    std::optional<CallApp> wantedApp() const { return attachment_.wantedApp(); }
    std::optional<CallApp> attachedApp() const { return attachment_.attachedApp(); }
    // What the lists show of every saved meeting (MeetingLibrary::listPastMeetings): without
    // the text and transcript lines, which pastMeeting(id) reads. The first list is read on a
    // task when the controller is made (it is made at launch, and the folder grows with the
    // years): empty until pastMeetingsChanged() tells it is in.
    const std::vector<PastMeeting> &pastMeetings() const { return pastMeetings_; }
    // The saved meeting `id` (a file name of the meetings folder) read whole from its file;
    // nothing when it is gone or cannot be read.
    std::optional<PastMeeting> pastMeeting(const QString &id) const;
    // The listed meetings whose subject or notes title holds searchQuery (the text of each is
    // searched by the meetings tab's history, which reads it).
    std::vector<PastMeeting> filteredPastMeetings() const;
    std::optional<QString> searchSnippet(const PastMeeting &meeting) const;
    std::optional<QDateTime> recordingStart() const { return recordingStart_; }
    std::optional<QDateTime> meetingStartTime() const { return meetingStartTime_; }
    qint64 segmentIndex() const { return segmentIndex_; }
    std::optional<MeetingStream> streamOf(qint64 index) const;
    QString transcriptText() const;
    // The state the meeting file is written from (without its lines unless `withSegments`).
    MeetingRecord record(bool withSegments = true) const;
    QString currentFilePath() const { return fileWriter_.currentPath(); }
    QString meetingsDirectory() const { return fileWriter_.directory(); }

    // --- Set by the delegate and the tab ------------------------------------------------------
    // What the user sets for the meeting being recorded or under review. A change to what the
    // meeting's file holds (subject, notes, speaker names, bookmarks, mode, template, notes made)
    // is written: into the live copy while recording, into the meeting's file during its review.
    std::optional<CallApp> pendingCallApp() const { return pendingCallApp_; }
    void setPendingCallApp(std::optional<CallApp> app) { pendingCallApp_ = app; }
    QString subject() const { return liveMeeting_.subject(); }
    void setSubject(const QString &subject) { liveMeeting_.setSubject(subject); }
    QString userNotes() const { return liveMeeting_.userNotes(); }
    void setUserNotes(const QString &notes) { liveMeeting_.setUserNotes(notes); }
    MeetingMode meetingMode() const { return liveMeeting_.meetingMode(); }
    void setMeetingMode(MeetingMode mode) { liveMeeting_.setMeetingMode(mode); }
    MeetingTemplate meetingTemplate() const { return liveMeeting_.meetingTemplate(); }
    void setMeetingTemplate(MeetingTemplate meetingTemplate) { liveMeeting_.setMeetingTemplate(meetingTemplate); }
    QMap<qint64, QString> speakerNames() const { return liveMeeting_.speakerNames(); }
    void setSpeakerNames(const QMap<qint64, QString> &names) { liveMeeting_.setSpeakerNames(names); }
    QSet<qint64> bookmarks() const { return liveMeeting_.bookmarks(); }
    void setBookmarks(const QSet<qint64> &bookmarks) { liveMeeting_.setBookmarks(bookmarks); }
    std::optional<EnhancedMeetingNotes> enhancedNotes() const { return liveMeeting_.enhancedNotes(); }
    void setEnhancedNotes(const EnhancedMeetingNotes &notes) { liveMeeting_.setEnhancedNotes(notes); }
    bool isEnhancing() const { return isEnhancing_; }
    QStringList additionalRecipients() const { return additionalRecipients_; }
    void setAdditionalRecipients(const QStringList &recipients) { additionalRecipients_ = recipients; }
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString &query) { searchQuery_ = query; }
    // The delegate's meeting toggle empties the finished meeting's segments.
    void clearSegments();

    MeetingSource recordFrom() const { return recordFrom_; }
    // Stores the choice at once (persistRecordFrom); `saved` (when given) hears whether the
    // settings file took it (false at once when nothing stores it).
    void setRecordFrom(const MeetingSource &source, std::function<void(bool saved)> saved = {});
    void persistRecordFrom(std::function<void(bool saved)> saved = {});

    void loadPastMeetings();
    // Removes a saved meeting's file and every file kept beside it (MeetingLibrary), drops what
    // is still held of it in memory (a finished meeting whose chunks or notes are under way, or
    // whose file is written again later), and lists the folder again; false when the file is
    // still there.
    bool deletePastMeeting(const PastMeeting &meeting);
    // Writes notes made for a saved meeting into its file, off the main thread and in the
    // order asked (MeetingNotes::saveToPastMeeting), then lists the folder again and calls
    // `saved` (main thread) with whether the file was written.
    void saveSummaryToPastMeeting(const PastMeeting &meeting, const EnhancedMeetingNotes &notes,
                                  std::function<void(bool written)> saved = {});
    // The same for the file `fileName` of the meetings folder: what a request that was asked
    // for a meeting uses when it returns, since the meeting on screen may be another by then.
    void saveSummaryToPastMeeting(const QString &fileName, const EnhancedMeetingNotes &notes,
                                  std::function<void(bool written)> saved = {});
    // Blocks until every notes save asked so far is written (tests; their `saved` and the
    // reload still wait for the main thread's event loop).
    void waitForPastMeetingSaves() { pastMeetingWriter_.waitUntilIdle(); }
    // Blocks until the copy of the meeting being recorded is written as asked so far (tests).
    void waitForLiveFile() { liveMeeting_.waitUntilIdle(); }
    // Notes for the saved meeting `fileName`, made by `write` in a task: what comes back is
    // stored in its file as saveSummaryToPastMeeting does, then `done` gets it on the main
    // thread (nothing when none came) with whether the file holds it. The request belongs to the
    // controller, not to the screen that asked: it is stored when that screen is gone, and the
    // end of the program waits for it (settleBeforeExit).
    void writeNotesForPastMeeting(const QString &fileName,
                                  std::function<std::optional<EnhancedMeetingNotes>()> write,
                                  std::function<void(std::optional<EnhancedMeetingNotes>, bool saved)> done = {});
    // Whether notes asked for the saved meeting `fileName` have not come back yet.
    bool isWritingNotesFor(const QString &fileName) const { return pastNotesInFlight_.contains(fileName); }
    // Rewrites the review's notes after the user's `instruction`. isEnhancing holds meanwhile;
    // the result becomes enhancedNotes and is written into the meeting's file (a review closed
    // meanwhile gets it in its own file). A failed request leaves the notes as they were.
    void refineNotes(const QString &instruction, const EnhancedMeetingNotes &notes);
    // Writes the file again with every segment now known.
    void resaveWithEnhancedNotes();
    // Asks for the notes of the finished meeting; when they come (and the review is still the
    // same) they are published, written into its file and the e-mail countdown starts.
    void generateEnhancedNotes();

    SpeakerIdentifier &speakerIdentifier() { return speakerIdentifier_; }
    SpeakerIdentifier &remoteIdentifier() { return remoteIdentifier_; }

signals:
    void activeChanged();
    void segmentsChanged();
    void levelsChanged(); // elapsedTime, audioLevel, appAudioLevel
    void wrappingUpChanged();
    void callAppChanged(); // wantedApp, attachedApp
    void pastMeetingsChanged();
    // Notes were stored in the saved meeting `fileName` (the list is read again first).
    void pastMeetingSaved(const QString &fileName);
    // The notes asked for the saved meeting `fileName` started or came back.
    void pastMeetingNotesChanged(const QString &fileName);
    void notesChanged(); // enhancedNotes, isEnhancing (by generateEnhancedNotes and refineNotes)
    // A retry of the meeting `fileName`'s kept audio started or ended (isTranscribingKeptAudio;
    // empty: the open review's). Its text reaches a saved file with pastMeetingSaved(fileName).
    void keptAudioRetryChanged(const QString &fileName);
    void reviewSaveFailedChanged();
    void hearingChanged(); // isHearing, inputLoss
    void liveSaveFailedChanged();

private:
    // A chunk handed to transcription. Its samples (16000 Hz) are kept until its outcome is
    // back, so that they can be saved as audio when the program ends first.
    struct PendingChunk {
        std::vector<float> samples;
        double timestamp = 0;
        double duration = 0;
        Speaker speaker;
        QString keptAudioPath; // the WAV file beside the meeting, once written
    };
    using ChunkKey = std::pair<quint64, qint64>; // generation, index

    // What came of one chunk's transcription.
    enum class ChunkOutcome { Invalid, Transcribed, Silent, Failed };

    void startChunkTask(std::vector<float> samples, double timestamp, const Speaker &speaker, bool fromApp);
    void finishWrapUp();
    // The outcome of one chunk, on the main thread (`segment` only when transcribed).
    void chunkFinished(quint64 generation, qint64 index, ChunkOutcome outcome,
                       std::optional<TranscriptSegment> segment, bool fromApp);
    // The cleaned text of a transcription; empty when it is silence or made up.
    static QString cleanedChunkText(const QString &text);
    // Starts one transcription per kept file of `names` for the retry `key`.
    void startKeptRetries(const QString &key, const QStringList &names);
    // One kept file's retry is back (`text`: nothing when it failed again).
    void keptAudioTranscribed(const QString &key, const QString &name, std::optional<QString> text);
    // The meeting in memory `generation`, when it is still held: the open review (`closed`
    // null) or a meeting set aside.
    struct HeldMeeting {
        std::vector<TranscriptSegment> *segments = nullptr;
        ClosedMeetings::Meeting *closed = nullptr;
    };
    std::optional<HeldMeeting> heldMeeting(quint64 generation);
    // Writes the open review's file from `record` (`resave`: as the wrap-up does, else as the
    // stop does) and follows whether that worked (reviewSaveFailed).
    bool saveReview(const MeetingRecord &record, bool resave);
    bool hasChunksInFlight(quint64 generation) const;
    // Sets the open review aside (when anything of it is still under way) and opens a new
    // generation; `notesWanted`: the set-aside meeting still gets its notes.
    void closeReview(bool notesWanted);
    ClosedMeetings::Hooks closedMeetingHooks();
    // record() of the finished meeting under review: its subject, mode and template as they
    // were at its stop (the delegate may already have set the next meeting's subject).
    MeetingRecord reviewRecord() const;
    // Adds `segment` to `segments` unless it is the call heard through the loudspeakers, and
    // drops the microphone lines a call line shows to be echoes; whether it was added.
    static bool insertSegment(std::vector<TranscriptSegment> &segments, SegmentOrigins &origins,
                              const TranscriptSegment &segment, bool fromApp, double durationSecs);
    // Takes a kept-audio line out of `segments` once its chunk has been transcribed.
    static void dropKeptAudioLine(std::vector<TranscriptSegment> &segments, qint64 index, const QString &keptPath);
    // Keeps the chunk's audio beside the meeting file of `writer`/`record` (KeptMeetingAudio::keep)
    // and remembers where; the folder's lock returned is held until that file is written.
    std::shared_ptr<const MeetingFolderLock> keepChunkAudio(const ChunkKey &key, PendingChunk &chunk,
                                                            MeetingFileWriter &writer,
                                                            std::vector<TranscriptSegment> &segments,
                                                            const MeetingRecord &record, const QString &why);
    QDateTime now() const { return ports_.clock->now(); }
    // What the live file of the meeting being recorded holds now (its lines only when
    // `withLines`); nothing before its first line or note.
    std::optional<LiveMeetingFile::Snapshot> liveSnapshot(bool withLines);
    // The review was changed: its file is written within reviewSaveDelayMs.
    void reviewEdited();
    void writeReviewEdits();
    // The open review closes (a new meeting, a fresh page) or the program ends while its file
    // is not written as shown: written once more, else kept (its live copy written with what
    // the review added), the user told. Nothing when its file holds it now, else whether its
    // live copy does.
    // `closing`: the review closes now, and its meeting is set aside to be tried again (else
    // the program ends or sleeps with the review open).
    std::optional<bool> keepUnsavedReview(bool closing);
    // Tries again the meetings set aside whose file could not be written; each one written is
    // told. `atExit` (or a sleep): the ones still not written are kept on disk as their live
    // copies, as they are now.
    void retryUnsaved(bool atExit = false);
    // Logs and tells that the meeting of the file `path` (`lines` transcript lines) is not
    // saved: `kept` as its live copy for the next start, else `triedAgain` later, else lost but
    // for what an earlier write of its live copy holds (said, with how many lines).
    void tellUnsaved(const QString &path, std::size_t lines, bool kept, bool triedAgain);
    // Tells, once per run, that a stopped meeting's History entry could not be written.
    void tellHistoryNotSaved();
    // Logs and tells that the audio of the meetings at `meetingPaths`, left in flight by a
    // program that ended, is kept with them; each named as `listed` shows it.
    void tellKeptInFlight(const QStringList &meetingPaths, const std::vector<PastMeeting> &listed);
    // The name of chunk `index`'s file in the chunks' folder.
    QString chunkFileName(qint64 index);
    // Follows the outcome of the live copy's last write (liveSaveFailed), at every tick.
    void liveWritten(bool written);

    Ports ports_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // weak copies travel with tasks

    bool isActive_ = false;
    bool isEnhancing_ = false;
    // What the user sets outside the meeting's file (the rest is liveMeeting_'s).
    std::optional<CallApp> pendingCallApp_;
    QStringList additionalRecipients_;
    QString searchQuery_;
    std::vector<TranscriptSegment> segments_;
    double elapsedTime_ = 0;
    float audioLevel_ = 0;
    float appAudioLevel_ = 0;
    bool isWrappingUp_ = false;
    std::vector<PastMeeting> pastMeetings_;
    quint64 pastMeetingLists_ = 0; // lists asked for; a list read on a task is kept only if still the newest
    MeetingSource recordFrom_ = MeetingSource::automatic();

    std::optional<QDateTime> recordingStart_;
    std::optional<QDateTime> meetingStartTime_;
    quint64 wrapUp_ = 0; // the pending end of the wrap-up, 0 when none
    std::shared_ptr<MeetingMicrophone> microphone_;
    qint64 segmentIndex_ = 0;
    // +1 at every start and reset; a segment of an older generation is late and dropped.
    quint64 generation_ = 0;
    MicChunkRule micRule_;
    SegmentOrigins origins_;
    std::map<ChunkKey, PendingChunk> pending_;
    ClosedMeetings closed_;
    bool notesAsked_ = false; // notes were asked for in this review (once is enough)
    // Notes requests of every kind whose answer has not come back, and the saved meetings
    // whose notes are being written (a name once per request).
    int notesInFlight_ = 0;
    QStringList pastNotesInFlight_;
    // Retries of kept audio under way, by meeting file name (empty: the unsaved review's).
    KeptMeetingAudio keptAudio_;
    bool reviewSaveFailed_ = false;
    bool historyNotSavedTold_ = false; // once per run, not at every meeting
    bool liveSaveFailed_ = false;
    quint64 reviewSave_ = 0;    // the pending write of the review's changes, 0 when none
    bool reviewEdited_ = false; // changed since its file was last written
    QString finishedSubject_;
    MeetingMode finishedMode_ = MeetingMode::meeting;
    MeetingTemplate finishedTemplate_ = MeetingTemplate::general;
    SpeakerIdentifier speakerIdentifier_;
    SpeakerIdentifier remoteIdentifier_;
    MeetingFileWriter fileWriter_;
    LiveMeeting liveMeeting_; // what the user set for the meeting, and its live copy
    CallAudioAttachment attachment_;
    MeetingInputWatch inputWatch_;
    // Notes written into saved meetings; last, so that it is drained first at destruction.
    SerialQueue pastMeetingWriter_{QStringLiteral("meetings.pastnotes")};
};
