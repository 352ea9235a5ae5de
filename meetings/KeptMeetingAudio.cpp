/*
 * Saves the audio of chunks that were not transcribed and keeps count of later tries at them. keep
 * writes the WAV file first and adds the transcript line only once that succeeded, so a failure
 * leaves the segments as they were. A try goes through begin, starting, started and one
 * transcribed or stillKept for each transcription. started and both results pass through stepDone,
 * which ends the try when nothing is waited for.
 */
#include "KeptMeetingAudio.h"

#include "AppLog.h"
#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

KeptMeetingAudio::KeptMeetingAudio(std::shared_ptr<MeetingClock> clock, WavWriter writeWAV,
                                   std::function<void(const QString &key)> ended)
    : clock_(std::move(clock)),
      writeWAV_(std::move(writeWAV)),
      ended_(std::move(ended))
{
}

std::optional<KeptMeetingAudio::Kept> KeptMeetingAudio::keep(qint64 index, std::span<const float> samples,
                                                             double sampleRate, double timestamp,
                                                             const Speaker &speaker, MeetingFileWriter &writer,
                                                             std::vector<TranscriptSegment> &segments,
                                                             const MeetingRecord &record, const QString &why)
{
    // Named after the meeting's file, which is chosen now when it has not been written yet.
    const QString meetingPath = writer.plannedPath(record, clock_->now());
    if (meetingPath.isEmpty() || !DataFolder::ensureFolder(writer.directory())) {
        appLog(u"[Murmo] ERROR: Meeting chunk %1 audio not kept: no meetings folder"_s.arg(index));
        return std::nullopt;
    }
    // Waits while a recovery runs (milliseconds); one that starts later finds the folder held.
    auto naming = std::make_shared<const MeetingFolderLock>(writer.directory(), MeetingFolderLock::Kind::Shared);
    const QString name = KeptChunkAudio::freeName(writer.directory(), QFileInfo(meetingPath).fileName(), index);
    const QString path = QDir(writer.directory()).filePath(name);
    if (!writeWAV_ || !writeWAV_(samples, path, sampleRate)) {
        appLog(u"[Murmo] ERROR: Meeting chunk %1 audio not kept in %2"_s.arg(index).arg(path));
        return std::nullopt;
    }
    TranscriptSegment line;
    line.index = index;
    line.timestamp = timestamp;
    line.speaker = speaker;
    line.text = KeptChunkAudio::lineText(name);
    segments.push_back(line);
    // Both texts go in with one call, so a "%3" inside why is not taken for the path's place.
    appLog(u"[Murmo] Meeting chunk %1 %2, audio kept in %3"_s.arg(index).arg(why, path));
    return Kept{path, std::move(naming)};
}

bool KeptMeetingAudio::begin(const QString &key, std::optional<quint64> generation, std::function<void(Result)> done)
{
    // On a refusal the given done is dropped without being called.
    if (retries_.contains(key))
        return false;
    Retry retry;
    retry.generation = generation;
    retry.done = std::move(done);
    retries_.emplace(key, std::move(retry));
    return true;
}

std::optional<quint64> KeptMeetingAudio::generation(const QString &key) const
{
    const auto found = retries_.find(key);
    // Nothing is returned both for an unknown key and for a try whose meeting only its file holds;
    // isRunning tells them apart.
    return found == retries_.end() ? std::nullopt : found->second.generation;
}

void KeptMeetingAudio::starting(const QString &key, int count)
{
    // For 2 transcriptions waiting is 3, and started and the two results bring it to 0. The extra
    // one keeps a result that arrives during the starting from ending the try early; with a count
    // of 0, started itself ends it. The key must have a try, as at() throws otherwise.
    retries_.at(key).waiting = count + 1;
}

void KeptMeetingAudio::transcribed(const QString &key)
{
    // Counted before stepDone, which may erase the try and hand out its result.
    ++retries_.at(key).result.transcribed;
    stepDone(key);
}

void KeptMeetingAudio::stillKept(const QString &key)
{
    ++retries_.at(key).result.stillKept;
    stepDone(key);
}

void KeptMeetingAudio::stepDone(const QString &key)
{
    const auto found = retries_.find(key);
    if (found == retries_.end() || --found->second.waiting > 0)
        return;
    // Taken out of the map before the callbacks run, so they find the try ended and may begin a
    // new one for the same key.
    Retry retry = std::move(found->second);
    retries_.erase(found);
    appLog(u"[Murmo] Kept meeting audio tried again: %1 transcribed, %2 still kept"_s.arg(retry.result.transcribed)
               .arg(retry.result.stillKept));
    if (ended_)
        ended_(key);
    if (retry.done)
        retry.done(retry.result);
}
