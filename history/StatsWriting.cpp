// The statistics file as written: the document serialised in our layout and saved atomically,
// and the changes that write it (recording a dictation or meeting, the sync's marks).

#include "StatsStore.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "Config.h"
#include "DataFolder.h"
#include "Graphemes.h"
#include "SetAsideFiles.h"
#include "Tasks.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

using namespace StatsStore;

namespace {

constexpr int previewLength = 80;        // user-perceived characters

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString newEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// ---- writing --------------------------------------------------------------------------------

std::string indented(const std::string &text, size_t spaces)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::string newline = "\n" + std::string(spaces, ' ');
    for (const char ch : text) {
        if (ch == '\n')
            out += newline;
        else
            out += ch;
    }
    return out;
}

// Pretty-printed JSON; strings from a file may hold invalid UTF-8, which is replaced rather
// than failing the save.
std::string pretty(const json &value)
{
    return value.dump(4, ' ', false, json::error_handler_t::replace);
}

std::string entryText(const json &element)
{
    return "        " + indented(pretty(element), 8);
}

void appendEntryText(Cache &c, const json &element, SyncState state)
{
    c.text.resize(historyEnd(c));
    c.text += c.entryEnds.empty() ? "\n" : ",\n";
    const std::string entry = entryText(element);
    c.text.append(entry.data(), qsizetype(entry.size()));
    c.entryEnds.push_back(c.text.size());
    c.syncStates.push_back(state);
}

// Serialises again the history entries at the indexes of `changed` (ascending), copying the
// others.
void replaceEntryTexts(Cache &c, const std::vector<std::pair<size_t, json>> &changed)
{
    if (!c.historyKept || changed.empty())
        return;
    QByteArray out;
    out.reserve(c.text.size() + qsizetype(changed.size()) * 16);
    out.append(c.text.constData(), c.headerEnd);
    std::vector<qsizetype> ends;
    ends.reserve(c.entryEnds.size());
    qsizetype start = c.headerEnd;
    auto next = changed.begin();
    for (size_t i = 0; i < c.entryEnds.size(); ++i) {
        if (next != changed.end() && next->first == i) {
            out += i == 0 ? "\n" : ",\n";
            const std::string entry = entryText(next->second);
            out.append(entry.data(), qsizetype(entry.size()));
            ++next;
        } else {
            out.append(c.text.constData() + start, c.entryEnds[i] - start);
        }
        start = c.entryEnds[i];
        ends.push_back(out.size());
    }
    c.text = std::move(out);
    c.entryEnds = std::move(ends);
}

SyncState syncStateOf(const json &element)
{
    const json *synced = member(element, "synced");
    if (!element.contains("entry_id"))
        return SyncState::NoId;
    return synced && synced->is_boolean() && synced->get<bool>() ? SyncState::Synced : SyncState::Unsynced;
}

// The journal's entries and marks written into the kept text (which must be loaded): what a
// fold writes.
void takeJournalIntoText(Cache &c)
{
    if (c.added.empty() && c.markedSynced.empty())
        return;
    const size_t inFile = c.entryEnds.size();
    std::vector<std::pair<size_t, json>> marked;
    for (const size_t i : c.markedSynced) {
        if (i < inFile)
            marked.emplace_back(i, entryAt(c, i));
    }
    replaceEntryTexts(c, marked);
    std::vector<json> added;
    added.reserve(c.added.size());
    for (size_t i = inFile; i < historySize(c); ++i)
        added.push_back(entryAt(c, i));
    const std::vector<SyncState> states(c.syncStates.begin() + qsizetype(std::min(inFile, c.syncStates.size())),
                                        c.syncStates.end());
    c.syncStates.resize(inFile);
    c.added.clear();
    c.markedSynced.clear();
    for (size_t i = 0; i < added.size(); ++i)
        appendEntryText(c, added[i], i < states.size() ? states[i] : syncStateOf(added[i]));
}

// A new name for a new version of the file, kept in it so that a copy of it keeps it: what a
// journal names its file by (StatsJournal.cpp).
std::string newGeneration()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0').toStdString();
}

