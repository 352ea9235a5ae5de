// Audio kept untranscribed (MeetingModeController.h): at the end of the program (and before a
// sleep) the chunks still being transcribed are kept beside their meetings' files, and "Transcribe
// again" tries the kept audio of a meeting once more, in memory or in its file.
#include "MeetingModeController.h"

#include "AppLog.h"
#include "DataFolder.h"
#include "KeptChunkAudio.h"
#include "MeetingFolderLock.h"
#include "MeetingLibrary.h"
#include "Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

// --- End of the program --------------------------------------------------------------------------

void MeetingModeController::settleBeforeExit(int waitMs)
{
    // Notes that come back meanwhile are stored by their own completions, which run here: after
    // this the event loop is over, and an answer left for it would never reach its file.
    auto settled = [this] {
        return notesInFlight_ == 0
               && std::all_of(pending_.begin(), pending_.end(),
                              [](const auto &entry) { return !entry.second.keptAudioPath.isEmpty(); });
    };
    if (!settled())
        ports_.clock->waitUntil(settled, waitMs);
    if (notesInFlight_ > 0) {
        // Still stored if they come while the program's end waits for its tasks; if not, this
        // line tells what was lost.
        QStringList waiting = pastNotesInFlight_;
        if (isEnhancing_)
            waiting << QFileInfo(fileWriter_.currentPath()).fileName();
        waiting << closed_.notesWaiting();
        appLog(u"[Murmo] Meeting notes still being written at exit: "_s + waiting.join(u", "_s));
    }

    const QString exitWhy = u"not transcribed in time"_s;
    bool reviewChanged = false;
    std::vector<std::shared_ptr<const MeetingFolderLock>> naming; // until the files name the audio
    for (auto &[key, chunk] : pending_) {
        if (!chunk.keptAudioPath.isEmpty())
            continue;
        if (key.first == generation_) {
            if (auto kept = keepChunkAudio(key, chunk, fileWriter_, segments_, record(), exitWhy)) {
                naming.push_back(std::move(kept));
                reviewChanged = true;
            }
        } else if (ClosedMeetings::Meeting *closed = closed_.find(key.first)) {
            ClosedMeetings::Meeting &meeting = *closed;
            if (auto kept = keepChunkAudio(key, chunk, meeting.writer, meeting.record.segments, meeting.record, exitWhy)) {
                meeting.writer.saveTranscript(meeting.record, now());
                naming.push_back(std::move(kept));
            }
        }
    }
    // What the open review holds is written now: a pending wrap-up or write of its changes may
    // never run, and a review whose file could not be written is tried once more, else kept
    // for the next start.
    if (reviewSave_) {
        ports_.clock->cancel(reviewSave_);
        reviewSave_ = 0;
    }
    if (hasReview() && (reviewChanged || wrapUp_ || reviewEdited_ || reviewSaveFailed_))
        keepUnsavedReview(false);
    retryUnsaved(true);
    naming.clear();
    if (reviewChanged)
        emit segmentsChanged();
    loadPastMeetings();
    // The live copy of a meeting saved just now goes before the program does.
    liveMeeting_.waitUntilIdle();
}

std::shared_ptr<const MeetingFolderLock> MeetingModeController::keepChunkAudio(const ChunkKey &key, PendingChunk &chunk,
                                                                               MeetingFileWriter &writer,
                                                                               std::vector<TranscriptSegment> &segments,
                                                                               const MeetingRecord &record,
                                                                               const QString &why)
{
    // Named after the meeting's file, which is chosen now when it has not been written yet.
    const QString meetingPath = writer.plannedPath(record, now());
    if (meetingPath.isEmpty() || !DataFolder::ensureFolder(writer.directory())) {
        appLog(u"[Murmo] ERROR: Meeting chunk %1 audio not kept: no meetings folder"_s.arg(key.second));
        return nullptr;
    }
    // Waits while a recovery runs (milliseconds); one that starts later finds the folder held.
    auto naming = std::make_shared<const MeetingFolderLock>(writer.directory(), MeetingFolderLock::Kind::Shared);
    const QString name = KeptChunkAudio::freeName(writer.directory(), QFileInfo(meetingPath).fileName(), key.second);
    const QString path = QDir(writer.directory()).filePath(name);
    if (!ports_.writeWAV || !ports_.writeWAV(chunk.samples, path, kChunkSampleRate)) {
        appLog(u"[Murmo] ERROR: Meeting chunk %1 audio not kept in %2"_s.arg(key.second).arg(path));
        return nullptr;
    }
    chunk.keptAudioPath = path;
    TranscriptSegment line;
    line.index = key.second;
    line.timestamp = chunk.timestamp;
    line.speaker = chunk.speaker;
    line.text = KeptChunkAudio::lineText(name);
    segments.push_back(line);
    appLog(u"[Murmo] Meeting chunk %1 %2, audio kept in %3"_s.arg(key.second).arg(why, path));
    return naming;
}

