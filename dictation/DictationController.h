#pragma once

#include "ContextReader.h"
#include "DictationPorts.h"
#include "HotkeyHold.h"
#include "SessionEnd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LearnedTerms;
class SnippetStore;
class VocabularyStore;
namespace ScreenTerms { class WordList; }

// One dictation, from the hotkey press to the text at the cursor or another end: the session
// (press, Space for an AI command, release), the pipeline (chunk by chunk transcription with
// one retry, the boundary join, snippets, vocabulary, the spoken correction, the AI command,
// spoken commands, the rewrite, learning, casing) and every delivery and failure end.
//
// The application delegate owns one instance and forwards the hotkey listener's, the
// recorder's and the pill's callbacks to it; the operations keep the delegate's names.
//
// Threads: every public operation runs on the main thread, except processRecording(), which
// runs on the dictation's task (started by stopRecording()) and hops to the main thread for
// every pill, clipboard, key and menu step, waiting for each. The session state (context,
// last text, times) is main-thread state; the task reads copies of it through those hops.
// isProcessing and isCommandMode are atomic because both sides write them. isProcessing is
// set on the main thread before the task starts, so a press while the recorder is still
// stopping is ignored like any press during processing. The task waits for the main thread at
// each hop: the main thread must never wait for the task pool (Tasks::waitForAll) while
// isProcessing is true.
//
// Each processing run has its own cancel flag. The pill's cancel control sets it, aborts the
// run's HTTP requests and frees the hotkey at once; the cancelled run then unwinds on its task
// without touching the main thread, so it can never deliver into the next dictation.
//
// A long recording is cut into chunks while it goes on. A chunk cut before the release is
// transcribed at once, on a task of the recording's own (EarlyChunks, one chunk after the
// other, with the pipeline's retry), so that the release waits only for what is still under
// way and the last chunk. The pipeline takes such a result in the chunk's turn when its
// request is the one it would send now (the context, the previous chunk's text, the speech
// ratio), and transcribes the chunk itself otherwise; the failure ends, the progress and the
// deletion of the chunk file stay the pipeline's, in order. The early task never touches the
// controller. It shares its cancel flag with the run that the release starts, so the pill's
// cancel aborts it too; a chord, quitting while recording and the controller's destruction
// cancel it, and its result is dropped.
//
// A press starts the recording at once (the pre-roll keeps the first word), but the hold is
// confirmed only after holdConfirmationMs with no other key (or at Space, or at the release):
// the start sound, the pill and the tray icon wait for that, so a shortcut such as Ctrl+C
// leaves no visible or audible trace (HotkeyHold.h says why the delay is what it is). When
// the delay runs out, the key events the X server has sent so far are read first
// (Environment::readKeysSoFar), so a letter pressed within the delay is a chord however late
// the main thread got to it. A chord cancels the recording on the main thread without
// waiting, so it can never end a recording begun after it.
//
// Nothing on the press's path waits for another process. The focused field's context (and
// whether the input is an external one, a question for the sound server) is read on a task
// started at the press, bounded by the reader's own limits; the main thread joins the answer
// once the hold is confirmed (after the start sound: the join reads the clipboard, whose owner
// may be slow), or at the release. The pill shows what is known at the confirmation and
// follows the answer. The pipeline waits for the join before its first chunk, then takes the
// context once; an answer later than contextJoinBound is dropped and the dictation goes on
// without a context. Space reads the context anew the same way.
class DictationController final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // The collaborators. All are required.
    struct Ports {
        std::shared_ptr<DictationRecorder> recorder;
        std::shared_ptr<DictationTranscriber> transcriber;
        std::shared_ptr<DictationRewriter> rewriter;
        std::shared_ptr<DictationContextSource> context;
        std::shared_ptr<DictationInsertion> insertion;
        std::shared_ptr<DictationOverlay> overlay;
        std::shared_ptr<DictationSounds> sounds;
        std::shared_ptr<DictationMenu> menu;
    };

    // What the controller runs on; app/ fills it (EngineServices). The clock, the timer and
    // the sleep are the real ones when empty (they reach nothing outside the program); every
    // other empty member means the service is absent, as each line says.
    struct Environment {
        std::function<Clock::time_point()> now;                          // steady clock
        std::function<void(int delayMs, std::function<void()>)> schedule; // main-thread timer
        std::function<void(std::chrono::milliseconds)> sleep;            // the task sleeps
        std::function<bool()> meetingActive;                             // none: never
        std::function<void(const QString &)> sendEvent;                  // backend event, on a task; none: not sent
        std::function<void()> syncStats;                                 // backend sync, on a task; none: no sync
        std::function<ScreenTerms::WordList const *()> englishWords;     // ordinary words; none: no list
        // Tells the user of a failure no window shows (a desktop notification), on the main
        // thread; none: the log only.
        std::function<void(const QString &summary, const QString &body)> tell;
        QString failedRecordingsFolder;          // DataFolder "failed_recordings"; none: nothing kept
        // The shared stores; none: no vocabulary (nothing replaced or learned), no snippets,
        // no learned terms (nothing learned).
        VocabularyStore *vocabulary = nullptr;
        SnippetStore *snippets = nullptr;
        LearnedTerms *learnedTerms = nullptr;
        // A dictation whose transcription is done this soon after the last paste may correct it.
        std::chrono::milliseconds correctionWindow{5000};
        // Handles now, on the main thread, the key events the X server has sent so far (the
        // hotkey listener's callbacks may run inside); none: only those read already count.
        std::function<void()> readKeysSoFar;
    };

    static constexpr int holdConfirmationMs = HotkeyHold::confirmationMs;
    static constexpr int commandSelectionDelayMs = 350;
    static constexpr int commandCopyRecheckMs = 100;
    // An application busy this long after its copy keys copies nothing any more, as far as the
    // command is concerned.
    static constexpr int commandCopyBoundMs = 5000;
    static constexpr int correctionPasteDelayMs = 50;
    static constexpr std::chrono::milliseconds chunkRetryDelay{400};
    // The connect and stall limit of a retry after a time-out: with the services' 10 s limit
    // and the pause, a dead network reports within 15 s (10 + 0.4 + 4 and the replies' work).
    static constexpr int retryAfterTimeoutWaitMs = 4000;
    static constexpr std::chrono::seconds errorReportInterval{60};
    static constexpr int keptFailedRecordings = 10;
    // The pipeline's wait for the context: beyond the reader's own bound (AtspiFocus's read
    // budget and the X server's answers), only a fault.
    static constexpr std::chrono::milliseconds contextJoinBound{5000};

    explicit DictationController(Ports ports, QObject *parent = nullptr);
    DictationController(Ports ports, Environment environment, QObject *parent = nullptr);
    ~DictationController() override;

    // The session (the hotkey listener's and the recorder's callbacks).
    void hotkeyPressed();
    void hotkeyReleased();
    void activateCommandMode();
    void startRecording();
    void stopRecording();
    // The recording's first buffer: what the context read has told of the input since the press.
    void recorderDidBecomeReady();
    void fillScreenTerms();
    // Command mode's copy of the selection, as activateCommandMode() made it.
    struct CommandCopy {
        std::optional<QString> savedText;       // the clipboard's text before the copy keys
        DictationInsertion::SavedClipboard saved; // all of the clipboard before them
        int clipboardChanges = 0;                // the clipboard's change count before them
        bool keysSent = false;                   // false where none are sent (a terminal)
        QString primary; // the PRIMARY selection read before them: the selection without keys
        quint64 recording = 0; // the recordingGeneration_ it was made in
    };
    // Queued 0.35 s after the copy keys of activateCommandMode(), then every
    // commandCopyRecheckMs while the application has not copied (a busy one takes its keys
    // late), up to commandCopyBoundMs after the keys: takes the copied selection and gives the
    // user's clipboard back.
    void captureCommandSelection(const CommandCopy &copy, int waitedMs);
    // The pill's cancel control and a chord (another key during the hold). A chord before the
    // hold was confirmed was a shortcut and ends without a trace; one after it ends a dictation
    // the user saw start, which is told (the card, the error sound) when its recording held
    // speech, and otherwise only hides the pill. The audio is dropped either way, unsent.
    void overlayDidCancel();
    void chordDetected();
    // The session ends under the dictation (SessionEnd.h): a recording ends there and keeps its
    // audio in failed_recordings, a running pipeline delivers nothing and keeps its audio too,
    // and nothing more is uploaded. At the end of the program the recorder is stopped before
    // this returns; otherwise it stops on a task (a stop waits a quarter of a second) and the
    // pill and the tray icon go back to idle at once.
    void endSession(SessionEnd why);
    void applicationWillTerminate() { endSession(SessionEnd::Quit); }

    // The pipeline; the dictation's task calls it (public for tests).
    void processRecording(const QStringList &chunks, double duration, float speechRatio);

    // What stands before the cursor for the leading-space decision: the context's text before
    // the cursor when known, else its whole field text when that ends with the last insertion
    // made less than 120 s ago, else nothing.
    std::optional<QString> precedingText(const std::optional<ContextReader::Context> &context) const;

    // Sends "dictation_error reason=<reason>" unless one was sent 60 s ago or less. Any thread.
    void reportDictationError(const QString &reason);

    // The learned replacements of one dictation (before and after the rewrite). Any thread.
    void learnReplacements(const QString &before, const QString &final,
                           const QStringList &screenTerms, bool rewriteUsed);

    // What the pill's answer card shows when an AI command on a selection gets no answer.
    static QString commandFailedTitle();
    static QString commandFailedText();
    // Moves `files` (those that exist) into `folder` (made private when missing) and keeps its
    // keptFailedRecordings newest files. Any thread.
    static void keepRecordings(const QString &folder, const QStringList &files);
    // What the card says when speech was recorded and nothing came of it: the heading, and
    // why (the words the recogniser took for noise, which Copy copies, or no words at all).
    static QString nothingTypedTitle();
    static QString nothingTypedText(const QString &heardWords);
    // Why the card says nothing was typed when the recorder dropped a recording that held
    // speech (SpeechDrop.h): the key let go too soon, or too little of it was speech.
    static QString speechDroppedText(SpeechDrop why);
    // Why, when a key pressed with the hotkey cancelled a dictation whose start had shown and
    // whose recording held speech.
    static QString chordCancelledText();
    // What the card says of a transcription that failed: the heading, and the reason with
    // where the recording is kept (`keptIn` empty: it is not kept).
    static QString transcriptionFailedTitle();
    static QString transcriptionFailedText(const QString &reason, const QString &keptIn);
    // What the card says of a text that did not reach the application: the heading, and where
    // the text is: on the clipboard, where `pasteKeys` paste it (empty: it is not there), else
    // in the History when `historyKept`, else only on the card, whose Copy copies it.
    static QString notTypedTitle();
    static QString notTypedText(const QString &pasteKeys, bool historyKept);
    // What the card says of a spoken correction that changed nothing: its heading, and why
    // (the correction already stands in the last dictation; the application could not take it).
    static QString correctionNotAppliedTitle();
    static QString correctionAlreadyStandsText(const QString &correction);
    static QString correctionRefusedText();
    static QString correctionMovedOnText(); // the user went on elsewhere since the last dictation

    // Tells the user that a dictation ended without its words where they were meant to go:
    // the card headed `title` saying `text` (its Copy copies `copyText`, else the text), and
    // the error sound when sounds are on and `beep` (false where the caller plays its own). The
    // card shows whatever the pill switch says: that switch turns off the recording pill, not
    // the report of a failure. The overlay announces the card on the accessibility bus and
    // offers its action where the keyboard reaches it (app/FailureNotification.h). Every
    // failure end goes through here: the pipeline's, the deliveries', the recorder's drops of
    // speech, a missing microphone. Main thread.
    void tellFailure(const QString &title, const QString &text, const QString &copyText, bool beep = true);

    // State, for the delegate's menu and for tests. Main thread.
    bool isRecording() const { return isRecording_; }
    bool isProcessing() const { return shared_->processingRun.load() != 0; }
    bool isCancelled() const;
    bool isCommandMode() const { return shared_->isCommandMode.load(); }
    const QString &lastText() const { return lastText_; }
    const QString &lastRawText() const { return lastRawText_; }
    std::optional<Clock::time_point> lastPasteTime() const { return lastPasteTime_; }
    const std::optional<ContextReader::Context> &capturedContext() const { return capturedContext_; }
    // A context read of the recording has not answered yet.
    bool isReadingContext() const;

