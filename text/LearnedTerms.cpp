/*
 * Counts how often terms, and pairs of a heard form and a term, turn up, and moves a term from the
 * pending map to the learned map as its count grows. Each change takes the same path: settle the
 * load, lock, edit the maps, prune them, then encode and write the whole state. Loading runs the
 * other way, through decode(), which hands over a state only when all of it was valid. load()
 * fills the maps without taking the mutex, so an operation must go through load_ before it touches
 * them.
 */
#include "LearnedTerms.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "StoreFormat.h"
#include "DataFolder.h"
#include "FileLock.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace {

using json = nlohmann::json;
using Entry = LearnedTerms::Entry;
using State = LearnedTerms::State;

// 2001-01-01 00:00:00 UTC in Unix seconds: the file's dates count from there.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

// A hand-edited file may hold any count: never overflow.
std::int64_t plusOne(std::int64_t count)
{
    return count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count;
}

// Ranks by count first: 5 sightings beat 3 however old they are, and the date only settles equal
// counts. Entries equal in both compare false either way, so a stable sort leaves them in key
// order.
bool entryOrder(const Entry &a, const Entry &b)
{
    if (a.sightings != b.sightings)
        return a.sightings > b.sightings;
    return a.lastSeen > b.lastSeen;
}

// The best `limit` entries of `map` (all of it when it is small enough).
std::map<QString, Entry> topEntries(const std::map<QString, Entry> &map, std::size_t limit)
{
    if (map.size() <= limit)
        return map;
    std::vector<std::pair<QString, Entry>> pairs(map.begin(), map.end());
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return entryOrder(a.second, b.second); });
    pairs.erase(pairs.begin() + std::ptrdiff_t(limit), pairs.end());  // resize() would need a default Entry
    // Going back into a map restores key order and drops the ranking, which is why topTerms()
    // sorts again.
    return {pairs.begin(), pairs.end()};
}

json encodeEntries(const std::map<QString, Entry> &map)
{
    // Starting from an explicit object makes an empty map come out as {} and not null, which
    // decodeEntries() would refuse.
    json object = json::object();
    for (const auto &[key, entry] : map) {
        object[key.toStdString()] = {{"word", entry.word.toStdString()},
                                     {"sightings", entry.sightings},
                                     {"lastSeen", entry.lastSeen}};
    }
    return object;
}

QByteArray encode(const State &state)
{
    json variants = json::object();
    for (const auto &[key, count] : state.pendingVariants)
        variants[key.toStdString()] = count;
    const json root = {{"learned", encodeEntries(state.learned)},
                       {"pending", encodeEntries(state.pending)},
                       {"pendingVariants", variants}};
    // Compact; a string that is not valid UTF-8 is written with replacement characters
    // rather than failing the whole save.
    return QByteArray::fromStdString(root.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Accepts integers only, so 2.0 is refused. The unsigned case must come first because
// is_number_integer() is also true for unsigned values: 9223372036854775808, one above the signed
// maximum, has to be refused here before it is converted.
bool readCount(const json &value, std::int64_t &count)
{
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        count = std::int64_t(unsignedValue);
        return true;
    }
    if (value.is_number_integer()) {
        count = value.get<std::int64_t>();
        return true;
    }
    return false;
}

// One bad entry refuses the whole map. `map` may then be partly filled, so callers pass a scratch
// object, as decode() does.
bool decodeEntries(const json &object, std::map<QString, Entry> &map)
{
    if (!object.is_object())
        return false;
    for (const auto &[key, value] : object.items()) {
        if (!value.is_object())
            return false;
        const auto word = value.find("word");
        const auto sightings = value.find("sightings");
        const auto lastSeen = value.find("lastSeen");
        if (word == value.end() || sightings == value.end() || lastSeen == value.end())
            return false;
        Entry entry;
        if (!word->is_string() || !readCount(*sightings, entry.sightings) || !lastSeen->is_number())
            return false;
        entry.word = QString::fromStdString(word->get<std::string>());
        entry.lastSeen = lastSeen->get<double>();
        map[QString::fromStdString(key)] = entry;
    }
    return true;
}

// False, with `why` set, when the bytes are not a complete store: every member is required
// and must have its JSON type; unknown members are ignored.
bool decode(const QByteArray &bytes, State &state, QString &why)
{
    const std::optional<json> parsed = CappedJson::parse(bytes, {.maxBytes = StoreFormat::kMaxFileBytes}, &why);
    if (!parsed)
        return false;
    const json &root = *parsed;
    // find() on an array returns end(), so without this test the reason given would be a missing
    // member.
    if (!root.is_object()) {
        why = QStringLiteral("not a JSON object");
        return false;
    }
    const auto learned = root.find("learned");
    const auto pending = root.find("pending");
    const auto variants = root.find("pendingVariants");
    if (learned == root.end() || pending == root.end() || variants == root.end()) {
        why = QStringLiteral("a required member is missing");
        return false;
    }
    // Everything is read into this local first, so a failure halfway leaves the caller's state
    // untouched.
    State decoded;
    if (!decodeEntries(*learned, decoded.learned) || !decodeEntries(*pending, decoded.pending)
        || !variants->is_object()) {
        why = QStringLiteral("a member has the wrong type");
        return false;
    }
    for (const auto &[key, value] : variants->items()) {
        std::int64_t count = 0;
        if (!readCount(value, count)) {
            why = QStringLiteral("a member has the wrong type");
            return false;
        }
        decoded.pendingVariants[QString::fromStdString(key)] = count;
    }
    state = std::move(decoded);
    return true;
}

} // namespace