// --- Audio kept untranscribed, tried again ---------------------------------------------------------

void MeetingModeController::transcribeKeptAudio(const QString &fileName, std::function<void(KeptAudioRetry)> done)
{
    const QString reviewFile = QFileInfo(fileWriter_.currentPath()).fileName();
    const bool review = !isActive_ && !segments_.empty() && (fileName.isEmpty() || fileName == reviewFile);
    if (!review && fileName.isEmpty()) {
        if (done)
            done({});
        return;
    }
    const QString key = review ? reviewFile : fileName;
    if (keptRetries_.contains(key))
        return;
    KeptRetry retry;
    retry.done = std::move(done);
    if (review) {
        retry.generation = generation_;
    } else {
        retry.generation = closed_.generationOf(fileName);
    }
    QStringList names;
    if (const std::optional<HeldMeeting> held = retry.generation ? heldMeeting(*retry.generation) : std::nullopt) {
        QStringList texts;
        for (const TranscriptSegment &segment : *held->segments)
            texts << segment.text;
        names = KeptChunkAudio::fileNamesIn(texts);
    }
    keptRetries_.emplace(key, std::move(retry));
    emit keptAudioRetryChanged(key);
    if (keptRetries_.at(key).generation) {
        startKeptRetries(key, names);
        return;
    }
    // A saved meeting: its kept files are named in its file, read in a task.
    std::weak_ptr<int> alive = alive_;
    const QString directory = fileWriter_.directory();
    ports_.clock->runTask([this, alive, key, directory] {
        QStringList names;
        if (const std::optional<PastMeeting> meeting = MeetingLibrary::loadPastMeeting(directory, key)) {
            QStringList texts;
            for (const PastMeetingSegment &segment : meeting->segments)
                texts << segment.text;
            names = KeptChunkAudio::fileNamesIn(texts);
        }
        ports_.clock->postToMain([this, alive, key, names] {
            if (alive.lock())
                startKeptRetries(key, names);
        });
    });
}

bool MeetingModeController::isTranscribingKeptAudio(const QString &fileName) const
{
    if (fileName.isEmpty())
        return keptRetries_.contains(QFileInfo(fileWriter_.currentPath()).fileName());
    return keptRetries_.contains(fileName);
}

void MeetingModeController::startKeptRetries(const QString &key, const QStringList &names)
{
    KeptRetry &retry = keptRetries_.at(key);
    retry.waiting = int(names.size()) + 1; // +1 until every one is started
    const QString directory = fileWriter_.directory();
    std::weak_ptr<int> alive = alive_;
    for (const QString &name : names) {
        appLog(u"[Murmo] Transcribing kept meeting audio again: "_s + name);
        ports_.clock->runTask([this, alive, key, name, path = QDir(directory).filePath(name)] {
            std::optional<QString> text;
            try {
                if (!ports_.transcriber)
                    throw std::runtime_error("no transcriber");
                if (!QFileInfo::exists(path))
                    throw std::runtime_error("the kept audio is gone");
                text = cleanedChunkText(ports_.transcriber->transcribe(path));
                if (text->isEmpty())
                    appLog(u"[Murmo] Kept meeting audio %1 was silent/hallucination, its line removed"_s.arg(path));
            } catch (const std::exception &error) {
                appLog(u"[Murmo] ERROR: Kept meeting audio %1 not transcribed: %2"_s.arg(
                    path, QString::fromUtf8(error.what())));
            }
            ports_.clock->postToMain([this, alive, key, name, text] {
                if (alive.lock())
                    keptAudioTranscribed(key, name, text);
            });
        });
    }
    keptRetryStepDone(key);
}

