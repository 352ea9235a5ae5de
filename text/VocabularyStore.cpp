#include "VocabularyStore.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "Config.h"
#include "DataFolder.h"
#include "MadeForMain.h"
#include "NumberWords.h"
#include "StoreFormat.h"
#include "WordSegmenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using json = nlohmann::json;

const QString manualSource = QStringLiteral("manual");

// Canonically composed, so that "é" and "e" + U+0301 compare equal. Text below U+0300 (no
// combining marks) is already composed; skipping it keeps the per-dictation index cheap.
QString composed(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

// Full Unicode lower-casing, with a fast path for plain ASCII (most dictated words), where
// QString::toLower() is comparatively slow.
QString lowered(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return text.toLower();
        if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return result;
}

// Lower-case and composed: the form in which words and variants are compared.
QString folded(const QString &text)
{
    return composed(lowered(text));
}

// The match form of one word: lower-case, a number word replaced by its digits.
QString keyPiece(const QString &word)
{
    const QString lower = lowered(word);
    const auto number = NumberWords::table().constFind(lower);
    if (number != NumberWords::table().constEnd())
        return QString::number(number.value());
    return lower;
}

// The entry's word, with its first letter raised when the spoken phrase began with a capital
// and the stored word begins with a lower-case letter ("kubectl" -> "Kubectl" at a sentence
// start). A stored capital, digit or symbol is never changed.
QString replacementFor(const QString &word, QStringView spokenFirstWord)
{
    if (word.isEmpty() || spokenFirstWord.isEmpty())
        return word;
    const uint spoken = spokenFirstWord.toUcs4().constFirst();
    const QList<uint> stored = QStringView(word).left(2).toUcs4();
    const char32_t first = stored.constFirst();
    if (!(QChar::isLetter(spoken) && QChar::isUpper(spoken)) || !(QChar::isLetter(first) && QChar::isLower(first)))
        return word;
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    return QString::fromUcs4(&first, 1).toUpper() + word.mid(firstLength);
}

// The list in storage of its own, for a caller or the writer thread.
QList<VocabEntry> unsharedList(const QList<VocabEntry> &entries)
{
    QList<VocabEntry> copy;
    copy.reserve(entries.size());
    for (const VocabEntry &entry : entries)
        copy.append(entry.unsharedCopy());
    return copy;
}

} // namespace

VocabularyStore &VocabularyStore::shared()
{
    static VocabularyStore store(DataFolder::filePath(QStringLiteral("vocabulary2.json")), Config::shared(), true);
    return store;
}

VocabularyStore::VocabularyStore(QString filePath, Config &config)
    : VocabularyStore(std::move(filePath), config, false)
{
}

VocabularyStore::VocabularyStore(QString filePath, Config &config, bool loadInBackground)
    : filePath_(std::move(filePath))
    , config_(config)
    , loadsInBackground_(loadInBackground)
{
    // The change signal's listeners live on the main thread, whichever thread asked first.
    madeForMain(this);
    if (loadInBackground)
        load_.startInBackground();
    else
        load_.ensure();
}

void VocabularyStore::loadAndMigrate()
{
    load();
    migrateFromFlatList();
    // A reader on the main thread may have seen the store before its contents arrived.
    if (loadsInBackground_)
        announcer_.announce();
}

VocabularyStore::~VocabularyStore() = default;

