#pragma once

#include "ChangeAnnouncer.h"
#include "SerialQueue.h"
#include "StoreLoad.h"
#include "VocabEntry.h"
#include "WriteOutcome.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

class Config;

// The user's own words (names, brands, jargon) with the spoken forms that are replaced by
// them, kept in ~/.murmo/vocabulary2.json and mirrored, in sortedWords() order, into
// Config::customVocabulary() on every change.
//
// Threads: safe from any thread. The dictionary pages edit it on the main thread while the
// dictation pipeline runs apply() on a task; one mutex guards the list. What goes in and what
// comes out is copied into storage of its own, never implicitly shared with the list (see
// StoreFormat::unshared). Every change saves: the settings mirror is set on the caller's thread,
// the file write runs on the store's serial queue ("com.murmo.vocabstore") on a snapshot taken
// at the save, so writes land in save order and the last save wins; after each write the
// settings are saved through Config's own background writer.
//
// Writes the caller hears of: add, addWords, commitWordEdit and removeVariant take a
// WriteReceiver, which hears on the main thread what became of the file write that took the
// change (WriteOutcome). When that write failed, the change is first taken back out of the list
// (what it added goes, what it removed comes back; whatever else changed meanwhile stays) and
// that is announced, so a page shows what the file holds and can say why. A change made
// without a receiver (a dictation's) stays in memory whatever its write did, as before.
//
// Changes: every change of the list (a word or variant added or removed, an entry replaced, a
// hit counted) emits entriesChanged() on the main thread, at once when made there, else later
// without the writer waiting (ChangeAnnouncer). Whoever shows the list (the dictionary page's
// cards) connects to it and reads the store again, whoever made the change. A call that changes
// nothing, a refused addition and loading announce nothing.
//
// Reading: the shared instance is made empty and reads its file on a task, so that naming it (the
// launch hands it to the dictation) costs nothing; the other instances read theirs when made.
// Whoever needs the contents first off the main thread waits for that load (a dictation right after
// the launch waits on its own task). The main thread never waits: until the load has ended it reads
// an empty list (sortedWords() the settings' mirror of the words), and the load ends with
// entriesChanged(), so a view shows the contents then; a change made there waits for the load (no
// person reaches a page's controls that soon).
//
// Loading: a missing file gives an empty store. A file that exists but cannot be read or
// decoded, or is not a JSON array, is moved aside to "vocabulary2.json.bad" (and logged) before
// the store starts empty, so the next save cannot destroy the user's list. An entry that does
// not decode is skipped and the others load: the file as it was is kept as
// "vocabulary2.json.bad" and rewritten with the entries that loaded. Either way the user is
// told (SetAsideFiles). Words the settings still hold that the store lacks (all of them, for an
// empty store) come back as "manual" entries without variants.
//
// Size: a start reads at most StoreFormat::kMaxFileBytes of the file. An addition (add, addWords,
// commitWordEdit, update, replaceAll) that would make the file larger is refused whole: nothing
// changes, nothing is saved, the refusal is logged, and the caller can show fullText(). The
// store keeps the size of its file as written, so the check costs one entry's encoding; the
// sum over the whole list is taken only at the first addition after a load.
class VocabularyStore final : public QObject
{
    Q_OBJECT

public:
    // The one store over DataFolder::filePath("vocabulary2.json") and Config::shared(),
    // created on first use; its file is read on a task (see Reading).
    static VocabularyStore &shared();

    // A store over another file and settings object; loads at once. For tests and tools.
    VocabularyStore(QString filePath, Config &config);
    ~VocabularyStore() override;

    VocabularyStore(const VocabularyStore &) = delete;
    VocabularyStore &operator=(const VocabularyStore &) = delete;

    QList<VocabEntry> entries() const;

    // Why an addition was refused, for the user: the file would grow past what a start reads.
    static QString fullText();

    // Adds a rule, or merges its variants into the entry with the same word (any letter case;
    // that entry keeps its spelling, source, date, hits and place). A blank word does nothing.
    // False when refused because the file would grow too large (see Size above).
    bool add(const QString &word, const QStringList &variants, const QString &source, WriteReceiver written = {});

    // Replaces the stored entry with the same id, all fields, as given; unknown ids do nothing.
    // False when refused because the file would grow too large.
    bool update(const VocabEntry &entry);

    // Makes the store hold exactly these words, in this order: stored entries are kept
    // unchanged for words they match ignoring case, new words become "manual" entries, every
    // other entry is dropped. False when refused because the file would grow too large.
    bool replaceAll(const QStringList &words);

    // add() of each word without variants, saved once: trimmed blank words and words the
    // store holds in any letter case (also from earlier in the list) add nothing. Returns how
    // many new entries were made, or -1 when the batch was refused because the file would grow
    // too large (then none was added).
    qsizetype addWords(const QStringList &words, const QString &source, WriteReceiver written = {});

    // The user's edit of the word list, applied as a difference so that nothing else is lost:
    // the entries of words in `before` but not in `after` (compared ignoring case) are dropped
    // and returned; words in `after` that the store does not hold are appended, as the entry of
    // `restorable` with that word when there is one (an entry an earlier step of the same edit
    // dropped, coming back whole), else as a new "manual" entry. Every other entry (words
    // added meanwhile by rules, imports or dictation included) stays as it is. Saves only when
    // something changed. An edit that would make the file too large is refused whole (nothing
    // changes; `refused`, when given, is set).
    QList<VocabEntry> commitWordEdit(const QStringList &before, const QStringList &after,
                                     const QList<VocabEntry> &restorable = {}, bool *refused = nullptr,
                                     WriteReceiver written = {});

