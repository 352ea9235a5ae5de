/*
 * Records a meeting in chunks and turns them into transcript lines. Clock ticks drive the cutting;
 * each chunk becomes a WAV file, is transcribed in a task and comes back to the main thread as an
 * outcome. chunkFinished looks it up in pending_ by generation and index, which decides whether it
 * belongs to the current meeting or to one already closed. While isActive_ is set, new lines go to
 * the live copy; after stop they restart the wrap-up, a timer that saves the review again and then
 * asks for the notes.
 */
#include "MeetingModeController.h"

#include "AppLog.h"
#include "KeptChunkAudio.h"
#include "MeetingLibrary.h"
#include "MeetingRecovery.h"
#include "Tasks.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

using MeetingChunking::secondsBetween;

namespace {

// The clock is used further down without a test, unlike ports such as resample or writeWAV, so a
// missing one is refused while ports_ is being initialised.
MeetingModeController::Ports requireClock(MeetingModeController::Ports ports)
{
    if (!ports.clock)
        throw std::invalid_argument("MeetingModeController: no clock");
    return ports;
}

// Both a missing loader and a stored text that fromRawValue does not accept end in the automatic
// source, so the caller needs no error case.
MeetingSource parseSource(const std::function<QString()> &load)
{
    if (!load)
        return MeetingSource::automatic();
    return MeetingSource::fromRawValue(load()).value_or(MeetingSource::automatic());
}

} // namespace

// The hooks capture this rather than values, so a helper that asks whether a meeting is active
// gets the state at the moment of asking, not the one at construction.
MeetingModeController::MeetingModeController(Ports ports, QObject *parent)
    : QObject(parent),
      ports_(requireClock(std::move(ports))),
      closed_(closedMeetingHooks()),
      keptAudio_(ports_.clock, ports_.writeWAV, [this](const QString &key) { emit keptAudioRetryChanged(key); }),
      speakerIdentifier_(MeetingStream::mic, ports_.segmentFeatures),
      remoteIdentifier_(MeetingStream::app, ports_.segmentFeatures),
      fileWriter_(ports_.meetingsDirectory),
      liveMeeting_(ports_.clock, [this](bool withLines) { return liveSnapshot(withLines); },
                   LiveMeeting::Hooks{
                       .recording = [this] { return isActive_; },
                       .reviewEdited = [this] { if (hasReview()) reviewEdited(); },
                   }),
      attachment_(ports_.callAudio, ports_.clock,
                  CallAudioAttachment::Hooks{
                      .isMeetingActive = [this] { return isActive_; },
                      .flushChunk = [this] { processAppChunk(); },
                      .changed = [this] { emit callAppChanged(); },
                  }),
      inputWatch_(ports_.clock, MeetingInputWatch::Hooks{
          // What was recorded before the loss goes to transcription now.
          .lost = [this] { processChunk(false, std::nullopt); emit hearingChanged(); },
          .resumed = [this](const MeetingInputWatch::Gap &gap) { markUnrecorded(gap); emit hearingChanged(); },
      })
{
    recordFrom_ = parseSource(ports_.loadMeetingSource);
    // Not on the main thread: listing the folder reads its index, and every file when the
    // index is gone. A list read meanwhile (a meeting stopped, a file deleted) is newer. What an
    // end of the program without a stop left is made into meetings first, so that they are
    // listed (it cannot be this program's meeting: that one's live file locks the folder).
    const quint64 list = ++pastMeetingLists_;
    if (!fileWriter_.directory().isEmpty()) {
        struct Found {
            QStringList keptWith; // the meetings that took audio left in flight
            std::vector<PastMeeting> meetings;
        };
        // The folder and the list of left chunks are copied into the task here, on the
        // constructing thread, so the task itself reads no member of the controller.
        runTask([directory = fileWriter_.directory(), left = ports_.leftChunks ? ports_.leftChunks() : QStringList()] {
                    const MeetingRecovery::Outcome outcome = MeetingRecovery::recover(directory, left);
                    return Found{outcome.keptWith, MeetingLibrary::listPastMeetings(directory)};
                }, this,
                [this, list](Found found) {
                    // Comes before the check for a newer list: what recovery did with the left
                    // audio has to be told even when the list it came with is out of date.
                    tellKeptInFlight(found.keptWith, found.meetings);
                    if (list != pastMeetingLists_)
                        return;
                    pastMeetings_ = std::move(found.meetings);
                    emit pastMeetingsChanged();
                });
    }
}

