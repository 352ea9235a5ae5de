#pragma once

#include "ContextReader.h"
#include "MicrophoneError.h"
#include "MissingKeyText.h"
#include "SpeechDrop.h"

#include <QMimeData>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the dictation controller needs of its collaborators, one small interface each. The
// application delegate gives the controller adapters over the real objects (the recorder,
// the transcriber, the context reader, the rewrite service, text insertion, the pill and
// answer card, the interface sounds and the tray menu); tests give it fakes. Every operation
// keeps its collaborator's own name, so an adapter is a line per operation.
//
// Threads: each method says where it is called. "worker" methods block and are called from the
// dictation's task, never from the main thread; "main" methods are called on the main thread.

// The microphone recorder.
class DictationRecorder
{
public:
    virtual ~DictationRecorder() = default;
    // Main. Nothing is recorded when it fails (no microphone: none, or only the monitor of an
    // output); the stop then gives no chunks.
    virtual MicrophoneError startRecording() = 0;
    virtual QStringList stopRecording() = 0;                     // worker; chunk files, maybe none
    // Ends the recording at once and drops its audio (a chord: the hold was a shortcut). It
    // does not block, and the microphone stays warm only as long as it would have without
    // this recording. True when the audio it dropped held speech (SpeechDrop.h's test).
    virtual bool cancelRecording() = 0;                          // main
    // The start sound plays now: heard back through the speakers, it is no speech of the
    // user's to a cancel.
    virtual void markOwnSound() = 0;                             // main
    // Worker, after stopRecording(). A stop that returns chunks cut while the recording went on
    // leaves it as it was, so their transcriptions may read it at the cut.
    virtual float speechRatio() = 0;
    // Worker, after a stopRecording() that gave no chunks: why it dropped a recording that held
    // speech (the key let go too soon, too little of it speech), or None.
    virtual SpeechDrop lastStopDroppedSpeech() = 0;
    virtual bool isExternalInputDevice() = 0;                    // worker: asks the sound server
    virtual void setOnReady(std::function<void()> callback) = 0; // main; called on the main thread
    // A chunk file cut while the recording goes on is written; the stop returns it as well.
    // Main; called on the main thread.
    virtual void setOnChunk(std::function<void(const QString &path)> callback) = 0;
};

// What the last cloud transcription reported about itself.
struct DictationTranscriptionMeta {
    double avgConfidence = 0;
    QStringList lowConfidenceRanges; // texts of the segments the recogniser was unsure of
};

// The speech-to-text service (cloud providers with the on-device fallback) and voice isolation.
class DictationTranscriber
{
public:
    struct Request {
        QString audioPath;
        std::optional<QString> appName;     // nothing without a captured context
        std::optional<QString> contextText; // the previous chunk's text
        QStringList contextTerms;
        float speechRatio = 1;
        double durationSeconds = 0;
    };
    struct Failure {
        enum class Kind { Invalid, NetworkError, NoAPIKey, InvalidResponse, Other };
        Kind kind = Kind::Invalid;
        QString text;   // the error as logged
        QString reason; // "<domain>:<code>" for the backend's error event
        bool timedOut = false; // the service stayed silent for the connect or stall limit
        SpeechKey missingKey = SpeechKey::Groq; // NoAPIKey: the service whose key was missing
        QString told; // the failure in a sentence the user reads; empty: a general one
    };
    // The transcript ("" for audio judged a hallucination), or the failure.
    struct Result {
        std::optional<QString> text;
        Failure failure;
        QString filtered; // "" text: the transcript judged a hallucination, if there was one
    };

    virtual ~DictationTranscriber() = default;
    virtual void preconnect() = 0;                                    // worker
    virtual Result transcribe(const Request &request) = 0;            // worker
    // The voice-isolated copy of a chunk (a new file the caller deletes), or the chunk itself.
    virtual QString isolateVoice(const QString &chunkPath) = 0;       // worker
    virtual std::optional<DictationTranscriptionMeta> lastMeta() = 0; // worker
    virtual void updateTermFrequency(const QString &text) = 0;        // worker
};

// The language-model rewrite service and AI commands.
class DictationRewriter
{
public:
    struct Rewrite {
        QString text;
        bool rewritten = false; // the model's output was used
    };
    virtual ~DictationRewriter() = default;
    // Never fails: an unused or failed rewrite gives the input back with `rewritten` false.
    virtual Rewrite rewrite(const QString &text, const ContextReader::Context &context,
                            const QString &language,
                            const std::optional<DictationTranscriptionMeta> &meta) = 0; // worker
    virtual std::optional<QString> runCommand(const QString &command,
                                              const ContextReader::Context &context) = 0; // worker
};

// The focused application's context, read in two parts: what the focused application and the
// desktop tell (on a task, since the application may answer slowly), then what lives on the
// main thread (the clipboard, this program's own record of its last insertion).
class DictationContextSource
{
public:
    virtual ~DictationContextSource() = default;
    virtual ContextReader::Context read() = 0;                // worker; clipboardText left empty
    virtual void complete(ContextReader::Context &) {}        // main
};

