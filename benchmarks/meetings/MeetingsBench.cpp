// The past-meetings library on a full folder (1,000 meetings of 60 minutes: 360 ten-second
// chunks each, about 65 kB per file), and speaker identification of one 10 s chunk.
#include "MeetingFile.h"
#include "MeetingLibrary.h"
#include "SpeakerIdentifier.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMeetings = 1000;
constexpr int kChunks = 360;

QString meetingsFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        const QString sentence = u"We went through the quarterly numbers again and agreed that the next release "
                                 u"should wait for the migration to finish before anyone touches pricing"_s;
        MeetingRecord record;
        record.elapsedTime = 3600;
        record.userNotes = u"Ask about the hiring plan\nSend the slides"_s;
        for (int c = 0; c < kChunks; ++c) {
            TranscriptSegment s;
            s.index = c;
            s.timestamp = c * 10.0;
            s.speaker = Speaker{c % 4, u"Speaker %1"_s.arg(c % 4 + 1), u"A"_s, speakerColorForId(c % 4)};
            s.text = sentence + u" (%1)."_s.arg(c);
            record.segments.push_back(s);
        }
        record.speakerNames = {{0, u"Alice"_s}};
        record.bookmarks = {3, 70, 200};
        const QDateTime first(QDate(2024, 1, 1), QTime(9, 0));
        for (int m = 0; m < kMeetings; ++m) {
            record.subject = m % 10 == 0 ? u"Budget review %1"_s.arg(m) : u"Weekly sync %1"_s.arg(m);
            record.recordingStart = first.addSecs(qint64(m) * 86400);
            MeetingFileWriter writer(dir.path());
            writer.saveTranscript(record);
        }
        return true;
    }();
    (void)written;
    return dir.path();
}

void BM_ListAndSearch(benchmark::State &state)
{
    const QString folder = meetingsFolder();
    for (auto _ : state) {
        const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(folder);
        const std::vector<PastMeeting> found = MeetingLibrary::filteredPastMeetings(meetings, u"budget"_s);
        int snippets = 0;
        for (const PastMeeting &m : found)
            snippets += MeetingLibrary::searchSnippet(m, u"budget"_s).has_value();
        benchmark::DoNotOptimize(snippets);
        if (meetings.size() != kMeetings)
            state.SkipWithError("not every meeting was listed");
    }
}
BENCHMARK(BM_ListAndSearch)->Unit(benchmark::kMillisecond);

// The two halves of the above, to see where the time goes.
void BM_ListOnly(benchmark::State &state)
{
    const QString folder = meetingsFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingLibrary::loadPastMeetings(folder));
}
BENCHMARK(BM_ListOnly)->Unit(benchmark::kMillisecond);

void BM_SearchOnly(benchmark::State &state)
{
    const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(meetingsFolder());
    for (auto _ : state) {
        const std::vector<PastMeeting> found = MeetingLibrary::filteredPastMeetings(meetings, u"budget"_s);
        int snippets = 0;
        for (const PastMeeting &m : found)
            snippets += MeetingLibrary::searchSnippet(m, u"budget"_s).has_value();
        benchmark::DoNotOptimize(snippets);
    }
}
BENCHMARK(BM_SearchOnly)->Unit(benchmark::kMillisecond);

void BM_IdentifyTenSecondChunk(benchmark::State &state)
{
    std::vector<float> chunk(160000);
    for (size_t n = 0; n < chunk.size(); ++n)
        chunk[n] = 0.1f * float(std::sin(2 * std::numbers::pi * 140 * n / 16000.0) + 0.5 * std::sin(2 * std::numbers::pi * 280 * n / 16000.0));
    // Pitch and centroid come from the voice-profile analysis, measured with it; this is the
    // band analysis and the matching.
    SpeakerIdentifier identifier(MeetingStream::mic, [](std::span<const float>) {
        return std::optional(SpeakerIdentifier::VoiceMedians{140, 1500});
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(identifier.identify(chunk, 16000));
}
BENCHMARK(BM_IdentifyTenSecondChunk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