MeetingModeController::~MeetingModeController()
{
    // An id of 0 means that no timer is scheduled. Transcriptions under way are not cancelled
    // here; their results test alive_ before they reach the controller.
    if (wrapUp_)
        ports_.clock->cancel(wrapUp_);
    if (reviewSave_)
        ports_.clock->cancel(reviewSave_);
    if (isActive_)
        ports_.clock->stopTicking();
}

// --- Life cycle ---------------------------------------------------------------------------------

void MeetingModeController::start(std::shared_ptr<MeetingMicrophone> microphone, std::optional<CallApp> app)
{
    if (isActive_ || !microphone)
        return;
    // The finished meeting keeps what is still under way, and still gets its notes.
    closeReview(true);
    microphone_ = std::move(microphone);
    segments_.clear();
    // Numbering starts at 0 again. The keys of pending_ pair the index with the generation, so
    // equal indexes of different generations stay apart.
    segmentIndex_ = 0;

    const QDateTime startTime = now();
    meetingStartTime_ = startTime;
    recordingStart_ = startTime;

    if (wrapUp_) {
        ports_.clock->cancel(wrapUp_);
        wrapUp_ = 0;
    }
    isWrappingUp_ = false;
    isActive_ = true;
    elapsedTime_ = 0;
    if (reviewSaveFailed_) {
        reviewSaveFailed_ = false;
        emit reviewSaveFailedChanged();
    }
    if (liveSaveFailed_) {
        liveSaveFailed_ = false;
        emit liveSaveFailedChanged();
    }

    speakerIdentifier_.speakerProfiles.clear();
    remoteIdentifier_.speakerProfiles.clear();
    // Origins are looked up by segment index, and the indexes have just restarted. An entry left
    // from the last meeting would be read as belonging to a new line with the same number.
    origins_ = {};

    liveMeeting_.beginMeeting();
    isEnhancing_ = false;
    if (ports_.notifier.clearAutoSend)
        ports_.notifier.clearAutoSend();
    additionalRecipients_ = ports_.meetingEmailRecipients ? ports_.meetingEmailRecipients() : QStringList();

    // processChunk falls back on this time when it is given no start, so audio drained before the
    // first cut is stamped 0.
    micRule_.lastChunkTime = startTime;
    micRule_.silenceStartTime.reset();
    inputWatch_.begin(microphone_, 0); // starts the recording

    attachment_.detach();
    // The app passed in wins, then one chosen beforehand, then the recordFrom_ setting. The one
    // chosen beforehand is used up by this start even when the argument overrides it.
    std::optional<CallApp> chosen = app ? app : pendingCallApp_;
    pendingCallApp_.reset();
    if (!chosen) {
        switch (recordFrom_.kind()) {
        case MeetingSource::Kind::automatic:
            // With no call running nothing is chosen, and the meeting starts on the microphone
            // alone. A call that begins later can still come in through handleCallAppDetected,
            // which passes on that the setting is automatic.
            if (ports_.notifier.liveCall)
                chosen = ports_.notifier.liveCall();
            break;
        case MeetingSource::Kind::app:
            chosen = recordFrom_.callApp();
            break;
        case MeetingSource::Kind::inPerson:
            break;
        }
    }
    if (chosen)
        attachment_.setWantedApp(*chosen);

    if (ports_.notifier.refreshCallDetection)
        ports_.notifier.refreshCallDetection();

    // The weak pointer expires together with this object, so a tick delivered after its
    // destruction does nothing.
    std::weak_ptr<int> alive = alive_;
    ports_.clock->startTicking(tickIntervalMs, [this, alive] {
        if (alive.lock())
            tick();
    });

    QString line = liveMeeting_.meetingMode() == MeetingMode::transcription ? u"[Murmo] Transcription mode started"_s
                                                             : u"[Murmo] Meeting mode started"_s;
    if (const std::optional<CallApp> wanted = attachment_.wantedApp())
        line += u" (recording "_s + CallApps::displayName(*wanted) + u")"_s;
    appLog(line);

    emit activeChanged();
    emit segmentsChanged();
    emit levelsChanged();
    emit wrappingUpChanged();
}