LearnedTerms &LearnedTerms::shared()
{
    static LearnedTerms store(DataFolder::filePath(QStringLiteral("learned_terms.json")), std::chrono::system_clock::now, true);
    return store;
}

// Delegates with background loading off, so the file has been read by the time the constructor
// returns.
LearnedTerms::LearnedTerms(QString path, Clock clock)
    : LearnedTerms(std::move(path), std::move(clock), false)
{
}

LearnedTerms::LearnedTerms(QString path, Clock clock, bool loadInBackground)
    : path_(std::move(path))
    , clock_(std::move(clock))
{
    if (loadInBackground)
        load_.startInBackground();
    else
        load_.ensure();
}

void LearnedTerms::load()
{
    bool missing = false;
    QString why;
    const std::optional<QByteArray> bytes = CappedJson::readBytes(path_, StoreFormat::kMaxFileBytes, &missing, &why);
    // No file is the normal first start: the maps stay empty and there is nothing to move aside.
    if (missing)
        return;
    if (!bytes) {
        AtomicFile::moveAside(path_, why);
        return;
    }
    // A failed decode leaves state_ empty. Moving the file away keeps its bytes from being
    // overwritten by the next save.
    if (!decode(*bytes, state_, why))
        AtomicFile::moveAside(path_, why);
}

// A clock standing at Unix second 978307260 gives 60.0; fractions of a second are kept.
double LearnedTerms::now() const
{
    const std::chrono::duration<double> sinceEpoch = clock_().time_since_epoch();
    return sinceEpoch.count() - kReferenceDateUnixSeconds;
}

QStringList LearnedTerms::topTerms(std::int64_t limit) const
{
    if (!load_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    // These point into state_.learned, so they are valid only under the lock; the words are copied
    // out before it is released.
    std::vector<const Entry *> entries;
    entries.reserve(state_.learned.size());
    for (const auto &[key, entry] : state_.learned)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry *a, const Entry *b) { return entryOrder(*a, *b); });
    QStringList words;
    // A negative limit becomes 0. The comparison is made in 64 bits so that kAll is not cut short:
    // with 3 learned terms it gives 3.
    const auto count = std::min<std::uint64_t>(entries.size(), std::uint64_t(std::max<std::int64_t>(limit, 0)));
    words.reserve(qsizetype(count));
    for (std::uint64_t i = 0; i < count; ++i)
        words.append(entries[i]->word);
    return words;
}