// The whole document pretty-printed (four spaces per level, one member per line) into c.text.
// A usable history comes first and is taken from the kept text; the other members follow.
void serialise(Cache &c)
{
    const bool keptHistory = c.historyKept;
    bool first = true;
    if (keptHistory) {
        c.text.resize(historyEnd(c));
        c.text += c.entryEnds.empty() ? "]" : "\n    ]";
        first = false;
    } else {
        resetHistory(c);
        c.text = "{";
    }
    for (auto it = c.doc.begin(); it != c.doc.end(); ++it) {
        c.text += first ? "\n    " : ",\n    ";
        first = false;
        c.text += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
        c.text += ": ";
        const std::string value = indented(pretty(it.value()), 4);
        c.text.append(value.data(), qsizetype(value.size()));
    }
    c.text += "\n}\n";
}

} // namespace

namespace StatsStore {

QString historyFlaw()
{
    return QStringLiteral("\"history\" is not an array of objects");
}

QString dailyFlaw()
{
    return QStringLiteral("\"daily\" is not an object of objects");
}

bool writeWhole(Store &s, const QString &replacedFlaw)
{
    Cache &c = s.cache;
    const QString path = Stats::filePath();
    DataFolder::ensureDataFolder();
    try {
        takeJournalIntoText(c);
        c.doc["generation"] = newGeneration();
        serialise(c);
    } catch (const std::exception &) {
        c = Cache();
        return false;
    }
    const bool unusable = replacedFlaw == c.flaws.unreadable;
    if (!replacedFlaw.isEmpty() && c.identity.exists && (unusable || AtomicFile::keptCopyOf(path).isEmpty())) {
        // A malformed "daily" or "history" loses only that part; the rest is written back.
        AtomicFile::moveAside(path, replacedFlaw,
                              unusable ? SetAsideFiles::StillUsed::Nothing : SetAsideFiles::StillUsed::TheReadableRest);
    }
    // The version written is known from the new file itself (a rename keeps its inode, size and
    // times), not from a look at the path afterwards, which may already find what another
    // program put there since.
    FileIdentity writtenAs;
    const bool written = AtomicFile::write(path, c.text, [&c, &writtenAs](int fd) {
        struct stat st = {};
        if (::fstat(fd, &st) != 0)
            return false;
        writtenAs = identityOf(st);
        markJournalFolded(c, writtenAs);
        return true;
    });
    if (!written) {
        c = Cache();
        return false;
    }
    removeFoldedJournal(c);
    c.identity = writtenAs;
    c.trusted = true;
    c.flaws.unreadable.clear();
    return true;
}

} // namespace StatsStore