// The order matters. elapsedTime_ is brought up to date first because the input watch is given it.
// The watch then runs before checkChunkTrigger, since its hooks may drain the microphone or move
// lastChunkTime to the point where recording resumed, and the trigger should judge from that
// state.
void MeetingModeController::tick()
{
    if (!meetingStartTime_)
        return;
    const QDateTime current = now();
    elapsedTime_ = secondsBetween(*meetingStartTime_, current);
    inputWatch_.tick(microphone_, elapsedTime_);
    audioLevel_ = microphone_ ? microphone_->currentRMS() : 0.0f;
    appAudioLevel_ = attachment_.currentLevel();
    emit levelsChanged();
    checkChunkTrigger();
    attachment_.tick(current);
    liveWritten(!liveMeeting_.lastWriteFailed());
}

void MeetingModeController::stop()
{
    if (!isActive_)
        return;
    // Cleared before the last audio is drained, so that a gap line added below takes the path of a
    // finished meeting in addSegment and not that of the live copy.
    isActive_ = false;
    ports_.clock->stopTicking();

    // Both calls return at once without microphone_, and the call audio also needs its source.
    // They therefore have to run before the microphone is released and the attachment detached.
    processAppChunk();
    processChunk(true, std::nullopt);
    // An input loss that is still open ends with the meeting. Its line has to be in segments_
    // before saveReview below writes the file.
    if (const auto gap = inputWatch_.end(meetingStartTime_ ? secondsBetween(*meetingStartTime_, now()) : 0)) {
        markUnrecorded(*gap);
        emit hearingChanged();
    }

    if (microphone_) {
        microphone_->stopStreaming();
        microphone_.reset();
    }
    attachment_.detach();
    if (ports_.notifier.refreshCallDetection)
        ports_.notifier.refreshCallDetection();

    const QDateTime stopTime = now();
    // Saved while meetingStartTime_ is still set, because record() copies it. Chunks still being
    // transcribed are not in this version; they are added when they come back.
    saveReview(record(), false);
    retryUnsaved();
    if (liveSaveFailed_) {
        liveSaveFailed_ = false; // the review tells of its own file
        emit liveSaveFailedChanged();
    }

    const double duration = meetingStartTime_ ? secondsBetween(*meetingStartTime_, stopTime) : 0.0;
    if (ports_.statistics) {
        if (!ports_.statistics->recordMeeting(transcriptText(), duration, qint64(segments_.size())))
            tellHistoryNotSaved();
        ports_.statistics->syncStats();
    }
    // recordingStart_ is left alone, so a record built during the review still carries the time
    // the recording began.
    meetingStartTime_.reset();
    // Held separately from here on, so that a later change in liveMeeting_ does not reach the
    // finished meeting through reviewRecord.
    finishedSubject_ = liveMeeting_.subject();
    finishedMode_ = liveMeeting_.meetingMode();
    finishedTemplate_ = liveMeeting_.meetingTemplate();
    loadPastMeetings();
    appLog(u"[Murmo] Meeting mode stopped — %1 segments, %2"_s.arg(segments_.size()).arg(elapsedString()));
    emit activeChanged();
    beginWrapUp();
}

// Starts the wait, or starts it over. Each late line cancels the running timer, so several chunks
// that come back in quick succession lead to one finishWrapUp, counted from the last of them.
void MeetingModeController::beginWrapUp()
{
    if (wrapUp_)
        ports_.clock->cancel(wrapUp_);
    isWrappingUp_ = true;
    std::weak_ptr<int> alive = alive_;
    wrapUp_ = ports_.clock->schedule(wrapUpDelayMs, [this, alive] {
        if (alive.lock())
            finishWrapUp();
    });
    emit wrappingUpChanged();
}

// Saves first, then asks for notes only if the mode is not plain transcription, no notes exist or
// are being made, no chunk is in flight and some text was transcribed. It can run several times
// for one meeting, as late lines restart the timer; the test for existing notes keeps them from
// being made again.
void MeetingModeController::finishWrapUp()
{
    // The timer has fired, so its id is forgotten before anything else; otherwise beginWrapUp
    // would later try to cancel it.
    wrapUp_ = 0;
    if (isActive_)
        return;
    isWrappingUp_ = false;
    emit wrappingUpChanged();
    if (!hasReview())
        return;
    resaveWithEnhancedNotes();
    loadPastMeetings();
    if (liveMeeting_.meetingMode() == MeetingMode::transcription)
        return;
    if (liveMeeting_.enhancedNotes() || isEnhancing_)
        return;
    if (hasChunksInFlight(generation_))
        return; // the notes wait for the meeting's last chunk, whose outcome restarts the wrap-up
    if (!KeptChunkAudio::hasTranscribedText(segments_))
        return; // only kept audio: nothing to make notes of until it is transcribed
    generateEnhancedNotes();
}