void LearnedTerms::recordSightings(const QStringList &terms)
{
    // Tested before the load and the lock, so an empty list costs neither.
    if (terms.isEmpty())
        return;
    load_.ensure();
    std::lock_guard lock(mutex_);
    // One time is taken for the whole call, so terms from the same list tie on date.
    const double seen = now();
    for (const QString &term : terms) {
        const QString key = term.toLower();
        if (const auto learned = state_.learned.find(key); learned != state_.learned.end()) {
            learned->second.sightings = plusOne(learned->second.sightings);
            learned->second.lastSeen = seen;
            continue;
        }
        // The count starts at 0 because the increment below serves both cases: a new term goes
        // from 0 to 1 and stays pending, a pending one from 1 to 2 and is promoted. With an empty
        // store, the list "Qt", "qt" ends as one learned term spelled "Qt", since the pending
        // entry replaces this one, spelling included.
        Entry entry{.word = term, .sightings = 0, .lastSeen = seen};
        if (const auto pending = state_.pending.find(key); pending != state_.pending.end())
            entry = pending->second;
        entry.sightings = plusOne(entry.sightings);
        entry.lastSeen = seen;
        if (entry.sightings < 2) {
            state_.pending[key] = entry;
        } else {
            // `entry` is a copy, so it outlives the erased pending one. Erasing keeps the key from
            // staying in both maps.
            state_.pending.erase(key);
            state_.learned[key] = entry;
            appLog(QStringLiteral("[Murmo] Learned term '") + term + u'\'');
        }
    }
    prune();
    save();
}

void LearnedTerms::addTerm(const QString &term)
{
    const QString trimmed = term.trimmed();
    if (trimmed.isEmpty())
        return;
    load_.ensure();
    std::lock_guard lock(mutex_);
    const QString key = trimmed.toLower();
    // The earlier count is carried over and not increased: a learned term with 7 sightings keeps
    // 7, while a pending one with 1, or a new one, gets 2.
    std::int64_t prior = 0;
    if (const auto learned = state_.learned.find(key); learned != state_.learned.end())
        prior = learned->second.sightings;
    else if (const auto pending = state_.pending.find(key); pending != state_.pending.end())
        prior = pending->second.sightings;
    state_.pending.erase(key);
    state_.learned[key] = Entry{.word = trimmed, .sightings = std::max<std::int64_t>(prior, 2), .lastSeen = now()};
    prune();
    save();
}

bool LearnedTerms::recordVariant(const QString &term, const QString &heard)
{
    load_.ensure();
    std::lock_guard lock(mutex_);
    // Only the heard form is lower-cased. The term keeps its case, so "qt" heard for "Qt" and for
    // "QT" are counted as separate pairs.
    const QString key = heard.toLower() + QChar(0x2192) + term;
    std::int64_t count = 1;
    if (const auto found = state_.pendingVariants.find(key); found != state_.pendingVariants.end())
        count = plusOne(found->second);
    // The first sighting stores 1; the second reaches 2, erases the pair and returns true. A third
    // would start again from 1.
    if (count < 2)
        state_.pendingVariants[key] = count;
    else
        state_.pendingVariants.erase(key);
    prune();
    save();
    return count >= 2;
}

LearnedTerms::State LearnedTerms::state() const
{
    if (!load_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so the caller can read it without locking.
    return state_;
}

// Callers hold mutex_ and save afterwards, so the file never gets the uncut maps.
void LearnedTerms::prune()
{
    state_.learned = topEntries(state_.learned, kMaxLearned);
    state_.pending = topEntries(state_.pending, kMaxPending);
    if (state_.pendingVariants.size() <= std::size_t(kMaxVariants))
        return;
    std::vector<std::pair<QString, std::int64_t>> pairs(state_.pendingVariants.begin(),
                                                        state_.pendingVariants.end());
    // Equal counts stay in key order. With 301 pairs all at count 1, the first 200 by key remain.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    pairs.resize(kVariantsAfterCut);
    state_.pendingVariants = {pairs.begin(), pairs.end()};
}

// Callers hold mutex_, which keeps state_ still while it is encoded.
void LearnedTerms::save()
{
    // The data folder is not created here: without it the write fails (and is logged), and
    // the next change writes the whole state again. A dictation has no page to tell a failure
    // on: a folder in the file's place is set aside (and the user told) rather than written
    // against at every dictation.
    FileLock fileLock(path_);
    // The whole state is encoded in memory before the write is called, and fileLock lives until
    // the write has returned.
    AtomicFile::writeOverObstacle(path_, encode(state_));
}