void VocabularyStore::load()
{
    const std::optional<json> read = StoreFormat::readFile(filePath_);
    if (!read)
        return;
    const json &document = *read;
    if (!document.is_array()) {
        AtomicFile::moveAside(filePath_, QStringLiteral("not a JSON array"));
        return;
    }
    QList<VocabEntry> loaded;
    qsizetype skipped = 0;
    for (const json &object : document) {
        if (auto entry = VocabEntry::fromJson(object))
            loaded.append(std::move(*entry));
        else
            ++skipped;
    }
    if (skipped > 0) {
        // One damaged entry costs that entry, not the dictionary. The file as it was is kept
        // first, then rewritten at once with the rest, so that the next start finds nothing to
        // skip and keeps no second copy.
        const QString reason = QStringLiteral("%1 of %2 entries are incomplete or malformed")
                                   .arg(skipped)
                                   .arg(qsizetype(document.size()));
        if (!AtomicFile::keepCopy(filePath_, reason).isEmpty())
            writeFile(filePath_, loaded);
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(loaded);
    invalidateIndex();
}

void VocabularyStore::migrateFromFlatList()
{
    // The settings keep a mirror of the words, written after the store's file. Words found
    // only there (the flat list of older versions, or a save cut short before the mirror
    // caught up with the file) join the store.
    qsizetype count = 0;
    {
        std::lock_guard lock(mutex_);
        const QStringList words = config_.customVocabulary();
        if (words.isEmpty())
            return;
        QSet<QString> seen;
        for (const VocabEntry &entry : std::as_const(entries_))
            seen.insert(folded(entry.word));
        const QList<VocabEntry> added = entriesFromFlatList(words, seen);
        if (added.isEmpty())
            return;
        entries_.append(added);
        invalidateIndex();
        count = added.size();
    }
    save();
    appLog(QStringLiteral("[Murmo] VocabularyStore: migrated %1 words from flat list").arg(count));
}

QList<VocabEntry> VocabularyStore::entriesFromFlatList(const QStringList &words, QSet<QString> &seen)
{
    QList<VocabEntry> result;
    for (const QString &raw : words) {
        const QString word = raw.trimmed();
        if (word.isEmpty())
            continue;
        const QString key = folded(word);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(VocabEntry{StoreFormat::newId(), StoreFormat::unshared(word), {}, manualSource, StoreFormat::now(), 0});
    }
    return result;
}

QList<VocabEntry> VocabularyStore::entries() const
{
    if (!load_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    return unsharedList(entries_);
}

QString VocabularyStore::fullText()
{
    return QStringLiteral("Not added: the dictionary has reached its %1 MB limit. Remove some words or rules first.")
        .arg(StoreFormat::kMaxFileBytes / (1024 * 1024));
}

qsizetype VocabularyStore::encodedSize(const VocabEntry &entry)
{
    return qsizetype(entry.toJson().dump().size()) + 1;
}

qsizetype VocabularyStore::entryBytes()
{
    if (entryBytes_ < 0) {
        qsizetype sum = 0;
        for (const VocabEntry &entry : std::as_const(entries_))
            sum += encodedSize(entry);
        entryBytes_ = sum;
    }
    return entryBytes_;
}

bool VocabularyStore::fits(qsizetype entryBytes) const
{
    // "[" and, per entry, the entry with the "," or "]" after it; "[]" when empty.
    const qsizetype fileBytes = std::max<qsizetype>(2, 1 + entryBytes);
    if (fileBytes <= StoreFormat::kMaxFileBytes)
        return true;
    appLog(QStringLiteral("[Murmo] VocabularyStore: addition refused: the file would be %1 bytes, over the %2 MiB a start reads")
               .arg(fileBytes)
               .arg(StoreFormat::kMaxFileBytes / (1024 * 1024)));
    return false;
}

bool VocabularyStore::add(const QString &rawWord, const QStringList &variants, const QString &source, WriteReceiver written)
{
    load_.ensure();
    const QString word = StoreFormat::unshared(rawWord.trimmed());
    if (word.isEmpty())
        return true;
    const QString wordKey = folded(word);

    QStringList cleaned;
    for (const QString &variant : variants) {
        const QString clean = variant.toLower().trimmed();
        if (!clean.isEmpty() && folded(clean) != wordKey)
            cleaned.append(StoreFormat::unshared(clean));
    }

    bool changed = true;
    std::function<bool(QList<VocabEntry> &)> undo;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const VocabEntry &entry) { return folded(entry.word) == wordKey; });
        if (found != entries_.end()) {
            QStringList merged;
            const auto held = [&](const QStringList &list, const QString &key) {
                return std::any_of(list.cbegin(), list.cend(), [&](const QString &variant) { return composed(variant) == key; });
            };
            for (const QString &variant : std::as_const(cleaned)) {
                const QString key = composed(variant);
                if (!held(found->variants, key) && !held(merged, key))
                    merged.append(variant);
            }
            if (!merged.isEmpty()) {
                VocabEntry grown = *found;
                grown.variants.append(merged);
                const qsizetype growth = encodedSize(grown) - encodedSize(*found);
                if (!fits(entryBytes() + growth))
                    return false;
                found->variants.append(merged);
                entryBytes_ += growth;
                undo = [id = found->id, merged](QList<VocabEntry> &entries) {
                    for (VocabEntry &entry : entries) {
                        if (entry.id == id)
                            return entry.variants.removeIf([&](const QString &v) { return merged.contains(v); }) > 0;
                    }
                    return false;
                };
            }
            changed = !merged.isEmpty();
            indexVariants(found - entries_.begin(), merged);
        } else {
            VocabEntry entry{StoreFormat::newId(), word, cleaned, StoreFormat::unshared(source), StoreFormat::now(), 0};
            const qsizetype size = encodedSize(entry);
            if (!fits(entryBytes() + size))
                return false;
            undo = [id = entry.id](QList<VocabEntry> &entries) {
                return entries.removeIf([&](const VocabEntry &stored) { return stored.id == id; }) > 0;
            };
            entries_.append(std::move(entry));
            entryBytes_ += size;
            indexVariants(entries_.size() - 1, cleaned);
        }
    }
    saveReporting(undo ? std::function<void()>([this, undo] { takeBack(undo); }) : std::function<void()>(),
                  std::move(written));
    if (changed)
        announcer_.announce();
    return true;
}