void MeetingModeController::reset()
{
    // Comes before the clearing below, while the finished meeting's lines are still in segments_.
    closeReview(false);
    isWrappingUp_ = false;
    if (ports_.notifier.cancelAutoSend)
        ports_.notifier.cancelAutoSend();
    segments_.clear();
    liveMeeting_.clearReview();
    isEnhancing_ = false;
    origins_ = {};
    if (reviewSaveFailed_) {
        reviewSaveFailed_ = false;
        emit reviewSaveFailedChanged();
    }
    emit wrappingUpChanged();
    emit segmentsChanged();
}

// Detection outside a meeting changes nothing here, because start asks for the live call itself.
// The flag tells the attachment whether the choice of app was left to detection.
void MeetingModeController::handleCallAppDetected(CallApp app)
{
    if (!isActive_)
        return;
    attachment_.handleCallAppDetected(app, recordFrom_.kind() == MeetingSource::Kind::automatic);
}

void MeetingModeController::setWantedApp(CallApp app)
{
    attachment_.setWantedApp(app);
}

// --- Chunking -----------------------------------------------------------------------------------

void MeetingModeController::checkChunkTrigger()
{
    if (!microphone_)
        return;
    const std::optional<MicChunkRule::Cut> cut =
        micRule_.check(now(), microphone_->currentRMS(), MicChunkTiming::forMode(liveMeeting_.meetingMode()));
    if (!cut)
        return;
    appLog(u"[Murmo] Meeting chunk triggered ("_s + cut->reason + u", "_s + MeetingChunking::oneDecimal(cut->elapsed)
           + u"s)"_s);
    // The start found by the rule goes along, so the line is stamped with the beginning of its
    // audio and not with the moment of the cut.
    processChunk(false, cut->chunkStart);
}

// Drains the microphone, works out when the audio began, brings it to the common rate, picks a
// speaker and hands all of it to startChunkTask. An empty drain uses up no index. The final flag
// only adds a log line for that case.
void MeetingModeController::processChunk(bool final, std::optional<QDateTime> chunkStart)
{
    if (!microphone_)
        return;
    std::optional<std::vector<float>> drained = microphone_->drainSamples();
    if (!drained || drained->empty()) {
        if (final)
            appLog(u"[Murmo] Final chunk was empty, skipping"_s);
        return;
    }
    std::vector<float> samples = std::move(*drained);
    double timestamp = 0;
    if (meetingStartTime_) {
        // In a meeting that started at 10:00:00, a chunk that begins at 10:00:30 gets the
        // timestamp 30.
        const QDateTime begin = chunkStart ? *chunkStart : micRule_.lastChunkTime.value_or(now());
        timestamp = secondsBetween(*meetingStartTime_, begin);
    }
    const double rate = microphone_->hwSampleRate();
    // A rate within 1 Hz of the wanted one counts as equal and is not converted.
    if (std::abs(rate - kChunkSampleRate) > 1.0 && ports_.resample)
        samples = ports_.resample(samples, rate, kChunkSampleRate);

    // With a call app wanted, the microphone stands for the user and the others come through the
    // call. Without one, several people may share the microphone, so the voice decides, except in
    // transcription mode, which uses one fixed speaker.
    Speaker speaker;
    if (attachment_.wantedApp())
        speaker = MeetingChunking::youSpeaker();
    else if (liveMeeting_.meetingMode() == MeetingMode::transcription)
        speaker = MeetingChunking::transcriptionMicSpeaker();
    else
        speaker = speakerIdentifier_.identify(samples, kChunkSampleRate);
    startChunkTask(std::move(samples), timestamp, speaker, false);
}

