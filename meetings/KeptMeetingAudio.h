#pragma once

#include "KeptChunkAudio.h"
#include "MeetingFile.h"
#include "MeetingFolderLock.h"
#include "MeetingPorts.h"
#include "MeetingTypes.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The audio of meeting chunks that were not transcribed, kept beside their meetings' files
// (KeptChunkAudio.h): keep() writes a chunk's audio and the transcript line that names it, and
// the tries under way at transcribing a meeting's kept audio again are counted here, one per
// meeting, by its file name (empty: the open review's before its file exists). A try counts
// what comes of each kept file and ends once every transcription started for it is back: its
// `done` gets the counts then. The transcriptions themselves and where their text goes are the
// owner's (MeetingModeController).
//
// Main thread only.
class KeptMeetingAudio final
{
public:
    using Result = KeptChunkAudio::Retry;
    // Writes a chunk's samples as a mono WAV file; false when it could not (see the
    // controller's ports).
    using WavWriter = std::function<bool(std::span<const float> samples, const QString &path, double sampleRate)>;

    // `ended` hears that the try of a meeting ended (before its `done`).
    KeptMeetingAudio(std::shared_ptr<MeetingClock> clock, WavWriter writeWAV,
                     std::function<void(const QString &key)> ended);

    // The chunk `index` (`samples` at `sampleRate`, said by `speaker` at `timestamp`) was not
    // transcribed: its audio is written beside the meeting file of `writer`/`record` and a line
    // that names it is added to `segments`. `why` ends the log line. The kept file's path, and
    // the meetings folder's lock: until a file names the audio it looks like one an ended
    // program left, so the caller keeps the lock until it has written that file (the recovery,
    // this program's own at launch or another session's, stays away meanwhile). Nothing when
    // the audio could not be written.
    struct Kept {
        QString path;
        std::shared_ptr<const MeetingFolderLock> naming;
    };
    std::optional<Kept> keep(qint64 index, std::span<const float> samples, double sampleRate, double timestamp,
                             const Speaker &speaker, MeetingFileWriter &writer,
                             std::vector<TranscriptSegment> &segments, const MeetingRecord &record,
                             const QString &why);

    // Begins the try of the meeting `key`, held in memory as `generation` (none: only its file
    // holds it); false, and nothing begun, when one runs already.
    bool begin(const QString &key, std::optional<quint64> generation, std::function<void(Result)> done);
    bool isRunning(const QString &key) const { return retries_.contains(key); }
    // The meeting in memory that holds the lines of the try `key`, if any.
    std::optional<quint64> generation(const QString &key) const;
    // `count` transcriptions are being started for the try `key`: it cannot end before
    // started() nor before each of them is back.
    void starting(const QString &key, int count);
    void started(const QString &key) { stepDone(key); }
    // One transcription of the try `key` is back: its mark took its text, or its audio is
    // still kept.
    void transcribed(const QString &key);
    void stillKept(const QString &key);

private:
    struct Retry {
        std::optional<quint64> generation;
        int waiting = 0; // transcriptions (and their writes) not back yet, +1 until all started
        Result result;
        std::function<void(Result)> done;
    };

    void stepDone(const QString &key);

    std::shared_ptr<MeetingClock> clock_;
    WavWriter writeWAV_;
    std::function<void(const QString &key)> ended_;
    std::map<QString, Retry> retries_;
};
