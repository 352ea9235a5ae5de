#include "DictationPipeline.h"

#include "AppLog.h"
#include "ChunkTranscriptJoin.h"
#include "Config.h"
#include "DataFolder.h"
#include "DictationText.h"
#include "HttpClient.h"
#include "LearnedTerms.h"
#include "MissingKeyText.h"
#include "SnippetStore.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "Stats.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace DictationText;
using namespace Qt::StringLiterals;

namespace {

// Moves `from` to `to`; across file systems (the temporary folder is often a tmpfs) by a copy
// and a removal.
void moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return;
    if (QFile::copy(from, to))
        QFile::remove(from);
}

} // namespace

void DictationController::Pipeline::run(const QStringList &chunks, double duration, float speechRatio)
{
    chunks_ = chunks;
    {
        std::lock_guard lock(run_->chunksMutex);
        run_->chunks = chunks;
    }
    // A cancel aborts whatever request this run has under way.
    const Http::CancelScope cancelScope(run_->cancelled);
    // However the run ends, no early transcription starts after it.
    const auto stopEarly = qScopeGuard([this] {
        if (early_)
            early_->stop(false);
    });
    std::optional<QString> previousChunkText;
    const std::optional<ContextReader::Context> &captured = session_.context;
    const int total = int(chunks.size());

    for (int index = 0; index < total; ++index) {
        const int number = index + 1;
        const QString &chunk = chunks[index];
        if (cancelled()) {
            endCancelled();
            return;
        }
        // The progress and what the run reads of the session in one hop for the first chunk.
        // Once the recording has stopped only this run changes that state, so the later chunks
        // and the text stages keep the copy and the progress is posted without waiting: the
        // release of a long recording would otherwise wait for a main-thread round trip per
        // chunk and per stage.
        if (index == 0) {
            // The context read at the press: the dictation takes it once it has joined.
            if (contextRead_)
                contextRead_->waitForJoin(contextJoinBound);
            session_ = onMain<Session>(
                [number, total](DictationController &c) {
                    if (total >= 2 && Config::shared().showOverlay())
                        c.ports_.overlay->showChunkProgress(number, total);
                    return Session{c.capturedContext_, c.lastPasteTime_, c.lastText_, c.precedingText(c.capturedContext_)};
                },
                Session());
        } else {
            MainThreadQueue::shared().post([owner = owner_, cancelled = run_->cancelled, number, total] {
                if (owner && !cancelled->load() && Config::shared().showOverlay())
                    owner->ports_.overlay->showChunkProgress(number, total);
            });
        }
        DictationTranscriber::Request request;
        request.audioPath = chunk;
        if (captured)
            request.appName = captured->appName;
        request.contextText = previousChunkText;
        request.contextTerms = captured ? captured->screenTerms : QStringList();
        request.speechRatio = speechRatio;
        request.durationSeconds = duration;

        std::optional<ChunkAttempt> attempt;
        if (early_) {
            std::optional<EarlyChunks::Outcome> outcome = early_->take(chunk);
            // Cancelled while it waited: as a request the cancel aborted, the chunk is kept.
            if (cancelled()) {
                endCancelled();
                return;
            }
            if (outcome && EarlyChunks::sameRequest(outcome->request, request)) {
                attempt = std::move(outcome->attempt);
            } else {
                // This chunk and every later one are transcribed here, never two at once.
                early_->stop(true);
                early_.reset();
            }
        }
        if (!attempt)
            attempt = transcribeChunk(*s_, request, number, *run_->cancelled, [&](bool isolated) {
                return u"[Murmo] Transcribing chunk %1/%2 (%3s total)%4..."_s.arg(number).arg(total)
                    .arg(QString::asprintf("%.1f", duration), isolated ? u" (voice-isolated)"_s : QString());
            });
        const DictationTranscriber::Result &result = attempt->result;
        if (!result.text && cancelled()) {
            endCancelled();
            return;
        }
        if (!result.text) {
            if (chunkTexts_.isEmpty()) {
                endWithFailure(result.failure);
                return;
            }
            // What was transcribed is delivered; this chunk and the later ones are kept like
            // the audio of any other failure, and the failure is reported.
            if (attempt->retried)
                appLog(u"[Murmo] ERROR: Chunk %1 failed twice — inserting %2 completed chunk(s)"_s
                           .arg(number).arg(chunkTexts_.size()));
            else
                appLog(u"[Murmo] ERROR: Chunk %1 failed (%2) — inserting %3 completed chunk(s)"_s
                           .arg(number).arg(result.failure.text).arg(chunkTexts_.size()));
            report(*s_, QString(result.failure.reason).replace(u' ', u'_'));
            keepFailedRecording();
            partial_ = true;
            break;
        }

        // Chunks already transcribed are no longer the run's to keep. Their files (minutes of
        // audio each) are removed on a task: freeing them would hold up the release.
        transcribed_ = number;
        {
            std::lock_guard lock(run_->chunksMutex);
            run_->chunks = chunks_.mid(transcribed_);
        }
        runTracedTask([chunk] { QFile::remove(chunk); });
        const QString &text = *result.text;
        if (!result.filtered.isEmpty())
            filteredTexts_ << result.filtered;
        if (trimWhiteSpace(text).isEmpty())
            continue;
        QString next = text;
        if (!chunkTexts_.isEmpty()) {
            const JoinedChunks joined = joinChunkTranscripts(chunkTexts_.last(), text);
            chunkTexts_.last() = joined.previous;
            next = joined.next;
        }
        if (!trimWhiteSpace(next).isEmpty())
            chunkTexts_ << next;
        previousChunkText = text;
    }

    if (cancelled()) {
        endCancelled();
        return;
    }
    textStages(duration);
}