void MeetingModeController::processAppChunk()
{
    CallAudioSource *source = attachment_.source();
    if (!source || !microphone_)
        return;
    std::optional<std::vector<float>> drained = source->drainSamples();
    if (!drained || drained->empty())
        return;
    std::vector<float> samples = std::move(*drained);
    const double rate = source->sampleRate();
    double timestamp = 0;
    if (meetingStartTime_ && rate > 0) {
        // The call source gives no start time, so it is counted back from now by the length of the
        // audio. At 48000 Hz, 96000 samples last 2 s; drained 30 s into the meeting, they get the
        // timestamp 28. This has to precede the resampling, which changes the number of samples,
        // and the result is held at 0 or above.
        const qint64 lengthMs = qint64(std::llround(double(samples.size()) / rate * 1000.0));
        const QDateTime chunkStart = now().addMSecs(-lengthMs);
        timestamp = std::max(0.0, secondsBetween(*meetingStartTime_, chunkStart));
    }
    if (std::abs(rate - kChunkSampleRate) > 1.0 && ports_.resample)
        samples = ports_.resample(samples, rate, kChunkSampleRate);
    if (samples.empty())
        return;
    // A chunk this quiet is dropped before it takes an index or a transcription.
    if (MeetingChunking::rms(samples) < kMinAppChunkRMS)
        return;
    // Voices from the call have an identifier of their own, so they are not matched against
    // profiles learned from the microphone.
    const Speaker speaker = liveMeeting_.meetingMode() == MeetingMode::transcription
                                ? MeetingChunking::transcriptionCallSpeaker()
                                : remoteIdentifier_.identify(samples, kChunkSampleRate);
    startChunkTask(std::move(samples), timestamp, speaker, true);
}

void MeetingModeController::startChunkTask(std::vector<float> samples, double timestamp, const Speaker &speaker,
                                           bool fromApp)
{
    // The index is taken before the file is written and is not given back on failure, so the
    // numbers of a meeting can have holes but no repeats.
    const qint64 index = segmentIndex_++;
    const QString file = ports_.chunkDirectory.isEmpty() ? QString()
                                                         : ports_.chunkDirectory + u"/"_s + chunkFileName(index);
    if (file.isEmpty() || !ports_.writeWAV || !ports_.writeWAV(samples, file, kChunkSampleRate)) {
        appLog(u"[Murmo] Meeting chunk %1 WAV export failed"_s.arg(index));
        return;
    }
    const quint64 generation = generation_;
    const double duration = double(samples.size()) / kChunkSampleRate;
    // Entered before the task starts, because chunkFinished ignores an outcome whose key it cannot
    // find. The samples stay here so that the audio can still be kept if the transcription fails.
    // The duration counts samples at kChunkSampleRate, the rate they have by now.
    pending_[{generation, index}] = PendingChunk{std::move(samples), timestamp, duration, speaker, {}};
    ports_.clock->runTask([this, file, index, timestamp, speaker, fromApp, generation] {
        transcribeChunk(file, index, timestamp, speaker, fromApp, generation);
    });
}

// Runs inside the task and changes no meeting state itself. Each return is preceded by one call of
// finish, which takes the chunk out of pending_ on the main thread; a chunk left there would hold
// back the notes in finishWrapUp.
void MeetingModeController::transcribeChunk(const QString &file, qint64 index, double timestamp,
                                            const Speaker &speaker, bool fromApp, quint64 generation)
{
    std::weak_ptr<int> alive = alive_;
    auto finish = [this, alive, generation, index, fromApp](ChunkOutcome outcome,
                                                            std::optional<TranscriptSegment> segment) {
        // The test of alive is made inside the posted call, so it reflects the moment the call
        // runs and not the moment it was queued.
        ports_.clock->postToMain([this, alive, generation, index, fromApp, outcome, segment = std::move(segment)] {
            if (alive.lock())
                chunkFinished(generation, index, outcome, segment, fromApp);
        });
    };
    QString text;
    try {
        if (!ports_.transcriber)
            throw std::runtime_error("no transcriber");
        text = ports_.transcriber->transcribe(file);
    } catch (const std::exception &error) {
        appLog(u"[Murmo] ERROR: Meeting chunk %1 transcription failed: %2"_s.arg(index).arg(
            QString::fromUtf8(error.what())));
        // The samples are still held (PendingChunk): the main thread keeps them beside the meeting.
        QFile::remove(file);
        finish(ChunkOutcome::Failed, std::nullopt);
        return;
    }
    QFile::remove(file);
    const QString cleaned = cleanedChunkText(text);
    // Silent is kept apart from Failed: there is nothing to keep, but the outcome still has to
    // settle the chunk.
    if (cleaned.isEmpty()) {
        appLog(u"[Murmo] Meeting chunk %1 was silent/hallucination, skipping"_s.arg(index));
        finish(ChunkOutcome::Silent, std::nullopt);
        return;
    }
    TranscriptSegment segment;
    segment.index = index;
    segment.timestamp = timestamp;
    segment.text = cleaned;
    segment.speaker = speaker;
    finish(ChunkOutcome::Transcribed, segment);
}

