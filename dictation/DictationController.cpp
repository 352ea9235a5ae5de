#include "DictationController.h"

#include "AppLog.h"
#include "Config.h"
#include "DictationEarlyChunks.h"
#include "DictationPipeline.h"
#include "DictationText.h"
#include "LearnedReplacements.h"
#include "LearnedTerms.h"
#include "MainThreadQueue.h"
#include "ScreenTerms.h"
#include "Stats.h"
#include "Tasks.h"
#include "VocabularyStore.h"

#include <thread>

using namespace DictationText;
using namespace Qt::StringLiterals;

namespace {

constexpr auto precedingTextWindow = std::chrono::seconds(120);

} // namespace

DictationController::DictationController(Ports ports, Environment environment, QObject *parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
    , ports_(shared_->ports)
    , env_(shared_->env)
{
    MainThreadQueue::shared(); // made on the main thread, before any task needs it
    shared_->ports = std::move(ports);
    Environment &env = shared_->env;
    env = std::move(environment);
    if (!env.now)
        env.now = [] { return Clock::now(); };
    if (!env.schedule)
        env.schedule = [this](int delayMs, std::function<void()> work) {
            afterDelay(delayMs, this, std::move(work));
        };
    if (!env.sleep)
        env.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    if (!env.meetingActive)
        env.meetingActive = [] { return false; };
}

DictationController::DictationController(Ports ports, QObject *parent)
    : DictationController(std::move(ports), Environment(), parent)
{
}

DictationController::~DictationController()
{
    dropEarlyChunks();
}

const ScreenTerms::WordList *DictationController::englishWords(const Shared &shared)
{
    return shared.env.englishWords ? shared.env.englishWords() : nullptr;
}

DictationController::Clock::time_point DictationController::now(const Shared &shared)
{
    return shared.env.now();
}

void DictationController::hotkeyPressed()
{
    appLog(u"[Murmo] Hotkey pressed"_s);
    if (env_.meetingActive()) {
        appLog(u"[Murmo] Meeting active — normal dictation blocked"_s);
        return;
    }
    if (isProcessing()) {
        appLog(u"[Murmo] The last dictation is still being processed — press ignored"_s);
        return;
    }
    if (recorderStopping_ && !isRecording_) {
        // A cancelled dictation's recorder is still stopping: this press records once it
        // has, so that stop cannot end the new recording.
        pendingPress_ = true;
        return;
    }
    shared_->isCommandMode = false;
    if (!Config::shared().continuousMode()) {
        if (!isRecording_)
            startRecording();
    } else if (isRecording_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void DictationController::hotkeyReleased()
{
    appLog(u"[Murmo] Hotkey released"_s);
    if (pendingPress_ && !Config::shared().continuousMode()) {
        pendingPress_ = false; // released before the recorder was free: nothing to record
        return;
    }
    if (env_.meetingActive() || !isRecording_)
        return;
    if (!Config::shared().continuousMode())
        stopRecording();
    else
        confirmHold(recordingGeneration_); // no chord can follow once the key is up
}

void DictationController::startRecording()
{
    isRecording_ = true;
    const quint64 generation = ++recordingGeneration_;
    holdConfirmed_ = false;
    recorderReady_ = false;
    dropEarlyChunks();
    earlyChunkCount_ = 0;
    capturedContext_.reset();
    commandSelection_.reset();
    shownPill_.reset();
    // Taken for the built-in input until the read says otherwise.
    recordingIsReplacing_ = false;
    recordingExternalInput_ = false;
    recordStartTime_ = now();

    // The first buffer of an earlier, cancelled recording may still be on its way.
    ports_.recorder->setOnReady([self = QPointer(this), generation] {
        if (self && self->recordingGeneration_ == generation)
            self->recorderDidBecomeReady();
    });
    ports_.recorder->setOnChunk([self = QPointer(this), generation](const QString &path) {
        if (self && self->recordingGeneration_ == generation)
            self->chunkDidFinish(path);
    });
    ports_.insertion->rememberStart();
    recordingStartError_ = ports_.recorder->startRecording();
    env_.schedule(holdConfirmationMs, [self = QPointer(this), generation] {
        if (self)
            self->holdDelayPassed(generation);
    });
    runTracedTask([shared = shared_] { shared->ports.transcriber->preconnect(); });
    requestContext(true);
}

void DictationController::requestContext(bool withInput)
{
    if (contextRead_)
        contextRead_->markJoined(); // replaced: nobody waits for it any more
    auto read = std::make_shared<ContextRead>();
    contextRead_ = read;
    answeredContext_.reset();
    runTracedTask([shared = shared_, owner = QPointer(this), read, withInput] {
        std::optional<bool> externalInput;
        if (withInput)
            externalInput = shared->ports.recorder->isExternalInputDevice();
        ContextReader::Context context = shared->ports.context->read();
        MainThreadQueue::shared().post([owner, read, context = std::move(context), externalInput]() mutable {
            if (owner)
                owner->contextDidArrive(read, std::move(context), externalInput);
            else
                read->markJoined();
        });
    });
}

void DictationController::contextDidArrive(const std::shared_ptr<ContextRead> &read, ContextReader::Context context,
                                           std::optional<bool> externalInput)
{
    if (read != contextRead_ || read->isClosed())
        return; // replaced, dropped, or the pipeline went on without it
    read->answered = true;
    if (isRecording_ && externalInput && *externalInput != recordingExternalInput_) {
        recordingExternalInput_ = *externalInput;
        // An external input's recording starts at its first buffer.
        if (recordingExternalInput_ && !recorderReady_)
            recordStartTime_.reset();
    }
    if (isRecording_)
        recordingIsReplacing_ = characterCount(context.selectedText.trimmed()) > 1;
    answeredContext_ = std::move(context);
    if (!isRecording_ || holdConfirmed_) {
        if (holdConfirmed_ && isRecording_ && !shared_->isCommandMode)
            showRecordingPill(); // what the confirmation could not know yet
        joinContext();
    }
}

void DictationController::joinContext()
{
    if (!answeredContext_ || !contextRead_)
        return;
    ContextReader::Context context = std::move(*answeredContext_);
    answeredContext_.reset();
    if (contextRead_->isClosed())
        return;
    ports_.context->complete(context);
    appLog(u"[Murmo] Context: app=%1 bundle=%2 selected=%3chars existing=%4chars clipboard=%5chars%6"_s
               .arg(context.appName, context.appBundleId)
               .arg(characterCount(context.selectedText))
               .arg(characterCount(context.existingText))
               .arg(characterCount(context.clipboardText))
               .arg(context.untrusted ? u" (the application did not answer in time: its field is unknown)"_s : QString()));
    if (const std::optional<QString> copied = std::exchange(commandSelection_, std::nullopt);
        copied && context.selectedText.isEmpty()) {
        context.selectedText = *copied;
        appLog(u"[Murmo] Command mode: captured selection (%1 chars)"_s.arg(characterCount(*copied)));
    }
    capturedContext_ = std::move(context);
    if (ScreenTerms::isPrepared()) {
        fillScreenTerms();
    } else {
        // The first dictation reads the word lists, on a task (a launch does not read them):
        // the terms follow once they are in, and the main thread never waits for them.
        runTracedTask([self = QPointer(this)] {
            ScreenTerms::prepare();
            MainThreadQueue::shared().post([self] {
                if (self)
                    self->fillScreenTerms();
            });
        });
    }
    contextRead_->markJoined();
}

void DictationController::dropContextRead()
{
    if (contextRead_)
        contextRead_->markJoined();
    contextRead_.reset();
    answeredContext_.reset();
    commandSelection_.reset();
}

bool DictationController::isReadingContext() const
{
    return contextRead_ && !contextRead_->answered && !contextRead_->isJoined();
}

void DictationController::showRecordingPill()
{
    if (!Config::shared().showOverlay())
        return;
    const std::optional<ContextReader::Context> &known = answeredContext_ ? answeredContext_ : capturedContext_;
    const ShownPill pill{recordingExternalInput_ && !recorderReady_, recordingIsReplacing_,
                         known ? known->appName : QString()};
    if (shownPill_ == pill)
        return;
    shownPill_ = pill;
    if (pill.warmingUp)
        ports_.overlay->showWarmingUp(pill.isReplacing, pill.appName);
    else
        ports_.overlay->showRecording(pill.isReplacing, pill.appName);
}

// A letter pressed before the delay ran out may not have been read yet: the main thread was
// busy, or the X server's event is still on its way. It is read first, so that a shortcut
// typed within the delay is a chord (which ends this recording) and never a shown hold.
void DictationController::holdDelayPassed(quint64 generation)
{
    if (!isRecording_ || generation != recordingGeneration_ || holdConfirmed_)
        return;
    if (env_.readKeysSoFar) {
        const QPointer self(this);
        env_.readKeysSoFar();
        if (!self)
            return;
    }
    confirmHold(generation);
}

// The hold is a dictation, not a shortcut: the tray icon, the pill and (once the first buffer
// is in) the start sound show it. The context that has come back joins after the sound.
void DictationController::confirmHold(quint64 generation)
{
    if (!isRecording_ || generation != recordingGeneration_ || holdConfirmed_)
        return;
    if (recordingStartError_ == MicrophoneError::NoMicrophone || recordingStartError_ == MicrophoneError::ServerSilent) {
        failWithoutMicrophone();
        return;
    }
    holdConfirmed_ = true;
    ports_.menu->updateIcon(DictationMenu::Recording);
    showRecordingPill();
    if (recorderReady_)
        playStartSound();
    joinContext();
}

void DictationController::failWithoutMicrophone()
{
    // The recorder has logged it. The key is free again: its release ends nothing.
    isRecording_ = false;
    dropEarlyChunks();
    dropContextRead();
    // No microphone, or a sound server that did not answer (which says nothing of one).
    tellFailure(microphoneErrorTitle(recordingStartError_), microphoneErrorText(recordingStartError_), QString());
}

void DictationController::recorderDidBecomeReady()
{
    if (!isRecording_ || recorderReady_)
        return;
    recorderReady_ = true;
    if (recordingExternalInput_)
        recordStartTime_ = now();
    if (!holdConfirmed_)
        return; // confirmHold() shows the rest
    if (recordingExternalInput_)
        showRecordingPill(); // warming up no more
    playStartSound();
}

void DictationController::playStartSound()
{
    if (!Config::shared().playSounds())
        return;
    ports_.sounds->playStart();
    ports_.recorder->markOwnSound(); // a microphone beside the speakers hears it
}

void DictationController::fillScreenTerms()
{
    if (!isRecording_ || !capturedContext_)
        return;
    ContextReader::Context &context = *capturedContext_;
    context.screenTerms = ScreenTerms::extract({context.windowTitle, context.existingText, context.selectedText}, 20);
    if (!context.screenTerms.isEmpty())
        appLog(u"[Murmo] Screen terms: "_s + context.screenTerms.join(u", "_s));
}

void DictationController::activateCommandMode()
{
    if (!isRecording_)
        return;
    confirmHold(recordingGeneration_); // Space makes the hold a command at once
    appLog(u"[Murmo] Switched to AI command mode"_s);
    shared_->isCommandMode = true;
    ports_.overlay->showCommandMode();
    requestContext(false); // read anew: the user may have selected text meanwhile
    DictationInsertion &insertion = *ports_.insertion;
    const QString primary = insertion.primarySelectionText();
    const std::optional<QString> savedText = insertion.clipboardText();
    DictationInsertion::SavedClipboard saved = insertion.saveClipboard();
    const CommandCopy copy{savedText, saved, insertion.clipboardChangeCount(), insertion.postCopyKeys(), primary,
                           recordingGeneration_};
    env_.schedule(commandSelectionDelayMs, [self = QPointer(this), copy] {
        if (self)
            self->captureCommandSelection(copy, commandSelectionDelayMs);
    });
}

void DictationController::captureCommandSelection(const CommandCopy &copy, int waitedMs)
{
    if (copy.keysSent && ports_.insertion->clipboardChangeCount() == copy.clipboardChanges && waitedMs < commandCopyBoundMs) {
        // The application has not taken its copy keys yet (it is busy): look again, so that a
        // late copy is neither missed nor left on the clipboard in place of the user's.
        env_.schedule(commandCopyRecheckMs, [self = QPointer(this), copy, waitedMs] {
            if (self)
                self->captureCommandSelection(copy, waitedMs + commandCopyRecheckMs);
        });
        return;
    }
    const QString copied = copy.keysSent ? ports_.insertion->clipboardText().value_or(QString()) : copy.primary;
    const bool different = copied != copy.savedText.value_or(QString());
    const bool selectedEmpty = !capturedContext_ || capturedContext_->selectedText.isEmpty();
    appLog(u"[Murmo] Command mode clipboard: copied=%1chars different=%2 selectedEmpty=%3"_s
               .arg(characterCount(copied))
               .arg(different ? u"true"_s : u"false"_s, selectedEmpty ? u"true"_s : u"false"_s));
    // A copy that came after its recording was over only gives the clipboard back.
    if (!copied.isEmpty() && different && copy.recording == recordingGeneration_) {
        if (contextRead_ && !contextRead_->isJoined()) {
            commandSelection_ = copied; // the read under way joins it unless it has a selection
        } else if (capturedContext_ && capturedContext_->selectedText.isEmpty()) {
            capturedContext_->selectedText = copied;
            appLog(u"[Murmo] Command mode: captured selection (%1 chars)"_s.arg(characterCount(copied)));
        }
    }
    // The whole clipboard comes back (an image too); an empty one keeps the copied selection.
    if (copy.keysSent && copy.saved && !copy.saved->formats().isEmpty())
        ports_.insertion->restoreClipboard(copy.saved);
}

void DictationController::stopRecording()
{
    isRecording_ = false;
    ports_.insertion->rememberTarget(); // the text goes where the user was at the release
    const double duration = recordStartTime_
        ? std::chrono::duration<double>(now() - *recordStartTime_).count()
        : 0.0;
    // A release before the hold was confirmed (a tap) shows nothing: such a recording is too
    // short to keep.
    const bool shown = holdConfirmed_;
    if (shown) {
        ports_.menu->updateIcon(DictationMenu::Processing);
        if (Config::shared().showOverlay())
            ports_.overlay->showProcessing();
    }

    joinContext(); // an answer that came before the confirmation of a tap
    std::shared_ptr<EarlyChunks> early = std::exchange(earlyChunks_, nullptr);
    const std::shared_ptr<Run> run = startRun(*shared_, early ? early->cancelled : nullptr);
    recorderStopping_ = true;
    runTracedTask([shared = shared_, owner = QPointer(this), duration, run, shown, early, read = contextRead_] {
        const QStringList chunks = shared->ports.recorder->stopRecording();
        MainThreadQueue::shared().post([owner] {
            if (owner)
                owner->recorderDidStop();
        });
        if (chunks.isEmpty()) {
            if (early)
                early->stop(false);
            quint64 id = run->id;
            shared->processingRun.compare_exchange_strong(id, 0);
            // Speech the recorder dropped (let go of too soon, too little of it speech) is told,
            // whether the hold showed or not: the user said something and gets nothing. A
            // recording of nobody speaking (a tap of the key, silence) ends as it began.
            const SpeechDrop dropped = shared->ports.recorder->lastStopDroppedSpeech();
            if (shown || dropped != SpeechDrop::None)
                MainThreadQueue::shared().post([owner, cancelled = run->cancelled, shown, dropped] {
                    if (!owner || cancelled->load())
                        return;
                    if (shown)
                        owner->ports_.menu->updateIcon(DictationMenu::Idle);
                    if (dropped != SpeechDrop::None)
                        owner->tellFailure(nothingTypedTitle(), speechDroppedText(dropped), QString());
                    else
                        owner->ports_.overlay->hide();
                });
            return;
        }
        const float speechRatio = shared->ports.recorder->speechRatio();
        Pipeline(shared, owner, run, early, read).run(chunks, duration, speechRatio);
    });
}

// A chunk cut while the recording goes on: its transcription starts now, with what the
// pipeline would send (the context as captured so far); the pipeline checks that at the release.
void DictationController::chunkDidFinish(const QString &path)
{
    if (!isRecording_)
        return; // the stop has it
    if (!earlyChunks_)
        earlyChunks_ = std::make_shared<EarlyChunks>();
    EarlyChunks::Chunk chunk;
    chunk.path = path;
    chunk.number = ++earlyChunkCount_;
    if (capturedContext_) {
        chunk.appName = capturedContext_->appName;
        chunk.contextTerms = capturedContext_->screenTerms;
    }
    if (recordStartTime_)
        chunk.secondsSoFar = std::chrono::duration<double>(now() - *recordStartTime_).count();
    earlyChunks_->add(shared_, std::move(chunk));
}

void DictationController::dropEarlyChunks()
{
    if (const std::shared_ptr<EarlyChunks> early = std::exchange(earlyChunks_, nullptr)) {
        early->cancelled->store(true); // its request aborts; its result goes nowhere
        early->stop(false);
    }
}

void DictationController::recorderDidStop()
{
    recorderStopping_ = false;
    if (!std::exchange(pendingPress_, false))
        return;
    if (!isRecording_ && !isProcessing() && !env_.meetingActive()) {
        shared_->isCommandMode = false;
        startRecording();
    }
}

std::shared_ptr<DictationController::Run> DictationController::startRun(Shared &shared,
                                                                      std::shared_ptr<std::atomic<bool>> cancelled)
{
    auto run = std::make_shared<Run>();
    if (cancelled)
        run->cancelled = std::move(cancelled);
    run->id = ++shared.lastRunId;
    {
        std::lock_guard lock(shared.runMutex);
        shared.currentRun = run;
    }
    shared.processingRun = run->id;
    return run;
}

bool DictationController::isCancelled() const
{
    std::lock_guard lock(shared_->runMutex);
    return shared_->currentRun && shared_->currentRun->cancelled->load();
}

void DictationController::overlayDidCancel()
{
    appLog(u"[Murmo] Cancelled by user"_s);
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(shared_->runMutex);
        run = shared_->currentRun;
    }
    if (run && !run->cancelled->exchange(true)) {
        // The run's requests abort and it unwinds on its own; the hotkey is free now.
        quint64 id = run->id;
        shared_->processingRun.compare_exchange_strong(id, 0);
    }
    ports_.overlay->hide();
    ports_.menu->updateIcon(DictationMenu::Idle);
}

void DictationController::chordDetected()
{
    pendingPress_ = false;
    if (!isRecording_)
        return;
    // Before the hold was confirmed nothing showed the recording; after it, the pill, the tray
    // icon and perhaps the start sound did, so the log says the recording was cancelled.
    const bool shown = std::exchange(holdConfirmed_, false);
    appLog(shown ? u"[Murmo] Chord detected — recording cancelled after its start was shown"_s
                 : u"[Murmo] Chord detected — cancelling recording silently"_s);
    isRecording_ = false;
    shared_->isCommandMode = false;
    dropEarlyChunks();
    dropContextRead();
    const bool heldSpeech = ports_.recorder->cancelRecording();
    if (!shown)
        return;
    ports_.menu->updateIcon(DictationMenu::Idle);
    // Words said into a dictation the user saw start are lost: that is told, as a recording
    // the recorder drops although it held speech is. A slow shortcut (the key held, a pause,
    // then its letter) lost nothing, and the pill going is sign enough.
    if (heldSpeech)
        tellFailure(nothingTypedTitle(), chordCancelledText(), QString());
    else
        ports_.overlay->hide();
}

QString DictationController::chordCancelledText()
{
    return u"A key was pressed while the hotkey was held, so the recording was cancelled and nothing was sent. "
           u"Hold the hotkey alone while you speak."_s;
}

void DictationController::endSession(SessionEnd why)
{
    const QString occasion = why == SessionEnd::SignOut ? u"Signing out"_s
                             : why == SessionEnd::Sleep ? u"Going to sleep"_s
                                                        : u"Quitting"_s;
    pendingPress_ = false;
    if (isRecording_) {
        isRecording_ = false;
        holdConfirmed_ = false;
        appLog(u"[Murmo] %1 during a recording — keeping its audio in failed_recordings"_s.arg(occasion));
        dropEarlyChunks();
        dropContextRead();
        if (why == SessionEnd::Quit) {
            keepFailedRecording(*shared_, ports_.recorder->stopRecording());
        } else {
            recorderStopping_ = true;
            runTracedTask([shared = shared_, owner = QPointer(this)] {
                keepFailedRecording(*shared, shared->ports.recorder->stopRecording());
                MainThreadQueue::shared().post([owner] {
                    if (owner)
                        owner->recorderDidStop();
                });
            });
        }
    }
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(shared_->runMutex);
        run = shared_->currentRun;
    }
    if (run && isProcessing() && !run->cancelled->exchange(true)) {
        appLog(u"[Murmo] %1 during processing — keeping its audio in failed_recordings"_s.arg(occasion));
        QStringList chunks;
        {
            std::lock_guard lock(run->chunksMutex);
            chunks = run->chunks;
        }
        keepFailedRecording(*shared_, chunks);
        quint64 id = run->id;
        shared_->processingRun.compare_exchange_strong(id, 0);
    }
    if (why != SessionEnd::Quit) {
        ports_.overlay->hide();
        ports_.menu->updateIcon(DictationMenu::Idle);
    }
}

void DictationController::processRecording(const QStringList &chunks, double duration, float speechRatio)
{
    Pipeline(shared_, QPointer(this), startRun(*shared_)).run(chunks, duration, speechRatio);
}

void DictationController::ContextRead::markJoined()
{
    {
        std::lock_guard lock(mutex);
        joined = true;
    }
    changed.notify_all();
}

bool DictationController::ContextRead::isClosed()
{
    std::lock_guard lock(mutex);
    return closed;
}

bool DictationController::ContextRead::isJoined()
{
    std::lock_guard lock(mutex);
    return joined;
}

void DictationController::ContextRead::waitForJoin(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, bound, [this] { return joined; });
    closed = true;
}