void DictationController::Pipeline::textStages(double duration)
{
    Ports &ports = s_->ports;
    Environment &env = s_->env;
    const QString raw = chunkTexts_.join(u' ');

    if (!s_->isCommandMode) {
        if (const std::optional<QString> body = env.snippets ? env.snippets->expand(raw) : std::nullopt) {
            appLog(u"[Murmo] Snippet expansion fired"_s);
            const bool recorded = recordAhead(u"(snippet) "_s + *body, duration);
            onMain([&](DictationController &c) { c.insertSnippet(*body, partial_); });
            if (recorded)
                DictationController::recorded(*s_, owner_);
            idleTail();
            return;
        }
    }

    const QString dictated = env.vocabulary ? env.vocabulary->apply(raw) : raw;
    appLog(u"[Murmo] Result: '%1'"_s.arg(dictated));
    if (trimWhiteSpace(dictated).isEmpty()) {
        endEmpty();
        return;
    }

    // A spoken correction of the previous insertion, in command mode too.
    const std::optional<Clock::time_point> &lastPasteTime = session_.lastPasteTime;
    if (lastPasteTime && now(*s_) - *lastPasteTime < env.correctionWindow) {
        if (const std::optional<QString> correction = SpokenCorrection::correctionIn(dictated)) {
            // Logged and learned by the delivery, once the field has taken the change.
            onMain([&](DictationController &c) { c.applyVoiceCorrection(*correction, duration); });
            idleTail();
            return;
        }
    }

    if (s_->isCommandMode) {
        const auto commandContext = onMain<std::optional<ContextReader::Context>>(
            [this](DictationController &c) {
                auto taken = std::exchange(c.capturedContext_, std::nullopt);
                if (taken)
                    s_->isCommandMode = false;
                return taken;
            },
            std::nullopt);
        if (commandContext) {
            appLog(u"[Murmo] AI Command: '%1'"_s.arg(dictated));
            const std::optional<QString> answer = ports.rewriter->runCommand(dictated, *commandContext);
            if (!answer)
                appLog(u"[Murmo] ERROR: AI Command failed, inserting raw text"_s);
            // The words counted are the ones the user spoke: the answer may be pages long.
            const bool recorded = answer && recordAhead(u"AI: "_s + *answer, duration, Stats::countWords(dictated));
            onMain([&](DictationController &c) {
                c.deliverCommandAnswer(answer, *commandContext, dictated, duration, partial_);
            });
            if (recorded)
                DictationController::recorded(*s_, owner_);
            idleTail();
            return;
        }
    }

    const std::optional<ContextReader::Context> &captured = session_.context;
    const QString mode = Config::shared().outputMode();
    const bool isTranslating = mode == u"translate"_s || mode == u"transliterate"_s;
    QString text = dictated;
    QStringList actions;
    if (Config::shared().voiceCommands() && !isTranslating) {
        const VoiceCommands::Result commands = VoiceCommands::process(
            dictated, captured ? std::optional<QString>(captured->appBundleId) : std::nullopt);
        text = commands.text;
        actions = commands.actions;
    }

    const bool smartRewrite = Config::shared().smartRewrite();
    static const QRegularExpression latinLetter(u"[a-zA-Z]"_s);
    const std::optional<QString> &preceding = session_.precedingText;
    const QString precedingOrEmpty = preceding.value_or(QString());
    const QStringList screenTerms = captured ? captured->screenTerms : QStringList();

    // The Latin-letter test guards only the formatting rewrite: a translation or
    // transliteration is wanted precisely for text in another script.
    bool rewriteFellBack = false;
    QString finalText;
    if (captured && (isTranslating || (smartRewrite && text.contains(latinLetter)))) {
        const QString language = mode == u"transliterate"_s ? u"en"_s : Config::shared().language();
        const std::optional<DictationTranscriptionMeta> meta = ports.transcriber->lastMeta();
        ContextReader::Context rewriteContext = *captured;
        rewriteContext.textBeforeCursor = precedingOrEmpty;
        const DictationRewriter::Rewrite rewrite = ports.rewriter->rewrite(text, rewriteContext, language, meta);
        if (!isTranslating)
            learn(*s_, text, rewrite.text, screenTerms, rewrite.rewritten);
        rewriteFellBack = !rewrite.rewritten;
        clearContext();
        finalText = rewrite.rewritten ? rewrite.text : adaptCasing(rewrite.text, precedingOrEmpty);
    } else {
        if (!isTranslating)
            learn(*s_, text, text, screenTerms, false);
        clearContext();
        finalText = adaptCasing(text, precedingOrEmpty);
    }

    ports.transcriber->updateTermFrequency(finalText);

    Delivery delivery{finalText, actions, preceding, dictated, rewriteFellBack, smartRewrite,
                      isTranslating, duration, partial_, run_->cancelled};
    // A web page none of whose fields has the focus takes the paste and drops it. Where the
    // dictation began so, the page is asked again now (the user may have clicked into a field
    // since): one that still has no field focused gets no paste.
    delivery.noField = captured && captured->documentWithoutField && !trimWhiteSpace(finalText).isEmpty()
                       && ports.context->read().documentWithoutField;
    const bool recorded = recordAhead(finalText.isEmpty() ? u"(command)"_s : finalText, duration);
    onMain<bool>([&delivery](DictationController &c) { return c.deliverPlain(delivery); }, false);
    if (recorded)
        DictationController::recorded(*s_, owner_);
    idleTail();
}