bool VocabularyStore::update(const VocabEntry &entry)
{
    load_.ensure();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const VocabEntry &stored) { return stored.id == entry.id; });
        if (found == entries_.end())
            return true;
        VocabEntry replacement = entry.unsharedCopy();
        // A date the file could not hold would make the next start set the whole store aside.
        if (!StoreFormat::isWritableDate(replacement.addedAt))
            replacement.addedAt = found->addedAt;
        const qsizetype growth = encodedSize(replacement) - encodedSize(*found);
        const qsizetype bytes = entryBytes() + growth;
        if (growth > 0 && !fits(bytes))
            return false;
        changed = *found != replacement;
        *found = std::move(replacement);
        rebuildIndex();
        entryBytes_ = bytes;
    }
    save();
    if (changed)
        announcer_.announce();
    return true;
}

bool VocabularyStore::replaceAll(const QStringList &words)
{
    load_.ensure();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Words the store already holds keep their entry (id, variants, hits).
        QSet<QString> seen;
        QList<VocabEntry> result = entriesFromFlatList(words, seen);
        for (VocabEntry &entry : result) {
            const QString key = folded(entry.word);
            const auto found = std::find_if(entries_.cbegin(), entries_.cend(),
                                            [&](const VocabEntry &old) { return folded(old.word) == key; });
            if (found != entries_.cend())
                entry = *found;
        }
        qsizetype bytes = 0;
        for (const VocabEntry &entry : std::as_const(result))
            bytes += encodedSize(entry);
        if (bytes > entryBytes() && !fits(bytes))
            return false;
        changed = entries_ != result;
        entries_ = std::move(result);
        rebuildIndex();
        entryBytes_ = bytes;
    }
    save();
    if (changed)
        announcer_.announce();
    return true;
}

qsizetype VocabularyStore::addWords(const QStringList &words, const QString &source, WriteReceiver written)
{
    load_.ensure();
    qsizetype added = 0;
    QSet<QUuid> addedIds;
    {
        std::lock_guard lock(mutex_);
        QSet<QString> seen;
        for (const VocabEntry &entry : std::as_const(entries_))
            seen.insert(folded(entry.word));
        QList<VocabEntry> fresh = entriesFromFlatList(words, seen);
        for (VocabEntry &entry : fresh)
            entry.source = StoreFormat::unshared(source);
        added = fresh.size();
        if (added == 0)
            return 0;
        qsizetype growth = 0;
        for (const VocabEntry &entry : std::as_const(fresh))
            growth += encodedSize(entry);
        if (!fits(entryBytes() + growth))
            return -1;
        // New entries without variants: nothing for the index.
        for (const VocabEntry &entry : std::as_const(fresh))
            addedIds.insert(entry.id);
        entries_.append(fresh);
        entryBytes_ += growth;
    }
    saveReporting([this, addedIds] {
        takeBack([&](QList<VocabEntry> &entries) {
            return entries.removeIf([&](const VocabEntry &entry) { return addedIds.contains(entry.id); }) > 0;
        });
    }, std::move(written));
    announcer_.announce();
    return added;
}