// Filler phrases go first, so the hallucination test judges the text that would be shown. An empty
// result means that the chunk adds no line.
QString MeetingModeController::cleanedChunkText(const QString &text)
{
    const QString cleaned = MeetingChunking::removeFillerPhrases(text.trimmed());
    return MeetingChunking::isHallucination(cleaned) ? QString() : cleaned;
}

bool MeetingModeController::hasChunksInFlight(quint64 generation) const
{
    // The keys are ordered by generation and then index, so the search lands on the generation's
    // first chunk if it has one. With the keys {1, 4} and {3, 0}, a search for 2 lands on {3, 0},
    // whose generation differs, and the answer is no.
    const auto next = pending_.lower_bound({generation, std::numeric_limits<qint64>::min()});
    return next != pending_.end() && next->first.first == generation;
}

// Settles one chunk on the main thread. The current generation changes segments_; an older one
// changes the record of its closed meeting; and if that is gone too, a text is only logged. A
// second outcome for the same chunk finds no entry and is ignored.
void MeetingModeController::chunkFinished(quint64 generation, qint64 index, ChunkOutcome outcome,
                                          std::optional<TranscriptSegment> segment, bool fromApp)
{
    const auto found = pending_.find({generation, index});
    if (found == pending_.end())
        return;
    // Taken out before the outcome is handled, so that hasChunksInFlight no longer counts this
    // chunk.
    PendingChunk chunk = std::move(found->second);
    pending_.erase(found);
    // A failed chunk keeps its audio and its place in the transcript; one kept at the end of the
    // program already has both.
    const bool keep = outcome == ChunkOutcome::Failed && chunk.keptAudioPath.isEmpty();
    const QString why = u"transcription failed"_s;

    if (generation == generation_) {
        if (segment && !chunk.keptAudioPath.isEmpty()) {
            // Kept at the end of the program (or before a sleep), and back after all: the text
            // takes the line's place in the file now (the wrap-up's timer may never run again),
            // and only then does the audio go.
            dropKeptAudioLine(segments_, index, chunk.keptAudioPath);
            addSegment(*segment, fromApp, chunk.duration);
            if (saveReview(reviewRecord(), true))
                QFile::remove(chunk.keptAudioPath);
        } else if (segment) {
            addSegment(*segment, fromApp, chunk.duration);
        } else if (auto naming = keep ? keepChunkAudio({generation, index}, chunk, fileWriter_, segments_, record(), why)
                                      : nullptr) {
            emit segmentsChanged();
            if (isActive_) {
                // Named on disk before anything can end the program.
                liveMeeting_.lineAdded(segments_.back());
                liveMeeting_.writeNow(std::move(naming));
            } else {
                // The review's file names it now, and is written again at the wrap-up.
                saveReview(reviewRecord(), true);
                beginWrapUp();
            }
        } else if (!isActive_) {
            beginWrapUp(); // the meeting's last chunk may have come back empty: its wrap-up still ends
        }
        return;
    }

    ClosedMeetings::Meeting *closed = closed_.find(generation);
    if (!closed) {
        if (segment)
            appLog(u"[Murmo] Meeting segment %1 arrived after its meeting was closed, dropped"_s.arg(index));
        return;
    }
    ClosedMeetings::Meeting &meeting = *closed;
    bool changed = false;
    QString transcribedAudio; // kept at the end, back after all: it goes once the file holds the text
    if (segment && !chunk.keptAudioPath.isEmpty()) {
        dropKeptAudioLine(meeting.record.segments, index, chunk.keptAudioPath);
        transcribedAudio = chunk.keptAudioPath;
        changed = true;
    }
    // The meeting's own lines and origins are used, so echoes are looked for within that meeting
    // and not in the one being recorded now.
    if (segment && insertSegment(meeting.record.segments, meeting.origins, *segment, fromApp, chunk.duration)) {
        appLog(u"[Murmo] Meeting segment %1 added to its finished meeting"_s.arg(index));
        changed = true;
    }
    std::shared_ptr<const MeetingFolderLock> naming; // until the file below names the audio
    if (keep && (naming = keepChunkAudio({generation, index}, chunk, meeting.writer, meeting.record.segments,
                                          meeting.record, why)))
        changed = true;
    // The order of the conditions matters: nothing is written without a change, and the audio is
    // removed only after a write that succeeded.
    if (changed && closed_.write(generation) && !transcribedAudio.isEmpty())
        QFile::remove(transcribedAudio);
    // Reached for silent and failed chunks as well, since whichever comes back last may be the one
    // the closed meeting was waiting for.
    closed_.finishIfDone(generation);
}

