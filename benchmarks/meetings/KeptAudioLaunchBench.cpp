// What a launch reads of the meetings folder (the recovery of ended recordings and the first
// listing, the controller's task at start) when a 2-hour meeting kept its audio: 240 chunks
// of 30 s at 16 kHz, 32-bit float (1.92 MB each, 460 MB in all, sparse files here), beside
// 20 saved meetings. "read_MB" is what the pass hands to read calls (/proc/self/io "rchar";
// goal: under 5 MB). "/0" is every launch after the meeting was saved (its file names its
// audio: nothing to recover); "/1" the launch after a crash, whose live copy names none of the
// audio, so that every chunk is tied back; "/2" the same audio with no meeting file at all.
#include "KeptChunkAudio.h"
#include "LiveMeetingFile.h"
#include "MeetingFile.h"
#include "MeetingLibrary.h"
#include "MeetingRecovery.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChunks = 240;
constexpr int kRate = 16000;
constexpr qint64 kChunkSamples = 30LL * kRate;
const QString kStem = u"meeting_2026-03-02_09-00-00"_s;

qint64 bytesRead()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = io.readAll();
    const qsizetype at = text.indexOf("rchar: ");
    return at < 0 ? -1 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}

MeetingRecord meeting(const QDateTime &start, const QStringList &lines)
{
    MeetingRecord record;
    record.recordingStart = start;
    record.meetingStartTime = start;
    record.elapsedTime = 30.0 * double(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        TranscriptSegment segment;
        segment.index = i;
        segment.timestamp = 30.0 * double(i);
        segment.text = lines[i];
        record.segments.push_back(segment);
    }
    return record;
}

void write(const QString &path, const MeetingRecord &record)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(MeetingFile::fileBytes(record).value_or(QByteArray())) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// The folder with the kept audio and the saved meetings; the long meeting as `variant` asks.
void prepare(const QDir &folder, int variant)
{
    const QString meetingPath = folder.filePath(kStem + u".md"_s);
    QFile::remove(meetingPath);
    QFile::remove(meetingPath + LiveMeetingFile::suffix);
    QFile::remove(folder.filePath(u".meetings-index"_s));
    QStringList keptLines{u"We start"_s};
    for (int chunk = 1; chunk <= kChunks; ++chunk) {
        const QString name = kStem + u"-chunk%1.wav"_s.arg(chunk);
        keptLines << KeptChunkAudio::lineText(name);
        if (QFile::exists(folder.filePath(name)))
            continue;
        // One sample written, the rest a hole of the chunk's length.
        if (!WavFile::writeMonoFloat(std::vector<float>(1, 0.f), folder.filePath(name), kRate).isEmpty())
            qFatal("cannot write audio");
        QFile audio(folder.filePath(name));
        if (!audio.resize(audio.size() + (kChunkSamples - 1) * 4))
            qFatal("cannot size audio");
        QFile header(folder.filePath(name));
        header.open(QIODevice::ReadWrite);
        char dataBytes[4];
        qToLittleEndian<quint32>(quint32(kChunkSamples * 4), dataBytes);
        header.seek(54); // the "data" chunk's length
        header.write(dataBytes, 4);
    }
    const QDateTime start = QDateTime::fromString(kStem.mid(8), u"yyyy-MM-dd_HH-mm-ss"_s);
    if (variant == 0)
        write(meetingPath, meeting(start, keptLines));
    else if (variant == 1)
        write(meetingPath + LiveMeetingFile::suffix, meeting(start, {u"We start"_s}));
    for (int day = 1; day <= 20; ++day) {
        const QDateTime other = start.addDays(-day);
        const QString path = folder.filePath(u"meeting_"_s + other.toString(u"yyyy-MM-dd_HH-mm-ss"_s) + u".md"_s);
        if (!QFile::exists(path))
            write(path, meeting(other, QStringList(120, u"We went through the numbers again."_s)));
    }
}

void BM_LaunchWithKeptAudio(benchmark::State &state)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    qint64 read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(folder, int(state.range(0)));
        const qint64 before = bytesRead();
        state.ResumeTiming();
        MeetingRecovery::recover(dir.path());
        benchmark::DoNotOptimize(MeetingLibrary::listPastMeetings(dir.path()));
        state.PauseTiming();
        read += bytesRead() - before;
        state.ResumeTiming();
    }
    qint64 kept = 0;
    for (const QFileInfo &info : folder.entryInfoList({u"*.wav"_s}, QDir::Files))
        kept += info.size();
    state.counters["kept_MB"] = double(kept) / 1e6;
    state.counters["read_MB"] = double(read) / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_LaunchWithKeptAudio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