QList<VocabEntry> VocabularyStore::commitWordEdit(const QStringList &before, const QStringList &after,
                                                  const QList<VocabEntry> &restorable, bool *refused,
                                                  WriteReceiver written)
{
    load_.ensure();
    if (refused)
        *refused = false;
    QSet<QString> wanted;
    for (const QString &word : after) {
        const QString trimmed = word.trimmed();
        if (!trimmed.isEmpty())
            wanted.insert(folded(trimmed));
    }
    QSet<QString> dropped;
    for (const QString &word : before) {
        const QString key = folded(word.trimmed());
        if (!key.isEmpty() && !wanted.contains(key))
            dropped.insert(key);
    }

    QList<VocabEntry> removed;
    QList<qsizetype> removedAt;  // where each removed entry stood
    QSet<QUuid> appended;
    {
        std::lock_guard lock(mutex_);
        QList<VocabEntry> kept;
        kept.reserve(entries_.size());
        QSet<QString> held;
        // Copied rather than moved, so that a refused edit leaves the list as it was.
        qsizetype removedBytes = 0;
        for (const VocabEntry &entry : std::as_const(entries_)) {
            const QString key = folded(entry.word);
            if (dropped.contains(key)) {
                removedAt.append(kept.size() + removed.size());
                removed.append(entry.unsharedCopy());
                removedBytes += encodedSize(entry);
            } else {
                held.insert(key);
                kept.append(entry);
            }
        }
        QSet<QString> seen = held;
        const QList<VocabEntry> fresh = entriesFromFlatList(after, seen);
        for (VocabEntry entry : fresh) {
            const QString key = folded(entry.word);
            const auto back = std::find_if(restorable.cbegin(), restorable.cend(),
                                           [&](const VocabEntry &old) { return folded(old.word) == key; });
            if (back != restorable.cend()) {
                entry = back->unsharedCopy();
                if (!StoreFormat::isWritableDate(entry.addedAt))
                    entry.addedAt = StoreFormat::now();
            }
            appended.insert(entry.id);
            kept.append(std::move(entry));
        }
        const bool changed = !removed.isEmpty() || !fresh.isEmpty();
        if (!changed)
            return {};
        qsizetype addedBytes = 0;
        const qsizetype appendedFrom = kept.size() - fresh.size();
        for (qsizetype position = appendedFrom; position < kept.size(); ++position)
            addedBytes += encodedSize(kept[position]);
        const qsizetype bytes = entryBytes() - removedBytes + addedBytes;
        if (addedBytes > removedBytes && !fits(bytes)) {
            if (refused)
                *refused = true;
            return {};
        }
        entries_ = std::move(kept);
        if (!removed.isEmpty()) {
            rebuildIndex(); // every later entry moved
        } else {
            for (qsizetype position = appendedFrom; position < entries_.size(); ++position)
                indexVariants(position, entries_[position].variants);
        }
        entryBytes_ = bytes;
    }
    saveReporting([this, removed, removedAt, appended] {
        takeBack([&](QList<VocabEntry> &entries) {
            bool changed = entries.removeIf([&](const VocabEntry &entry) { return appended.contains(entry.id); }) > 0;
            for (qsizetype i = 0; i < removed.size(); ++i) {
                const QString key = folded(removed[i].word);
                if (std::any_of(entries.cbegin(), entries.cend(), [&](const VocabEntry &e) { return folded(e.word) == key; }))
                    continue; // the word came back meanwhile
                entries.insert(std::min(removedAt[i], entries.size()), removed[i].unsharedCopy());
                changed = true;
            }
            return changed;
        });
    }, std::move(written));
    announcer_.announce();
    return removed;
}

bool VocabularyStore::removeVariant(const QUuid &id, const QString &variant, WriteReceiver written)
{
    load_.ensure();
    qsizetype position = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const VocabEntry &stored) { return stored.id == id; });
        if (found == entries_.end() || !found->variants.contains(variant))
            return false;
        position = found->variants.indexOf(variant);
        const qsizetype sizeBefore = entryBytes_ >= 0 ? encodedSize(*found) : 0;
        found->variants.removeAll(variant);
        if (entryBytes_ >= 0)
            entryBytes_ += encodedSize(*found) - sizeBefore;
        rebuildIndex();
    }
    saveReporting([this, id, variant = StoreFormat::unshared(variant), position] {
        takeBack([&](QList<VocabEntry> &entries) {
            for (VocabEntry &entry : entries) {
                if (entry.id != id)
                    continue;
                if (entry.variants.contains(variant))
                    return false;
                entry.variants.insert(std::min(position, entry.variants.size()), variant);
                return true;
            }
            return false;
        });
    }, std::move(written));
    announcer_.announce();
    return true;
}