namespace {

// The microphone hears the call through the loudspeakers only while or after the call says
// it: a call line that begins after the microphone line has ended is the caller repeating the
// user, never its echo.
bool echoCanReach(double callStart, double micStart, double micDuration)
{
    // For a microphone line at 10 s that lasts 5 s, call lines at 8 s and 12 s can have been heard
    // in it, while one at 15 s cannot. How far back a call line may lie is limited by the caller's
    // window.
    return callStart <= micStart || callStart < micStart + micDuration;
}

} // namespace

// Adds a line unless it is an echo of the call, whichever of the two was transcribed first. A call
// line removes the microphone lines that repeat it and is then added; a microphone line that
// repeats the call is refused, the one case that returns false. It works on the lists passed in,
// so it serves the running meeting and closed ones alike.
bool MeetingModeController::insertSegment(std::vector<TranscriptSegment> &segments, SegmentOrigins &origins,
                                          const TranscriptSegment &segment, bool fromApp, double durationSecs)
{
    // A line whose index has no entry in origins matches neither stream, so it is neither removed
    // as an echo nor used to find one.
    auto isRecentFrom = [&](const TranscriptSegment &other, MeetingStream stream) {
        const auto found = origins.streams.constFind(other.index);
        return found != origins.streams.cend() && *found == stream
               && std::abs(other.timestamp - segment.timestamp) <= recentSegmentWindow;
    };
    if (fromApp) {
        QSet<qint64> echoed;
        for (const TranscriptSegment &other : segments) {
            if (isRecentFrom(other, MeetingStream::mic)
                && echoCanReach(segment.timestamp, other.timestamp, origins.durations.value(other.index))
                && MeetingChunking::isRepeatOfRecent(other.text, {segment.text}))
                echoed.insert(other.index);
        }
        if (!echoed.isEmpty()) {
            std::erase_if(segments, [&](const TranscriptSegment &s) { return echoed.contains(s.index); });
            appLog(u"[Murmo] Dropped %1 mic line(s) that echoed the call"_s.arg(echoed.size()));
        }
    } else {
        // The recent call lines are tested together, since one microphone chunk can overlap
        // several of them.
        QStringList recentCall;
        for (const TranscriptSegment &other : segments) {
            if (isRecentFrom(other, MeetingStream::app) && echoCanReach(other.timestamp, segment.timestamp, durationSecs))
                recentCall.append(other.text);
        }
        if (MeetingChunking::isRepeatOfRecent(segment.text, recentCall)) {
            appLog(u"[Murmo] Meeting segment %1 is the call heard through the speakers, dropped"_s.arg(segment.index));
            return false;
        }
    }
    // Noted only for a line that is really added. Lines are appended as they arrive, not by time;
    // orderedSegments does the sorting.
    origins.streams.insert(segment.index, fromApp ? MeetingStream::app : MeetingStream::mic);
    origins.durations.insert(segment.index, durationSecs);
    segments.push_back(segment);
    return true;
}

void MeetingModeController::addSegment(const TranscriptSegment &segment, bool fromApp, double durationSecs)
{
    // The size before shows what the insertion did. From 3 lines to 4, the line was only appended
    // and lineAdded is enough; if the count is still 3, an echo was removed as well, and the live
    // copy has to learn that earlier lines changed.
    const std::size_t before = segments_.size();
    if (!insertSegment(segments_, origins_, segment, fromApp, durationSecs))
        return;
    emit segmentsChanged();
    if (!isActive_)
        beginWrapUp();
    else if (segments_.size() == before + 1)
        liveMeeting_.lineAdded(segment);
    else
        liveMeeting_.linesChanged(); // echoes of it taken out
    appLog(u"[Murmo] Meeting segment %1 ["_s.arg(segment.index) + segment.speaker.label + u"]: '"_s
           + segment.text.left(80) + u"'"_s);
}

