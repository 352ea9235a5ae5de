// The live copy of a two-hour meeting: a line every 2 s from two speakers (3,600 lines), the
// user's notes typed at 10 minutes and a speaker named at 30, each change handed to the live
// copy as the controller does. Reported: the bytes written to disk over the meeting against the
// size of its final file ("write_ratio"; the goal is under 3), and the number of writes.
#include "../../tests/meetings/MeetingFakes.h"
#include "LiveMeetingFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void BM_TwoHourLiveCopy(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto clock = std::make_shared<FakeClock>();
        MeetingRecord record;
        record.recordingStart = clock->now();
        record.meetingStartTime = clock->now();
        const QString meetingPath = dir.filePath(u"meeting_2023-11-14_22-13-20.md"_s);
        int writes = 0;
        LiveMeetingFile live(clock, [&]() -> std::optional<LiveMeetingFile::Snapshot> {
            ++writes;
            record.elapsedTime = double(record.recordingStart->msecsTo(clock->now())) / 1000.0;
            return LiveMeetingFile::Snapshot{meetingPath, record};
        });
        constexpr int lines = 3600;
        for (int i = 0; i < lines; ++i) {
            clock->advance(2.0);
            TranscriptSegment segment;
            segment.index = i;
            segment.timestamp = 2.0 * i;
            segment.speaker.id = i % 2;
            segment.speaker.label = u"Speaker %1"_s.arg(i % 2 + 1);
            segment.text = u"We went through the numbers again and agreed on release %1 for the team"_s.arg(i);
            record.segments.push_back(segment);
            if (i == 300)
                record.userNotes = u"Ask about the budget.\nWho takes the migration?"_s;
            if (i == 900)
                record.speakerNames.insert(0, u"Dana"_s);
            live.changed();
        }
        clock->advance(60.0);
        live.waitUntilIdle();
        const qint64 finalSize = QFileInfo(LiveMeetingFile::pathFor(meetingPath)).size();
        state.counters["write_ratio"] = double(live.bytesWritten()) / double(finalSize);
        state.counters["bytes_written"] = double(live.bytesWritten());
        state.counters["final_bytes"] = double(finalSize);
        state.counters["writes"] = double(writes);
    }
}

} // namespace

BENCHMARK(BM_TwoHourLiveCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