// Text insertion, the synthetic edit keys and the clipboard. All main.
class DictationInsertion
{
public:
    // Every format the clipboard held, as saved before command mode's copy.
    using SavedClipboard = std::shared_ptr<const QMimeData>;

    virtual ~DictationInsertion() = default;
    // The window focused now is the one the dictation began in (called at the press): one of
    // this program's own windows that has the focus at the insertion, when the dictation began
    // elsewhere, gets nothing pasted.
    virtual void rememberStart() {}
    // The window focused now is the one the dictation's text is meant for (called when the
    // recording stops): an insertion while another application has the focus pastes nothing.
    virtual void rememberTarget() {}
    // What became of an insertion.
    struct Outcome {
        bool delivered = false; // the application took the text
        // Not delivered: the text waits on the clipboard, where `pasteKeys` (as the user reads
        // them: "Ctrl+V") paste it in the application it was meant for. Otherwise it is not
        // there: the clipboard could not be taken, or another copy took its place.
        bool onClipboard = false;
        QString pasteKeys;
    };
    // Called once per insertion of a non-empty text (main thread, perhaps before insertText
    // returns): once the application took the text, or once it is known that it did not (the
    // focus moved to another window, pasting is impossible, the clipboard could not be taken,
    // the application never fetched it).
    using Verdict = std::function<void(const Outcome &)>;
    virtual void insertText(const QString &text, const std::optional<QString> &precedingText,
                            Verdict verdict) = 0;
    virtual void copyToClipboard(const QString &text) = 0;
    // Takes `characters`, the end of the previous insertion just before the cursor, out of the
    // way of the next insertion, which replaces them (selected in a text field, deleted in a
    // terminal), exactly or not at all, and calls `done` once on the main thread (perhaps
    // before returning): false, with nothing taken, where that cannot be made sure (a terminal
    // whose line may have changed since that insertion, a field whose selection does not
    // become exactly these characters).
    virtual void takeBackBeforeCursor(const QString &characters, std::function<void(bool taken)> done) = 0;
    // Whether the cursor still stands where the last insertion left it, as far as can be told:
    // the window focused now is the one that took it, its text ended with `lastText`, and the
    // user pressed no key (but modifiers) and no button since. A spoken correction, which takes
    // the end of that insertion back by its length, changes nothing otherwise.
    virtual bool followsLastInsertion(const QString &lastText) = 0;
    // The spoken edit actions "undo" and "select_all"; false when nothing was sent.
    virtual bool postUndoKeys() = 0;
    virtual bool postSelectAllKeys() = 0;
    // Command mode's copy of the selection: the PRIMARY selection (read first), the
    // clipboard's text (nothing when it holds none) and all of it, the copy keys (false where
    // they are not sent, as in a terminal, whose selection is the PRIMARY one), and putting
    // the saved clipboard back.
    virtual QString primarySelectionText() = 0;
    virtual std::optional<QString> clipboardText() = 0;
    virtual SavedClipboard saveClipboard() = 0;
    virtual bool postCopyKeys() = 0;
    virtual void restoreClipboard(const SavedClipboard &saved) = 0;
    // Grows with every change of the clipboard, ours and other applications': whether the
    // application has taken its copy keys yet.
    virtual int clipboardChangeCount() = 0;
};

// The overlay pill and the answer card. All main; callers test Config::showOverlay() before
// showing the pill (its switch turns off the recording pill only: the answer card and a
// failure's notice show whatever it says).
class DictationOverlay
{
public:
    virtual ~DictationOverlay() = default;
    virtual void showRecording(bool isReplacing, const QString &appName) = 0;
    virtual void showWarmingUp(bool isReplacing, const QString &appName) = 0;
    virtual void showCommandMode() = 0;
    virtual void showProcessing() = 0;
    virtual void showChunkProgress(int current, int total) = 0;
    virtual void showResult(const QString &answer) = 0; // the answer card
    // The answer card headed `title`, telling of a failure or a problem the user has to fix;
    // its Copy copies `copyText` (the words heard, the command the text asks the user to run),
    // else the text. Announced to a screen reader and offered where the keyboard reaches it
    // (DictationController::tellFailure says who calls it).
    virtual void showNotice(const QString &title, const QString &text, const QString &copyText) = 0;
    virtual void hide() = 0;
};

// The interface sounds; callers test Config::playSounds(). All main.
class DictationSounds
{
public:
    virtual ~DictationSounds() = default;
    virtual void playStart() = 0; // the scheme's start notes, when it has any
    virtual void playEnd() = 0;   // the scheme's end notes, when it has any
    virtual void beep() = 0;      // the failure and fallback beep
};

// The tray icon and menu. All main.
class DictationMenu
{
public:
    enum Icon { Idle = 0, Recording = 1, Processing = 2, Meeting = 3 };
    virtual ~DictationMenu() = default;
    virtual void updateIcon(int state) = 0;
    virtual void rebuildMenu() = 0;
};