void MeetingModeController::markUnrecorded(const MeetingInputWatch::Gap &gap)
{
    // The microphone's chunks begin again where it records again.
    micRule_.lastChunkTime = now();
    micRule_.silenceStartTime.reset();
    TranscriptSegment line;
    // Drawn from the same counter as the chunks, so the gap line has an index of its own and can
    // be told apart in origins_.
    line.index = segmentIndex_++;
    line.timestamp = gap.from;
    line.speaker = attachment_.wantedApp() ? MeetingChunking::youSpeaker() : MeetingChunking::transcriptionMicSpeaker();
    line.text = MeetingInputWatch::gapText(gap);
    // Entered as a microphone line that spans the gap: from 40 s to 55 s gives the timestamp 40
    // and a duration of 15.
    addSegment(line, false, gap.to - gap.from);
}

// --- State --------------------------------------------------------------------------------------

std::vector<TranscriptSegment> MeetingModeController::orderedSegments() const
{
    // A copy is sorted, because segments_ has to stay in order of arrival: chunkFinished takes the
    // line just added from its end.
    std::vector<TranscriptSegment> ordered = segments_;
    sortSegmentsByTime(ordered);
    return ordered;
}

QString MeetingModeController::elapsedString() const
{
    return MeetingFile::elapsedString(elapsedTime_);
}

// Gives no stream for a line without an entry in origins_, such as one that keepChunkAudio adds
// for a failed chunk, as that call is not given the origins.
std::optional<MeetingStream> MeetingModeController::streamOf(qint64 index) const
{
    const auto found = origins_.streams.constFind(index);
    if (found == origins_.streams.cend())
        return std::nullopt;
    return *found;
}

MeetingRecord MeetingModeController::record(bool withSegments) const
{
    MeetingRecord record;
    if (withSegments)
        record.segments = segments_;
    liveMeeting_.fillRecord(record);
    record.recordingStart = recordingStart_;
    record.meetingStartTime = meetingStartTime_;
    record.elapsedTime = elapsedTime_;
    return record;
}

std::optional<LiveMeetingFile::Snapshot> MeetingModeController::liveSnapshot(bool withLines)
{
    if (!isActive_ || fileWriter_.directory().isEmpty())
        return std::nullopt;
    if (segments_.empty() && MeetingFile::keptUserNotes(liveMeeting_.userNotes()).isEmpty())
        return std::nullopt; // nothing said or noted yet
    // Without the lines unless asked: the live copy has them line by line (lineAdded).
    MeetingRecord current = record(withLines);
    // The name the stop will write: chosen now when this is the meeting's first write.
    QString path = fileWriter_.plannedPath(current, now());
    // The count is passed separately because the record holds no lines when they were not asked
    // for, although the meeting has some.
    return LiveMeetingFile::Snapshot{std::move(path), std::move(current), qsizetype(segments_.size())};
}

// Starts from record() and replaces subject, mode and template with the values held since stop.
// Saving a finished meeting needs this one; record() alone would take those three from
// liveMeeting_ as it is now.
MeetingRecord MeetingModeController::reviewRecord() const
{
    MeetingRecord finished = record();
    finished.subject = finishedSubject_;
    finished.meetingMode = finishedMode_;
    finished.meetingTemplate = finishedTemplate_;
    return finished;
}

QString MeetingModeController::transcriptText() const
{
    return MeetingFile::transcriptText(record());
}

void MeetingModeController::clearSegments()
{
    // During a meeting segments_ is the transcript being recorded, so the request is ignored.
    if (isActive_)
        return;
    // A fresh page: the finished meeting's late chunks go to its own file, not to this one.
    closeReview(false);
    segments_.clear();
    liveMeeting_.clearUserNotes(); // the notes went with their review
    origins_ = {};
    if (isWrappingUp_) {
        isWrappingUp_ = false;
        emit wrappingUpChanged();
    }
    emit segmentsChanged();
}

void MeetingModeController::setRecordFrom(const MeetingSource &source, std::function<void(bool saved)> saved)
{
    // Set before it is stored, so the choice counts for the next start even if saving fails. In a
    // running meeting it also decides how handleCallAppDetected treats a call.
    recordFrom_ = source;
    persistRecordFrom(std::move(saved));
}

void MeetingModeController::persistRecordFrom(std::function<void(bool saved)> saved)
{
    // With no port to store the choice, the caller is told at once that it was not saved, so it is
    // not left waiting for an answer.
    if (ports_.saveMeetingSource)
        ports_.saveMeetingSource(recordFrom_.rawValue(), std::move(saved));
    else if (saved)
        saved(false);
}