QStringList VocabularyStore::sortedWords() const
{
    // Before its load the store's words are those the settings mirror.
    if (!load_.readyOrWaitOffMain())
        return config_.customVocabulary();
    return sortedWords(entries());
}

QStringList VocabularyStore::sortedWords(const QList<VocabEntry> &entries)
{
    QList<VocabEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const VocabEntry &a, const VocabEntry &b) {
        const bool aHas = !a.variants.isEmpty();
        const bool bHas = !b.variants.isEmpty();
        if (aHas != bHas)
            return aHas;
        return a.hits > b.hits;
    });
    QStringList words;
    words.reserve(sorted.size());
    for (const VocabEntry &entry : std::as_const(sorted))
        words.append(StoreFormat::unshared(entry.word));
    return words;
}

void VocabularyStore::save()
{
    saveReporting({}, {});
}

void VocabularyStore::saveReporting(std::function<void()> undo, WriteReceiver written)
{
    load_.ensure();
    // One save at a time from snapshot to queued write, so the settings mirror and the file
    // always end with the same (latest) list.
    std::lock_guard saveLock(saveMutex_);
    // The store's file goes to disk before the settings that mirror it: a save cut short
    // leaves the mirror behind the file, never ahead of it.
    QList<VocabEntry> snapshot = entries();
    config_.setCustomVocabulary(sortedWords(snapshot));
    const quint64 number = ++snapshotsTaken_;
    // Only a caller who hears of the write has its change taken back when the write fails.
    if (!written)
        undo = {};
    queue_.async([this, number, snapshot = std::move(snapshot), undo = std::move(undo), written = std::move(written)] {
        WriteOutcome outcome = writeIfNewest(number, snapshot);
        config_.saveInBackground();
        StoreFormat::reportWrite(this, std::move(outcome), undo, written);
    });
}

void VocabularyStore::takeBack(const std::function<bool(QList<VocabEntry> &)> &change)
{
    {
        std::lock_guard lock(mutex_);
        if (!change(entries_))
            return;
        rebuildIndex();
        entryBytes_ = -1; // summed again at the next addition
    }
    save();
    announcer_.announce();
}

WriteOutcome VocabularyStore::writeIfNewest(quint64 number, const QList<VocabEntry> &snapshot)
{
    // A snapshot taken after this one was written already, and it holds this one's change.
    if (number < newestWritten_)
        return lastWrite_;
    newestWritten_ = number;
    lastWrite_ = writeFile(filePath_, snapshot);
    return lastWrite_;
}

void VocabularyStore::saveInBackground()
{
    // In queue order with every other save's write, and under the same lock from snapshot to
    // mirror, so the file and the mirror still end with the latest list. The queue is
    // destroyed before the other members, running this first. One waiting save covers a burst
    // of dictations: it takes its snapshot when it runs.
    if (backgroundSaveWaiting_.exchange(true))
        return;
    queue_.async([this] {
        backgroundSaveWaiting_ = false;
        QList<VocabEntry> snapshot;
        quint64 number = 0;
        {
            std::lock_guard saveLock(saveMutex_);
            snapshot = entries();
            config_.setCustomVocabulary(sortedWords(snapshot));
            number = ++snapshotsTaken_;
        }
        writeIfNewest(number, snapshot);
        config_.saveInBackground();
    });
}

void VocabularyStore::waitForWrites()
{
    load_.ensure(); // the load may queue a write of its own
    queue_.waitUntilIdle();
    config_.flush();
}

WriteOutcome VocabularyStore::writeFile(const QString &path, const QList<VocabEntry> &entries)
{
    json array = json::array();
    for (const VocabEntry &entry : entries)
        array.push_back(entry.toJson());
    return StoreFormat::writeArrayFile(path, array);
}

void VocabularyStore::invalidateIndex()
{
    index_.stale = true;
    index_.positions.clear();
    entryBytes_ = -1;
}

void VocabularyStore::prepareIndex()
{
    load_.ensure();
    std::lock_guard lock(mutex_);
    ensureIndex();
}