namespace {

// Whether a change goes into the journal: the file must be usable as it is (a change that
// replaces a flawed part writes it whole, after setting the old one aside), and the journal
// must not have come to its share of the file (the change then folds it). A file without a
// generation takes a journal too, named by its size and time: giving it one is a whole write,
// made off the dictation's way (giveGeneration).
bool intoJournal(const Cache &c, const QByteArray &line, bool addsEntry)
{
    const bool usable = c.flaws.unreadable.isEmpty() && !c.flaws.dailyMalformed && (!addsEntry || c.historyKept);
    return usable && !foldDue(c, line.size());
}

// A history that was missing or malformed starts again empty before an entry changes it;
// a malformed one is reported through `flaw` unless an earlier flaw already is.
void restartLostHistory(Cache &c, QString &flaw)
{
    if (c.historyKept)
        return;
    if (c.flaws.historyMalformed && flaw.isEmpty())
        flaw = historyFlaw();
    c.doc.erase("history");
    c.flaws.historyMalformed = false;
    startHistory(c);
}

// ---- recording ------------------------------------------------------------------------------

double roundTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

bool recordEntry(const QString &text, double durationSecs, std::optional<qint64> meetingSegments,
                 std::optional<qint64> spokenWords)
{
    // A non-finite duration would be written as null and wipe the stored total; what the journal
    // would refuse to read back is kept within its bounds.
    if (!std::isfinite(durationSecs))
        durationSecs = 0;
    durationSecs = std::clamp(durationSecs, 0.0, maxRecordSeconds);
    const bool historyEnabled = Config::shared().historyEnabled();
    const qint64 words = std::clamp<qint64>(spokenWords.value_or(Stats::countWords(text)), 0, maxRecordWords);
    const double wpm = durationSecs > 0 ? roundTo(double(words) / durationSecs * 60.0, 10) : 0.0;

    Store &s = store();
    FileChange change(s, true, false);
    if (!change.ready())
        return false;
    Cache &c = s.cache;
    const QDateTime now = nowLocked(s);

    json entry = nullptr;
    if (historyEnabled) {
        QDateTime ts = now.toUTC();
        ts.setTime(QTime(ts.time().hour(), ts.time().minute(), ts.time().second()));
        entry = {
            {"entry_id", newEntryId().toStdString()},
            {"ts", ts.toString(Qt::ISODate).toStdString()},
            {"words", words},
            {"wpm", std::isfinite(wpm) ? wpm : 0.0},
            {"duration", roundTo(durationSecs, 100)},
            {"synced", false},
        };
        if (meetingSegments) {
            entry["text_preview"] = QStringLiteral("Meeting — %1 segments, %2 words")
                                        .arg(*meetingSegments)
                                        .arg(words)
                                        .toStdString();
            entry["type"] = "meeting";
        } else {
            entry["text_preview"] = Graphemes::firstCharacters(text, previewLength).toStdString();
            entry["full_text"] = text.toStdString();
        }
    }
    const json recording = recordingRecord(words, durationSecs, Stats::dayKey(now), entry);

    const QByteArray line = journalLine(json{{"record", recording}});
    if (intoJournal(c, line, historyEnabled)) {
        applyRecording(c, recording, true);
        if (appendToJournal(c, line))
            return true;
        // The journal took nothing and the cache went with the line: what is on disk is read
        // again, and the recording written with it whole below.
        ensureLoaded(s);
    }
    if (!ensureText(s))
        return false;
    QString flaw = c.flaws.unreadable;
    if (!dailyOf(c) && c.flaws.dailyMalformed && flaw.isEmpty())
        flaw = dailyFlaw();
    if (historyEnabled) {
        // The journal's entries are older than this one.
        takeJournalIntoText(c);
        restartLostHistory(c, flaw);
    }
    applyRecording(c, recording, false);
    return writeWhole(s, flaw);
}

} // namespace

namespace StatsStore {

json recordingRecord(qint64 words, double durationSecs, const QString &dayKey, const json &entry)
{
    json recording = {{"words", words}, {"duration", durationSecs}, {"day", dayKey.toStdString()}};
    if (entry.is_object())
        recording["entry"] = entry;
    return recording;
}

namespace {

bool wordsInRange(const std::optional<qint64> &words)
{
    return words && *words >= 0 && *words <= maxRecordWords;
}

bool secondsInRange(const json *seconds)
{
    return seconds && seconds->is_number() && seconds->get<double>() >= 0 && seconds->get<double>() <= maxRecordSeconds;
}

// An entry's figures, where it has them, within what one recording can hold.
bool entryInRange(const json &entry)
{
    const json *words = member(entry, "words");
    const json *duration = member(entry, "duration");
    const json *wpm = member(entry, "wpm");
    return (!words || wordsInRange(wholeNumber(words))) && (!duration || secondsInRange(duration))
        && (!wpm || !wpm->is_number() || wpm->get<double>() >= 0);
}

} // namespace

bool applyRecording(Cache &c, const json &recording, bool toJournal)
{
    const std::optional<qint64> words = wholeNumber(member(recording, "words"));
    const json *duration = member(recording, "duration");
    const json *day = member(recording, "day");
    const json *entry = member(recording, "entry");
    // What is read back is checked as a reader would check a stranger's: a line whose check
    // holds may still carry figures no recording has (a fault, a check that holds by chance).
    if (!wordsInRange(words) || !secondsInRange(duration) || !day || !day->is_string()
        || (entry && (!entry->is_object() || !c.historyKept || !entryInRange(*entry))))
        return false;
    const double seconds = duration->get<double>();
    json &doc = c.doc;
    doc["total_words"] = saturatingAdd(countOf(doc, "total_words"), *words);
    doc["total_sessions"] = saturatingAdd(countOf(doc, "total_sessions"), 1);
    doc["total_duration_secs"] = numberOf(doc, "total_duration_secs") + seconds;

    if (!dailyOf(c)) {
        doc["daily"] = json::object();
        c.flaws.dailyMalformed = false;
    }
    json &bucket = doc["daily"][day->get_ref<const std::string &>()];
    if (!bucket.is_object())
        bucket = json{{"words", 0}, {"sessions", 0}, {"duration", 0}};
    bucket["words"] = saturatingAdd(countOf(bucket, "words"), *words);
    bucket["sessions"] = saturatingAdd(countOf(bucket, "sessions"), 1);
    bucket["duration"] = numberOf(bucket, "duration") + seconds;

    if (entry) {
        if (toJournal) {
            c.added.push_back(entry->dump(-1, ' ', false, json::error_handler_t::replace));
            c.syncStates.push_back(syncStateOf(*entry));
        } else {
            appendEntryText(c, *entry, syncStateOf(*entry));
        }
    }
    return true;
}

bool applySyncedMarks(Cache &c, const json &marks)
{
    if (!marks.is_array())
        return false;
    const size_t count = historySize(c);
    for (const json &mark : marks) {
        const std::optional<qint64> position = mark.is_array() && mark.size() == 2 ? wholeNumber(&mark[0]) : std::nullopt;
        if (!position || *position < 0 || size_t(*position) >= count)
            return false;
    }
    for (const json &mark : marks) {
        const size_t i = size_t(*wholeNumber(&mark[0]));
        c.markedSynced.insert(i);
        if (i < c.syncStates.size())
            c.syncStates[i] = SyncState::Synced;
    }
    return true;
}

} // namespace StatsStore

