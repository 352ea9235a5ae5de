// Audio kept untranscribed (MeetingModeController.h): at the end of the program (and before a
// sleep) the chunks still being transcribed are kept beside their meetings' files, the chunks a
// program that ended left are named after their meetings and told of when kept at the next
// start, and "Transcribe again" tries the kept audio of a meeting once more, in memory or in its
// file.
#include "MeetingModeController.h"

#include "AppLog.h"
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
                closed_.write(key.first);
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
    std::optional<KeptMeetingAudio::Kept> kept = keptAudio_.keep(key.second, chunk.samples, kChunkSampleRate,
                                                                 chunk.timestamp, chunk.speaker, writer, segments,
                                                                 record, why);
    if (!kept)
        return nullptr;
    chunk.keptAudioPath = kept->path;
    return std::move(kept->naming);
}

// --- Chunks left in flight by a program that ended ------------------------------------------------

QString MeetingModeController::chunkFileName(qint64 index)
{
    // Named after the meeting's file as its kept audio would be: a program that ends while the
    // chunk is transcribed leaves it where the next start ties it back to its meeting.
    MeetingRecord meeting;
    meeting.recordingStart = recordingStart_;
    meeting.meetingStartTime = meetingStartTime_;
    const QString planned = fileWriter_.plannedPath(meeting, now());
    if (planned.isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces) + u".wav"_s;
    return KeptChunkAudio::freeName(ports_.chunkDirectory, QFileInfo(planned).fileName(), index);
}

void MeetingModeController::tellKeptInFlight(const QStringList &meetingPaths, const std::vector<PastMeeting> &listed)
{
    if (meetingPaths.isEmpty())
        return;
    QStringList named;
    for (const QString &path : meetingPaths) {
        const QString id = QFileInfo(path).fileName();
        const auto meeting = std::find_if(listed.begin(), listed.end(), [&](const PastMeeting &m) { return m.id == id; });
        named << (meeting == listed.end() ? id
                                          : u"\u201c%1\u201d of %2"_s.arg(meeting->displayTitle(), meeting->displayDate));
    }
    appLog(u"[Murmo] Meeting audio still being transcribed when the program ended is kept with its meeting: "_s
           + meetingPaths.join(u", "_s));
    if (ports_.notifier.tell)
        ports_.notifier.tell(u"Meeting audio kept from before Orvella ended"_s,
                             u"Orvella ended before it could transcribe part of %1. The audio is kept with the "
                             u"meeting: open it in Meetings and choose Transcribe again."_s.arg(named.join(u", "_s)));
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
    if (keptAudio_.isRunning(key))
        return;
    const std::optional<quint64> generation = review ? std::optional<quint64>(generation_) : closed_.generationOf(fileName);
    QStringList names;
    if (const std::optional<HeldMeeting> held = generation ? heldMeeting(*generation) : std::nullopt) {
        QStringList texts;
        for (const TranscriptSegment &segment : *held->segments)
            texts << segment.text;
        names = KeptChunkAudio::fileNamesIn(texts);
    }
    keptAudio_.begin(key, generation, std::move(done));
    emit keptAudioRetryChanged(key);
    if (generation) {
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
        return keptAudio_.isRunning(QFileInfo(fileWriter_.currentPath()).fileName());
    return keptAudio_.isRunning(fileName);
}

void MeetingModeController::startKeptRetries(const QString &key, const QStringList &names)
{
    keptAudio_.starting(key, int(names.size()));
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
    keptAudio_.started(key);
}

void MeetingModeController::keptAudioTranscribed(const QString &key, const QString &name, std::optional<QString> text)
{
    if (!text) {
        keptAudio_.stillKept(key);
        return;
    }
    const QString keptPath = QDir(fileWriter_.directory()).filePath(name);
    const std::optional<quint64> generation = keptAudio_.generation(key);
    std::optional<HeldMeeting> held = generation ? heldMeeting(*generation) : std::nullopt;
    if (held) {
        // The line takes its text where it stands: same chunk, time and speaker.
        auto &segments = *held->segments;
        const auto line = std::find_if(segments.begin(), segments.end(), [&](const TranscriptSegment &s) {
            return KeptChunkAudio::fileNameIn(s.text) == name;
        });
        if (line == segments.end()) {
            keptAudio_.stillKept(key);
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
            saved = closed_.write(*generation);
        } else {
            emit segmentsChanged();
            saved = saveReview(reviewRecord(), true);
        }
        if (saved)
            QFile::remove(keptPath);
        loadPastMeetings();
        if (!key.isEmpty())
            emit pastMeetingSaved(key);
        keptAudio_.transcribed(key);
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
                self->loadPastMeetings();
                if (written) {
                    emit self->pastMeetingSaved(key);
                    self->keptAudio_.transcribed(key);
                } else {
                    self->keptAudio_.stillKept(key);
                }
            }, true);
        });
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