std::optional<QString> DictationController::precedingText(const std::optional<ContextReader::Context> &context) const
{
    if (!context)
        return std::nullopt;
    if (context->cursorKnown)
        return context->textBeforeCursor;
    if (lastPasteTime_ && now() - *lastPasteTime_ < precedingTextWindow && !lastText_.isEmpty()
        && context->existingText.endsWith(lastText_))
        return context->existingText;
    return std::nullopt;
}

void DictationController::reportDictationError(const QString &reason)
{
    report(*shared_, reason);
}

void DictationController::report(Shared &shared, const QString &reason)
{
    {
        std::lock_guard lock(shared.reportMutex);
        const auto current = now(shared);
        if (shared.lastErrorReportDate && current - *shared.lastErrorReportDate <= errorReportInterval)
            return;
        shared.lastErrorReportDate = current;
    }
    if (shared.env.sendEvent)
        runTracedTask([send = shared.env.sendEvent, reason] { send(u"dictation_error reason="_s + reason); });
}

void DictationController::startStatsSync(Shared &shared)
{
    if (shared.env.syncStats)
        runTracedTask([sync = shared.env.syncStats] { sync(); });
}

void DictationController::recordDelivery(Shared &shared, const QPointer<DictationController> &owner,
                                         const QString &text, double duration, std::optional<qint64> spokenWords)
{
    recordStats(shared, text, duration, spokenWords);
    recorded(shared, owner);
}