    // Removes this spoken form (exact comparison) from the entry with this id as the store
    // holds it now, so hits counted and variants learned since the caller read the entry stay.
    // The entry itself stays, as a plain term when this was its last variant. False, and
    // nothing saved, when no entry has the id or the entry lacks the variant.
    bool removeVariant(const QUuid &id, const QString &variant, WriteReceiver written = {});

    // Entries with variants first, then more hits first; otherwise list order.
    QStringList sortedWords() const;

    // Mirrors sortedWords() into the settings, saves them, then queues the file write.
    void save();

    // Replaces each run of one to four words that matches a variant by the entry's word
    // (number words count as their digits on both sides), counts the hits and saves when
    // anything was replaced (the save, its settings mirror included, runs on the store's queue).
    // Returns the text unchanged otherwise.
    QString apply(const QString &text);

    // Builds the match index now, so that the next apply() does not: a task calls it after
    // loading the shared store.
    void prepareIndex();

    // Blocks until every queued file write and the settings save after it are done (tests and
    // shutdown).
    void waitForWrites();

    const QString &filePath() const { return filePath_; }

    // New "manual" entries for the trimmed, non-blank words whose lower-case form is not yet in
    // `seen` (which is updated): the first spelling wins.
    static QList<VocabEntry> entriesFromFlatList(const QStringList &words, QSet<QString> &seen);

signals:
    // The list changed (see Changes above); emitted on the main thread.
    void entriesChanged();

private:
    VocabularyStore(QString filePath, Config &config, bool loadInBackground);
    void loadAndMigrate();
    // save(), then `written` hears of the write; a failed one runs `undo` first (see Writes).
    void saveReporting(std::function<void()> undo, WriteReceiver written);
    // Runs `change` on the list (under the lock; it returns whether it changed anything), then
    // saves and announces: the undo of a change whose write failed.
    void takeBack(const std::function<bool(QList<VocabEntry> &)> &change);
    // save() run whole on the store's queue, for apply(): a dictation only changes hits, and
    // its path should not pay for copying, sorting and mirroring the whole list.
    void saveInBackground();
    void load();
    void migrateFromFlatList();
    static WriteOutcome writeFile(const QString &path, const QList<VocabEntry> &entries);
    // On the queue: writes `snapshot` unless a snapshot taken after it was written already.
    // Returns what became of the write that holds the snapshot (a newer one's, when skipped).
    WriteOutcome writeIfNewest(quint64 number, const QList<VocabEntry> &snapshot);
    static QStringList sortedWords(const QList<VocabEntry> &entries);

    // The match forms of every variant (a run of up to four key pieces) and the position of the
    // entry they belong to, so that a dictation costs the same for ten entries or ten thousand.
    // Kept current at every change, never on a dictation's path: variants added (a learned
    // replacement, a spoken correction, a rule, an import) join it in place; a change that
    // drops variants or moves entries (an edit of the list) rebuilds it there and then. Only
    // after loading is it built whole, by prepareIndex() or else by the first apply().
    struct MatchIndex {
        bool stale = true;
        QHash<QString, qsizetype> positions;
        qsizetype longest = 1;  // most key pieces in one variant
    };
    void ensureIndex();          // with mutex_ held: builds a stale index
    // With mutex_ held: the next ensureIndex() builds it whole, and the next size check sums the
    // list again.
    void invalidateIndex();
    void rebuildIndex();         // with mutex_ held: builds it whole now (the size stays known)
    // With mutex_ held: the entry at `position` gained `variants`.
    void indexVariants(qsizetype position, const QStringList &variants);
    // The form a variant is looked up by, and how many key pieces it has.
    static QString matchForm(const QString &variant, qsizetype &pieceCount);

    // With mutex_ held: the bytes the entries take in the file (see encodedSize()), summed now
    // when not known.
    qsizetype entryBytes();
    // With mutex_ held: whether a list whose entries take `entryBytes` bytes fits the file; logs
    // the refusal when not.
    bool fits(qsizetype entryBytes) const;
    // The bytes `entry` takes in the file, with the comma or closing bracket after it.
    static qsizetype encodedSize(const VocabEntry &entry);

    const QString filePath_;
    Config &config_;
    mutable std::mutex mutex_; // guards entries_, index_ and entryBytes_
    QList<VocabEntry> entries_;
    MatchIndex index_;
    qsizetype entryBytes_ = -1; // the sum of encodedSize() over entries_; -1 when not known
    std::mutex saveMutex_;     // keeps the settings mirror and the queued writes in one order
    std::atomic<bool> backgroundSaveWaiting_ = false;
    // Snapshots are numbered in the order they are taken (under saveMutex_); the queue writes a
    // snapshot only when none taken later has been written already (a background save takes
    // its snapshot when it runs, possibly after a save queued behind it took an older one).
    quint64 snapshotsTaken_ = 0;      // under saveMutex_
    quint64 newestWritten_ = 0;       // on the queue only
    WriteOutcome lastWrite_;          // on the queue only: the newest write's outcome
    ChangeAnnouncer announcer_{this, [this] { emit entriesChanged(); }};
    SerialQueue queue_{QStringLiteral("com.murmo.vocabstore")};
    const bool loadsInBackground_;
    // Last: a load under way on a task uses every other member.
    mutable StoreLoad load_{[this] { loadAndMigrate(); }};
};