private:
    // One processing run of a recording: its cancel flag (also the HTTP layer's) and its
    // chunk files, which termination keeps.
    struct Run {
        quint64 id = 0;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::mutex chunksMutex;
        QStringList chunks; // guarded by chunksMutex
    };

    // What the task shares with the main thread: the atomics, the collaborators and the
    // environment. The task keeps it alive, so nothing it touches off the main thread can go
    // away under it; main-thread hops check that the controller still exists.
    struct Shared {
        Ports ports;
        Environment env;
        std::atomic<quint64> processingRun{0}; // the run that blocks presses; 0: none
        std::atomic<quint64> lastRunId{0};
        std::atomic<bool> isCommandMode{false};
        std::mutex runMutex;
        std::shared_ptr<Run> currentRun; // guarded by runMutex
        std::mutex reportMutex;
        std::optional<Clock::time_point> lastErrorReportDate; // guarded by reportMutex
        std::atomic<bool> unsavedRecordTold{false}; // once per run, not at every dictation
    };

    // One read of the focused field's context, made on a task. The main thread marks it
    // joined once capturedContext_ holds it (or it was dropped); the pipeline waits for that,
    // then closes it, after which a late answer is dropped.
    struct ContextRead {
        std::mutex mutex;
        std::condition_variable changed;
        bool joined = false; // guarded by mutex
        bool closed = false; // guarded by mutex
        bool answered = false; // main thread: its answer came back

        void markJoined();
        bool isClosed();
        bool isJoined();
        void waitForJoin(std::chrono::milliseconds bound); // worker; closes it
    };

    struct Delivery {
        QString finalText;
        QStringList actions;
        std::optional<QString> precedingText;
        QString dictatedText;
        bool rewriteFellBack = false;
        bool smartRewrite = false;
        bool isTranslating = false;
        double duration = 0;
        bool partial = false; // some audio could not be transcribed: the error sound plays
        std::shared_ptr<std::atomic<bool>> cancelled;
        bool noField = false; // the focus is on a document that takes no text: nothing is pasted
    };

    // Main-thread ends and deliveries (DictationDeliveries.cpp). They paste, hide the pill and
    // play the sound; the pipeline writes the statistics and history before them, off the main
    // thread (Pipeline::recordAhead).
    void insertSnippet(const QString &body, bool partial);
    bool deliverPlain(const Delivery &delivery); // true when it delivered (was not cancelled)
    void deliverCommandAnswer(const std::optional<QString> &answer,
                              const ContextReader::Context &context, const QString &dictated,
                              double duration, bool partial);
    void applyVoiceCorrection(const QString &correction, double duration);
    // Pastes `pasted` over the selection, which makes the field hold `newText`; `made` once the
    // application took the paste.
    void pasteCorrection(const QString &newText, const QString &pasted, double duration,
                         const std::function<void()> &made);
    // Sends the spoken edit actions; false when one was not sent (the application cannot take
    // its keys).
    bool performEditActions(const QStringList &actions);
    void correctionNotApplied(const QString &why);
    // One verdict, one sound: a delivery that inserts text plays its sound only once the
    // insertion's verdict is in (the application fetched the text, or it did not) and the
    // delivery has reached its sound step, whichever comes last. insertWithVerdict inserts;
    // playAfterVerdict is the sound step: the end sound when the text landed (the error sound
    // instead when `beepWhenDelivered`), the error sound when it did not, and then the card
    // says where the text is (tellNotTyped). No verdict (nothing was inserted) plays at once as
    // a landed text.
    struct InsertionVerdict;
    // `onDelivered` runs when the application took the text.
    std::shared_ptr<InsertionVerdict> insertWithVerdict(const QString &text, const std::optional<QString> &preceding,
                                                        std::function<void()> onDelivered = {});
    // The verdict of a text not pasted, as the focus is on a document that takes none: the text
    // waits on the clipboard.
    std::shared_ptr<InsertionVerdict> keepForTheUser(const QString &text);
    void playAfterVerdict(const std::shared_ptr<InsertionVerdict> &verdict, bool beepWhenDelivered);
    void tellVerdict(const InsertionVerdict &verdict);
    void tellNotTyped(const DictationInsertion::Outcome &outcome, const QString &text, quint64 run);
    void playVerdictSound(bool delivered, bool beepWhenDelivered);
    void confirmHold(quint64 generation);
    void playStartSound(); // when sounds are on
    // holdConfirmationMs after the press: the keys pressed meanwhile first, then confirmHold().
    void holdDelayPassed(quint64 generation);
    // The recorder found no microphone at the start: at the confirmed hold the user hears the
    // error sound and the card says so, and nothing is recorded or sent.
    void failWithoutMicrophone();
    // Starts a context read on a task for the recording (the input's kind too, when asked).
    void requestContext(bool withInput);
    void contextDidArrive(const std::shared_ptr<ContextRead> &read, ContextReader::Context context,
                          std::optional<bool> externalInput);
    void joinContext();      // the answer becomes capturedContext_ (main part read now)
    void dropContextRead();  // the recording ended without a dictation
    void showRecordingPill(); // the recording's pill with what is known, when that changed
    void recorderDidStop();
    void chunkDidFinish(const QString &path); // the recorder cut a chunk while recording
    void dropEarlyChunks();                   // the recording's early transcriptions end unused

    // The dictation's task: the pipeline and its ends (DictationPipeline.h); the chunks
    // transcribed while recording (DictationEarlyChunks.h).
    class Pipeline;
    friend class Pipeline;
    class EarlyChunks;
    struct ChunkAttempt; // one chunk's transcription, with its one retry

    // Isolates the voice of `request.audioPath`, transcribes it and retries once after a
    // failure that may pass, unless `cancelled`. `describe` gives the log line (with whether
    // the voice was isolated). A worker.
    static ChunkAttempt transcribeChunk(Shared &shared, DictationTranscriber::Request request, int number,
                                        const std::atomic<bool> &cancelled,
                                        const std::function<QString(bool isolated)> &describe);

    Clock::time_point now() const { return now(*shared_); }

    static void report(Shared &shared, const QString &reason);
    static void startStatsSync(Shared &shared);
    // Records a delivered dictation as `text` in the statistics and history (recordStats), then
    // tells of it (recorded). Runs on a worker, never on the main thread: a record appends a
    // flushed line to the journal and now and then rewrites the whole file, history included.
    // `spokenWords`: the words the user said, where the text is not theirs (an AI answer).
    static void recordDelivery(Shared &shared, const QPointer<DictationController> &owner,
                               const QString &text, double duration,
                               std::optional<qint64> spokenWords = std::nullopt);
    // A record the statistics file could not take is told once per run (env.tell).
    static void recordStats(Shared &shared, const QString &text, double duration, std::optional<qint64> spokenWords);
    // Starts the backend's statistics sync and rebuilds the menu, whose figures count the
    // dictation just recorded.
    static void recorded(Shared &shared, const QPointer<DictationController> &owner);
    static void learn(Shared &shared, const QString &before, const QString &final,
                      const QStringList &screenTerms, bool rewriteUsed);
    static Clock::time_point now(const Shared &shared);
    static const ScreenTerms::WordList *englishWords(const Shared &shared); // null without the list
    // A new run; its cancel flag is `cancelled` when given (the early transcriptions').
    static std::shared_ptr<Run> startRun(Shared &shared, std::shared_ptr<std::atomic<bool>> cancelled = nullptr);
    static void keepFailedRecording(const Shared &shared, const QStringList &chunks);

    std::shared_ptr<Shared> shared_;
    const Ports &ports_;       // shared_->ports
    const Environment &env_;   // shared_->env

    // Main-thread state.
    bool isRecording_ = false;
    quint64 recordingGeneration_ = 0; // +1 for every recording started
    bool holdConfirmed_ = false;      // the start sound, pill and icon may show
    bool recorderReady_ = false;      // the recording's first buffer arrived
    MicrophoneError recordingStartError_ = MicrophoneError::None; // what the recorder's start said
    bool recordingExternalInput_ = false;
    bool recordingIsReplacing_ = false;
    bool recorderStopping_ = false;   // a stop task has not returned from the recorder yet
    bool pendingPress_ = false;       // a press that waits for that stop
    std::optional<Clock::time_point> recordStartTime_;
    QString lastText_;
    QString lastRawText_;
    std::optional<Clock::time_point> lastPasteTime_;
    std::optional<ContextReader::Context> capturedContext_;
    std::shared_ptr<ContextRead> contextRead_;            // the recording's latest read
    std::optional<ContextReader::Context> answeredContext_; // its answer, not joined yet
    std::optional<QString> commandSelection_; // copied by command mode before its read joined
    struct ShownPill {
        bool warmingUp = false;
        bool isReplacing = false;
        QString appName;
        bool operator==(const ShownPill &) const = default;
    };
    std::optional<ShownPill> shownPill_; // the recording's pill as last shown
    std::shared_ptr<EarlyChunks> earlyChunks_; // the recording's chunks cut so far; none: no cut yet
    int earlyChunkCount_ = 0;
};
