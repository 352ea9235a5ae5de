// The past-meetings library on folders of 250, 1,000 and 5,000 meetings of 60 minutes (360
// ten-second chunks each, about 65 kB per file), and speaker identification of one 10 s chunk.
//
// "CPU" is the process's CPU time (every thread: the listing reads on the task pool too).
// BM_ListFirst is the first listing of a folder (every file read and parsed), BM_Reload the
// listing after a save (one file new, the rest taken over from the list of the last listing),
// BM_Search a search over every transcript. BM_List is what the lists show (listPastMeetings)
// with the index beside the meetings current, BM_ListWithoutIndex the same when the index is
// missing (the first listing ever, or after it was lost): every file read once, without its
// transcript lines. BM_SearchFiles is the history's search of every listed meeting in its
// file (searchPastMeetings, on the task pool in the program) with what it keeps of the files
// current: every keystroke after the first; with 60-minute meetings the kept texts' budget
// holds about 500 of them, the rest are read from their files at each search.
// BM_SearchFilesFirst is the first search of a folder (every file read and parsed),
// BM_SearchFilesAfterSave a search after a meeting was saved (one file new). The *WithHostile variants add one 1 MB file in which the
// metadata markers repeat on one line. A first listing that runs once is mostly the first
// touch of the memory the meetings take (about 0.3 MB each); --benchmark_min_time=2 repeats it
// on a warm heap.
#include "AtomicFile.h"
#include "BenchMeetingFiles.h"
#include "MeetingFile.h"
#include "MeetingLibrary.h"
#include "SpeakerIdentifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr int kChunks = 360;

MeetingRecord sixtyMinuteMeeting()
{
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
    return record;
}

QString hostileText()
{
    QString line = u"# Hostile\n"_s;
    while (line.size() < 1'000'000)
        line += u"<!-- MURMO_META MURMO_META --> "_s;
    return line + u'\n';
}

// A folder of `count` meetings (plus the hostile file when asked), written once per run.
// Written without the atomic writer's flush: the benchmark needs the files, not their safety.
QString meetingsFolder(int count, bool hostile = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<QTemporaryDir>> folders;
    auto &dir = folders[{count, hostile}];
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    MeetingRecord record = sixtyMinuteMeeting();
    const QDateTime first(QDate(2010, 1, 1), QTime(9, 0));
    for (int m = 0; m < count; ++m) {
        record.subject = m % 10 == 0 ? u"Budget review %1"_s.arg(m) : u"Weekly sync %1"_s.arg(m);
        record.recordingStart = first.addSecs(qint64(m) * 86400);
        writeBenchMeetingFile(dir->path(), record);
    }
    if (hostile) {
        QFile file(QDir(dir->path()).filePath(u"meeting_2009-01-01_09-00-00.md"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(hostileText().toUtf8());
    }
    return dir->path();
}

void checkListed(benchmark::State &state, const std::vector<PastMeeting> &meetings, size_t expected)
{
    if (meetings.size() != expected)
        state.SkipWithError("not every meeting was listed");
}

// Every listing reads every file: the folder is listed through two names in turn, and a listing
// keeps only what it read of the last folder.
void listFirst(benchmark::State &state, bool hostile)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count, hostile);
    QTemporaryDir links;
    const QString names[2] = {links.filePath(u"a"_s), links.filePath(u"b"_s)};
    for (const QString &name : names)
        QFile::link(folder, name);
    int turn = 0;
    for (auto _ : state) {
        const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(names[turn++ % 2]);
        checkListed(state, meetings, size_t(count + hostile));
    }
}

// The listing after a save: the meeting just saved is new, every other file as last read.
void reload(benchmark::State &state, bool hostile)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count, hostile);
    const QByteArray saved = (MeetingFile::notesMarkdown(sixtyMinuteMeeting())
                              + MeetingFile::metadataBlock(sixtyMinuteMeeting())).toUtf8();
    const QString path = QDir(folder).filePath(u"meeting_2030-01-01_09-00-00.md"_s);
    // The published list is handed back, as the recording controller does.
    std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(folder);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        AtomicFile::write(path, saved);
        state.ResumeTiming();
        meetings = MeetingLibrary::loadPastMeetings(folder, std::move(meetings));
        checkListed(state, meetings, size_t(count + hostile + 1));
    }
    QFile::remove(path);
}