namespace {

// ---- the generation of a file without one -----------------------------------------------------

enum class Naming { Done, NotNeeded, Raced, Failed };

// A file that is usable as it is and lacks the generation its journal should name it by.
bool needsGeneration(const Cache &c)
{
    return c.identity.exists && c.flaws.unreadable.isEmpty() && !c.flaws.dailyMalformed && !c.flaws.historyMalformed
        && c.historyKept && generationOf(c).empty() && !c.journal.foreign && !c.journal.folded;
}

bool sameJournal(const JournalView &a, const JournalView &b)
{
    return a.exists == b.exists
        && (!a.exists || (a.device == b.device && a.inode == b.inode && a.consumed == b.consumed));
}

// One whole write of the file with a new generation (and its journal folded in), made on a
// copy of the cache with no lock held; the store's locks are taken again only to put the new
// file in place, and only while the file and its journal are still what was copied.
Naming nameOnce(const std::function<void()> &whileWritten)
{
    Store &s = store();
    Cache copy;
    {
        StoreLock lock(s);
        ensureLoaded(s);
        if (!needsGeneration(s.cache))
            return Naming::NotNeeded;
        copy = s.cache;
    }
    try {
        if (!loadText(copy))
            return Naming::Raced;
        takeJournalIntoText(copy);
        copy.doc["generation"] = newGeneration();
        serialise(copy);
    } catch (const std::exception &) {
        return Naming::Failed;
    }
    std::optional<FileChange> commit;
    bool raced = false;
    FileIdentity writtenAs;
    const bool written = AtomicFile::write(Stats::filePath(), copy.text, [&](int fd) {
        if (whileWritten)
            whileWritten();
        commit.emplace(s, false, false);
        if (!commit->ready() || !(s.cache.identity == copy.identity) || !sameJournal(s.cache.journal, copy.journal)
            || !needsGeneration(s.cache)) {
            raced = true;
            return false;
        }
        struct stat st = {};
        if (::fstat(fd, &st) != 0)
            return false;
        writtenAs = identityOf(st);
        markJournalFolded(copy, writtenAs);
        return true;
    });
    if (!written)
        return raced ? Naming::Raced : Naming::Failed;
    removeFoldedJournal(copy);
    copy.identity = writtenAs;
    copy.valid = true;
    copy.trusted = true;
    s.cache = std::move(copy);
    appLog(QStringLiteral("[Murmo] %1 written whole once, to give it a generation").arg(Stats::filePath()));
    return Naming::Done;
}

} // namespace