// The statistics and history take a dictation before it is pasted, so that once the user sees
// the text nothing can end the program before it is counted (a crash, a session torn down,
// SIGKILL). The record is a flushed line of the journal, milliseconds even with a long history.
// Nothing is recorded for a run cancelled by now; a cancel in the instant between the record
// and the paste, or the program quitting then, leaves the words counted and in the History,
// where the user finds them, though not pasted.
bool DictationController::Pipeline::recordAhead(const QString &text, double duration,
                                                std::optional<qint64> spokenWords)
{
    if (cancelled())
        return false;
    recordStats(*s_, text, duration, spokenWords);
    return true;
}

// The audio not transcribed yet is kept: a cancel often means the service took too long, and
// the words may still be wanted.
void DictationController::Pipeline::endCancelled()
{
    appLog(u"[Murmo] Discarding result (cancelled)"_s);
    keepFailedRecording();
    idleTail();
}

// The recorder kept the audio, so something was said: the user hears and sees that nothing
// was typed, with the words the recogniser heard (if any) on the card to copy.
void DictationController::Pipeline::endEmpty()
{
    report(*s_, u"empty"_s);
    const QString heard = filteredTexts_.join(u' ');
    appLog(u"[Murmo] Nothing typed: the speech gave no text"_s);
    onMain([&heard](DictationController &c) {
        c.tellFailure(nothingTypedTitle(), nothingTypedText(heard), heard);
        c.ports_.menu->updateIcon(DictationMenu::Idle);
    });
    idleTail();
}