void VocabularyStore::ensureIndex()
{
    if (!index_.stale)
        return;
    QHash<QString, qsizetype> positions;
    positions.reserve(entries_.size() * 2);
    qsizetype longest = 1;
    for (qsizetype position = 0; position < entries_.size(); ++position) {
        for (const QString &variant : std::as_const(entries_[position].variants)) {
            qsizetype pieces = 0;
            // A form held by several entries goes to the last of them.
            positions.insert(matchForm(variant, pieces), position);
            longest = std::max(longest, pieces);
        }
    }
    index_.positions = std::move(positions);
    index_.longest = longest;
    index_.stale = false;
}

void VocabularyStore::rebuildIndex()
{
    index_.stale = true;
    index_.positions.clear();
    ensureIndex();
}

void VocabularyStore::indexVariants(qsizetype position, const QStringList &variants)
{
    if (index_.stale)
        return; // the whole index is built at the next apply()
    for (const QString &variant : variants) {
        qsizetype pieces = 0;
        const QString form = matchForm(variant, pieces);
        // The last entry holding a form keeps it, as in a full build.
        auto held = index_.positions.find(form);
        if (held == index_.positions.end())
            index_.positions.insert(form, position);
        else if (held.value() < position)
            held.value() = position;
        index_.longest = std::max(index_.longest, pieces);
    }
}

QString VocabularyStore::matchForm(const QString &variant, qsizetype &pieceCount)
{
    QStringList pieces;
    for (const QString &piece : variant.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pieces.append(keyPiece(piece));
    pieceCount = pieces.size();
    return StoreFormat::unshared(composed(pieces.join(QLatin1Char(' '))));
}

QString VocabularyStore::apply(const QString &text)
{
    load_.ensure();
    QString result = text;
    {
        std::lock_guard lock(mutex_);

        ensureIndex();
        const QHash<QString, qsizetype> &index = index_.positions;
        const qsizetype longest = index_.longest;
        if (index.isEmpty())
            return text;

        const QList<WordSegmenter::Span> words = WordSegmenter::words(text);
        if (words.isEmpty())
            return text;
        QStringList keys;
        keys.reserve(words.size());
        for (const WordSegmenter::Span &word : words)
            keys.append(composed(keyPiece(text.mid(word.start, word.end - word.start))));

        struct Replacement {
            qsizetype start;
            qsizetype end;
            QString text;
            qsizetype entry;
        };
        QList<Replacement> replacements;
        for (qsizetype i = 0; i < words.size();) {
            const qsizetype most = std::min({longest, words.size() - i, qsizetype(4)});
            bool matched = false;
            // Keys of the runs of 1..most words starting at i; tried longest first.
            QString runKeys[4];
            for (qsizetype length = 1; length <= most; ++length)
                runKeys[length - 1] = length == 1 ? keys[i] : runKeys[length - 2] + QLatin1Char(' ') + keys[i + length - 1];
            for (qsizetype length = most; length >= 1; --length) {
                const QString &key = runKeys[length - 1];
                const auto found = index.constFind(key);
                if (found == index.constEnd())
                    continue;
                const WordSegmenter::Span &first = words[i];
                const WordSegmenter::Span &last = words[i + length - 1];
                const QStringView spoken = QStringView(text).mid(first.start, first.end - first.start);
                replacements.append({first.start, last.end, replacementFor(entries_[found.value()].word, spoken), found.value()});
                i += length;
                matched = true;
                break;
            }
            if (!matched)
                ++i;
        }
        if (replacements.isEmpty())
            return text;

        // Built front to back: replacing in place would move the rest of a long transcript
        // at every match.
        result.clear();
        result.reserve(text.size());
        qsizetype copied = 0;
        for (const Replacement &replacement : std::as_const(replacements)) {
            result += QStringView(text).mid(copied, replacement.start - copied);
            result += replacement.text;
            copied = replacement.end;
        }
        result += QStringView(text).mid(copied);
        for (const Replacement &replacement : std::as_const(replacements)) {
            qint64 &hits = entries_[replacement.entry].hits;
            const qint64 counted = StoreFormat::addOne(hits);
            // The file holds the count in decimal: 9 to 10 takes one more byte.
            if (entryBytes_ >= 0)
                entryBytes_ += QByteArray::number(counted).size() - QByteArray::number(hits).size();
            hits = counted;
        }
    }
    saveInBackground();
    announcer_.announce();
    return result;
}