namespace Stats {

qint64 countWords(const QString &text)
{
    const bool blank = std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch == u'\t' || ch.category() == QChar::Separator_Space;
    });
    if (blank)
        return 0;
    qint64 count = 0;
    bool inWord = false;
    for (const QChar ch : text) {
        if (ch == u' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

bool record(const QString &text, double durationSecs)
{
    return recordEntry(text, durationSecs, std::nullopt, std::nullopt);
}

bool record(const QString &text, double durationSecs, qint64 spokenWords)
{
    return recordEntry(text, durationSecs, std::nullopt, spokenWords);
}

bool recordMeeting(const QString &text, double durationSecs, qint64 segmentCount)
{
    return recordEntry(text, durationSecs, segmentCount, std::nullopt);
}

std::vector<json> unsyncedEntries()
{
    Store &s = store();
    // Without a data folder there is no file to change: none is made.
    FileChange change(s, false, true);
    if (!change.ready())
        return {};
    Cache &c = s.cache;
    ensureSyncStates(c);
    std::vector<std::pair<size_t, json>> changed;
    std::vector<json> result;
    for (size_t i = 0; i < historySize(c); ++i) {
        const SyncState state = c.syncStates[i];
        if (state == SyncState::Synced)
            continue;
        json element = entryAt(c, i);
        if (state == SyncState::NoId) {
            element["entry_id"] = newEntryId().toStdString();
            element["synced"] = false;
            c.syncStates[i] = SyncState::Unsynced;
            changed.emplace_back(i, element);
        }
        result.push_back(std::move(element));
    }
    if (!changed.empty()) {
        replaceEntryTexts(c, changed);
        writeWhole(s, c.flaws.unreadable);
    }
    return result;
}

void foldJournal()
{
    Store &s = store();
    // The history's text is read only when there is a journal to fold into it.
    FileChange change(s, false, false);
    if (change.ready() && s.cache.journal.exists && ensureText(s))
        writeWhole(s, s.cache.flaws.unreadable);
}

void foldJournalWhenDue()
{
    // Two looks at the disk and nothing read: a journal within its share stays as it is.
    int error = 0;
    const FileIdentity file = identityOf(filePath(), &error);
    const FileIdentity journal = identityOf(journalPath(), &error);
    if (!journal.exists || !pastShare(qsizetype(journal.size), file.exists ? qsizetype(file.size) : 0))
        return;
    foldJournal();
}

bool giveGeneration(const std::function<void()> &whileWritten)
{
    // A recording that comes while the file is written makes that write give up; the next one
    // takes the recording with it. Dictations come seconds apart, a write takes about one.
    for (int attempt = 0; attempt < 3 && !Tasks::stopping(); ++attempt) {
        switch (nameOnce(whileWritten)) {
        case Naming::Done:
        case Naming::NotNeeded:
            return true;
        case Naming::Failed:
            return false;
        case Naming::Raced:
            break;
        }
    }
    return false;
}

void markSynced(const QSet<QString> &entryIds)
{
    Store &s = store();
    FileChange change(s, true, true);
    if (!change.ready())
        return;
    Cache &c = s.cache;
    std::set<std::string> ids;
    for (const QString &id : entryIds)
        ids.insert(id.toStdString());
    ensureSyncStates(c);
    json marks = json::array();
    for (size_t i = 0; i < historySize(c); ++i) {
        // Entries already synced stay as they are; entries without an id cannot match.
        if (c.syncStates[i] != SyncState::Unsynced)
            continue;
        const json element = entryAt(c, i);
        const json *id = member(element, "entry_id");
        if (id && id->is_string() && ids.contains(id->get_ref<const std::string &>()))
            marks.push_back(json::array({i, *id}));
    }
    QString flaw = c.flaws.unreadable;
    if (flaw.isEmpty() && c.historyKept) {
        if (marks.empty())
            return; // the file would be written as it is
        const QByteArray line = journalLine(json{{"synced", marks}});
        if (intoJournal(c, line, false)) {
            applySyncedMarks(c, marks);
            if (appendToJournal(c, line))
                return;
            // As for a recording: read again what is on disk (the same entries, under our
            // lock) and write it whole with the marks.
            ensureLoaded(s);
            if (!ensureText(s))
                return;
            ensureSyncStates(c);
            flaw = c.flaws.unreadable;
        }
    }
    // A history that is missing or malformed starts again, written whole (nothing in it marked).
    restartLostHistory(c, flaw);
    applySyncedMarks(c, marks);
    writeWhole(s, flaw);
}

} // namespace Stats