void MeetingModeController::keptAudioTranscribed(const QString &key, const QString &name, std::optional<QString> text)
{
    KeptRetry &retry = keptRetries_.at(key);
    if (!text) {
        ++retry.result.stillKept;
        keptRetryStepDone(key);
        return;
    }
    const QString keptPath = QDir(fileWriter_.directory()).filePath(name);
    std::optional<HeldMeeting> held = retry.generation ? heldMeeting(*retry.generation) : std::nullopt;
    if (held) {
        // The line takes its text where it stands: same chunk, time and speaker.
        auto &segments = *held->segments;
        const auto line = std::find_if(segments.begin(), segments.end(), [&](const TranscriptSegment &s) {
            return KeptChunkAudio::fileNameIn(s.text) == name;
        });
        if (line == segments.end()) {
            ++retry.result.stillKept;
            keptRetryStepDone(key);
            return;
        }
        TranscriptSegment spoken = *line;
        spoken.id = QUuid::createUuid();
        spoken.text = *text;
        segments.erase(line);
        if (!text->isEmpty())
            segments.push_back(spoken);
        bool saved = false;
        if (held->closed) {
            saved = held->closed->writer.saveTranscript(held->closed->record, now());
        } else {
            emit segmentsChanged();
            saved = saveReview(reviewRecord(), true);
        }
        if (saved)
            QFile::remove(keptPath);
        ++retry.result.transcribed;
        loadPastMeetings();
        if (!key.isEmpty())
            emit pastMeetingSaved(key);
        keptRetryStepDone(key);
        return;
    }
    // Only the file holds the meeting: its line is rewritten there, after every write asked
    // before, and the audio goes once the text is in.
    QPointer<MeetingModeController> self(this);
    MeetingLibrary::rewritePastMeeting(
        pastMeetingWriter_, fileWriter_.directory(), key,
        [name, text = *text](const QString &fileText) { return KeptChunkAudio::withTranscribedLine(fileText, name, text); },
        [self, key, keptPath](bool written) {
            if (written)
                QFile::remove(keptPath);
            else
                appLog(u"[Murmo] ERROR: Transcribed kept audio not saved to past meeting: "_s + key);
            Tasks::onMain([self, key, written] {
                if (!self)
                    return;
                KeptRetry &retry = self->keptRetries_.at(key);
                if (written)
                    ++retry.result.transcribed;
                else
                    ++retry.result.stillKept;
                self->loadPastMeetings();
                if (written)
                    emit self->pastMeetingSaved(key);
                self->keptRetryStepDone(key);
            }, true);
        });
}

void MeetingModeController::keptRetryStepDone(const QString &key)
{
    const auto found = keptRetries_.find(key);
    if (found == keptRetries_.end() || --found->second.waiting > 0)
        return;
    KeptRetry retry = std::move(found->second);
    keptRetries_.erase(found);
    appLog(u"[Murmo] Kept meeting audio tried again: %1 transcribed, %2 still kept"_s.arg(retry.result.transcribed)
               .arg(retry.result.stillKept));
    emit keptAudioRetryChanged(key);
    if (retry.done)
        retry.done(retry.result);
}

std::optional<MeetingModeController::HeldMeeting> MeetingModeController::heldMeeting(quint64 generation)
{
    if (generation == generation_ && !isActive_)
        return HeldMeeting{&segments_, nullptr};
    if (ClosedMeetings::Meeting *closed = closed_.find(generation))
        return HeldMeeting{&closed->record.segments, closed};
    return std::nullopt;
}

void MeetingModeController::dropKeptAudioLine(std::vector<TranscriptSegment> &segments, qint64 index,
                                              const QString &keptPath)
{
    const QString name = QFileInfo(keptPath).fileName();
    std::erase_if(segments, [&](const TranscriptSegment &s) { return s.index == index && s.text.contains(name); });
}