void BM_ListFirst(benchmark::State &state) { listFirst(state, false); }
void BM_ListFirstWithHostile(benchmark::State &state) { listFirst(state, true); }
void BM_Reload(benchmark::State &state) { reload(state, false); }
void BM_ReloadWithHostile(benchmark::State &state) { reload(state, true); }

BENCHMARK(BM_ListFirst)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ListFirstWithHostile)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Reload)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReloadWithHostile)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_List(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count);
    (void)MeetingLibrary::listPastMeetings(folder);
    for (auto _ : state)
        checkListed(state, MeetingLibrary::listPastMeetings(folder), size_t(count));
}
BENCHMARK(BM_List)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ListWithoutIndex(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count);
    const QString index = QDir(folder).filePath(MeetingLibrary::indexFileName);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(index);
        state.ResumeTiming();
        checkListed(state, MeetingLibrary::listPastMeetings(folder), size_t(count));
    }
}
BENCHMARK(BM_ListWithoutIndex)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

QStringList idsOf(const std::vector<PastMeeting> &listed)
{
    QStringList ids;
    for (const PastMeeting &entry : listed)
        ids << entry.id;
    return ids;
}

void checkFound(benchmark::State &state, const std::vector<MeetingLibrary::PastMeetingSearchHit> &hits, int count)
{
    // Every tenth meeting is a budget review, found by its subject: only its title line and its
    // metadata block name it, which a snippet never shows.
    if (hits.size() != size_t((count + 9) / 10) || !hits.front().snippet.isEmpty())
        state.SkipWithError("the search did not find every budget review");
}

void BM_SearchFiles(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count);
    const QStringList ids = idsOf(MeetingLibrary::listPastMeetings(folder));
    (void)MeetingLibrary::searchPastMeetings(folder, ids, u"budget"_s);
    for (auto _ : state)
        checkFound(state, MeetingLibrary::searchPastMeetings(folder, ids, u"budget"_s), count);
}
BENCHMARK(BM_SearchFiles)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The folder is searched through two names in turn: what a search keeps is of one folder.
void BM_SearchFilesFirst(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count);
    const QStringList ids = idsOf(MeetingLibrary::listPastMeetings(folder));
    QTemporaryDir links;
    const QString names[2] = {links.filePath(u"a"_s), links.filePath(u"b"_s)};
    for (const QString &name : names)
        QFile::link(folder, name);
    int turn = 0;
    for (auto _ : state)
        checkFound(state, MeetingLibrary::searchPastMeetings(names[turn++ % 2], ids, u"budget"_s), count);
}
BENCHMARK(BM_SearchFilesFirst)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_SearchFilesAfterSave(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = meetingsFolder(count);
    const QByteArray saved = (MeetingFile::notesMarkdown(sixtyMinuteMeeting())
                              + MeetingFile::metadataBlock(sixtyMinuteMeeting())).toUtf8();
    const QString name = u"meeting_2030-01-01_09-00-00.md"_s;
    const QString path = QDir(folder).filePath(name);
    const QStringList ids = QStringList{name} + idsOf(MeetingLibrary::listPastMeetings(folder));
    (void)MeetingLibrary::searchPastMeetings(folder, ids, u"budget"_s);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        AtomicFile::write(path, saved);
        state.ResumeTiming();
        checkFound(state, MeetingLibrary::searchPastMeetings(folder, ids, u"budget"_s), count);
    }
    QFile::remove(path);
}
BENCHMARK(BM_SearchFilesAfterSave)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The meetings tab's search: every meeting whose text holds the query, and its snippet.
void BM_Search(benchmark::State &state)
{
    const std::vector<PastMeeting> meetings = MeetingLibrary::loadPastMeetings(meetingsFolder(int(state.range(0))));
    for (auto _ : state) {
        const std::vector<PastMeeting> found = MeetingLibrary::filteredPastMeetings(meetings, u"budget"_s);
        int snippets = 0;
        for (const PastMeeting &m : found)
            snippets += MeetingLibrary::searchSnippet(m, u"budget"_s).has_value();
        benchmark::DoNotOptimize(snippets);
    }
}
BENCHMARK(BM_Search)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
