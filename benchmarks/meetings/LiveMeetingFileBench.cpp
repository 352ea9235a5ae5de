// The live copy of a meeting, a line every 2 s from two speakers, the user's notes typed at 10
// minutes and a speaker named at 30, each change handed to the live copy as the controller hands
// it (a line with lineAdded, the snapshot without the lines unless asked for them).
//
// BM_TwoHourLiveCopy: the bytes written to disk over a two-hour meeting (3,600 lines) against
// the size of its final file ("write_ratio"; the goal is under 3), and the number of writes.
//
// BM_LiveCopyCpu/H: the processor time the live copy costs over a meeting of H hours (the
// snapshots on the calling thread and the writes on the copy's queue, the whole process's
// time), reported per line ("us_per_line") with the fit over the lengths: a write costs what
// it adds, so the cost grows with the meeting's length and not with its square (the goal: the
// O(N) fit, and the time per line about the same at every length).
#include "../../tests/meetings/MeetingFakes.h"
#include "LiveMeetingFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

struct SimulatedMeeting {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QTemporaryDir dir;
    QString meetingPath = dir.filePath(u"meeting_2023-11-14_22-13-20.md"_s);
    MeetingRecord fields; // the record's fields, without its lines
    std::vector<TranscriptSegment> lines;
    int snapshots = 0;

    SimulatedMeeting()
    {
        fields.recordingStart = clock->now();
        fields.meetingStartTime = clock->now();
    }

    // What the controller gives the live copy.
    LiveMeetingFile::Current current()
    {
        return [this](bool withLines) -> std::optional<LiveMeetingFile::Snapshot> {
            ++snapshots;
            fields.elapsedTime = double(fields.recordingStart->msecsTo(clock->now())) / 1000.0;
            LiveMeetingFile::Snapshot snapshot{meetingPath, fields, qsizetype(lines.size())};
            if (withLines)
                snapshot.record.segments = lines;
            return snapshot;
        };
    }

    // `count` lines, 2 s apart, handed to `live`; then everything written.
    void talk(LiveMeetingFile &live, int count)
    {
        for (int i = 0; i < count; ++i) {
            clock->advance(2.0);
            TranscriptSegment segment;
            segment.index = i;
            segment.timestamp = 2.0 * i;
            segment.speaker.id = i % 2;
            segment.speaker.label = u"Speaker %1"_s.arg(i % 2 + 1);
            segment.text = u"We went through the numbers again and agreed on release %1 for the team"_s.arg(i);
            lines.push_back(segment);
            live.lineAdded(lines.back());
            if (i == 300) {
                fields.userNotes = u"Ask about the budget.\nWho takes the migration?"_s;
                live.changed();
            }
            if (i == 900) {
                fields.speakerNames.insert(0, u"Dana"_s);
                live.changed();
            }
        }
        clock->advance(600.0);
        live.waitUntilIdle();
    }
};

void BM_TwoHourLiveCopy(benchmark::State &state)
{
    for (auto _ : state) {
        SimulatedMeeting meeting;
        LiveMeetingFile live(meeting.clock, meeting.current());
        meeting.talk(live, 3600);
        const qint64 finalSize = QFileInfo(LiveMeetingFile::pathFor(meeting.meetingPath)).size();
        state.counters["write_ratio"] = double(live.bytesWritten()) / double(finalSize);
        state.counters["bytes_written"] = double(live.bytesWritten());
        state.counters["final_bytes"] = double(finalSize);
        state.counters["writes"] = double(meeting.snapshots);
    }
}

void BM_LiveCopyCpu(benchmark::State &state)
{
    const int lines = int(state.range(0)) * 1800;
    for (auto _ : state) {
        SimulatedMeeting meeting;
        LiveMeetingFile live(meeting.clock, meeting.current());
        meeting.talk(live, lines);
    }
    state.SetComplexityN(lines);
    state.counters["us_per_line"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_TwoHourLiveCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LiveCopyCpu)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