void DictationController::Pipeline::endWithFailure(const DictationTranscriber::Failure &failure)
{
    appLog(u"[Murmo] ERROR: Transcription error: %1"_s.arg(failure.text));
    // A missing key is the user's to fix: the log and the pill say how.
    const bool noKey = failure.kind == DictationTranscriber::Failure::Kind::NoAPIKey;
    const SpeechKey key = failure.missingKey;
    if (noKey)
        appLog(u"[Murmo] ERROR: "_s + missingSpeechKeyText(key));
    QString reason = failure.reason;
    report(*s_, reason.replace(u' ', u'_'));
    keepFailedRecording();
    // Told where the user looks, sounds on or off, with where the audio waits for them.
    const QString folder = s_->env.failedRecordingsFolder;
    const QString told = transcriptionFailedText(failure.told, folder);
    onMain([noKey, key, &told, &folder](DictationController &c) {
        if (noKey)
            c.tellFailure(missingSpeechKeyTitle(), missingSpeechKeyText(key), missingSpeechKeyCommand(key));
        else
            c.tellFailure(transcriptionFailedTitle(), told, folder);
    });
    idleTail();
}

void DictationController::Pipeline::keepFailedRecording()
{
    DictationController::keepFailedRecording(*s_, chunks_.mid(transcribed_));
}

// Keeps the chunk files not transcribed yet, and the 10 newest files of the folder.
void DictationController::keepFailedRecording(const Shared &shared, const QStringList &chunks)
{
    keepRecordings(shared.env.failedRecordingsFolder, chunks);
}

void DictationController::keepRecordings(const QString &folder, const QStringList &chunks)
{
    if (folder.isEmpty())
        return; // none to keep them in: they stay where they are
    // Recordings of what the user said: private, like the data folder around it.
    DataFolder::ensureFolder(folder);
    for (const QString &chunk : chunks) {
        if (!QFileInfo::exists(chunk))
            continue;
        const QString destination = QDir(folder).filePath(QFileInfo(chunk).fileName());
        QFile::remove(destination);
        moveFile(chunk, destination);
    }

    // Chunk names are random, so the name order says nothing of age: the newest are kept.
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Time); // newest first
    for (qsizetype i = keptFailedRecordings; i < entries.size(); ++i)
        QFile::remove(entries[i].absoluteFilePath());
}

void DictationController::Pipeline::idleTail()
{
    quint64 id = run_->id;
    s_->processingRun.compare_exchange_strong(id, 0);
    // A cancelled run may end while the next dictation records: the icon is left to it.
    MainThreadQueue::shared().post([owner = owner_] {
        if (owner && !owner->isRecording_ && !owner->isProcessing())
            owner->ports_.menu->updateIcon(DictationMenu::Idle);
    });
}