void DictationController::recordStats(Shared &shared, const QString &text, double duration,
                                      std::optional<qint64> spokenWords)
{
    const bool kept = spokenWords ? Stats::record(text, duration, *spokenWords) : Stats::record(text, duration);
    if (kept)
        return;
    appLog(u"[Murmo] ERROR: a dictation could not be recorded in %1"_s.arg(Stats::filePath()));
    // The text itself was delivered; what is missing is its line in the History and its figures,
    // and every later dictation's while the folder stays as it is: told once, not at each one.
    if (shared.env.tell && !shared.unsavedRecordTold.exchange(true)) {
        MainThreadQueue::shared().post([tell = shared.env.tell] {
            tell(u"Dictations are not being saved to your History"_s,
                 u"Orvella could not write its statistics in ~/.murmo. Your words are still typed, but "
                 u"they are not kept in the History or the figures until Orvella can write there."_s);
        });
    }
}

void DictationController::recorded(Shared &shared, const QPointer<DictationController> &owner)
{
    startStatsSync(shared);
    MainThreadQueue::shared().post([owner] {
        if (owner)
            owner->ports_.menu->rebuildMenu();
    });
}

void DictationController::learnReplacements(const QString &before, const QString &final,
                                            const QStringList &screenTerms, bool rewriteUsed)
{
    learn(*shared_, before, final, screenTerms, rewriteUsed);
}

void DictationController::learn(Shared &shared, const QString &before, const QString &final,
                                const QStringList &screenTerms, bool rewriteUsed)
{
    if (!shared.env.learnedTerms || !shared.env.vocabulary)
        return; // nowhere to learn into
    LearnedReplacements::learnReplacements(before, final, screenTerms, rewriteUsed,
                                           *shared.env.learnedTerms, *shared.env.vocabulary,
                                           englishWords(shared));
}
