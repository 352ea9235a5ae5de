#pragma once

#include "ChangeAnnouncer.h"
#include "SerialQueue.h"
#include "Snippet.h"
#include "StoreLoad.h"
#include "WriteOutcome.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

// Voice snippets: spoken trigger phrases expanded to stored text, kept in ~/.murmo/snippets.json.
//
// Threads: safe from any thread. The snippets page edits on the main thread while the dictation
// pipeline calls expand() on a task; one mutex guards the list, and what goes in and comes out
// is copied into storage of its own (see StoreFormat::unshared). Every
// change queues a write of a snapshot on the store's serial queue ("com.murmo.snippetstore"),
// so writes land in save order and the last save wins.
//
// Writes the caller hears of: add and remove take a WriteReceiver, which hears on the main
// thread what became of the file write that took the change (WriteOutcome). When that write
// failed, the change is first taken back out of the list (an added snippet goes, a removed one
// comes back at its place) and that is announced, so a page shows what the file holds. A
// change made without a receiver (a use counted by a dictation) stays in memory.
//
// Changes: every change of the list (a snippet added or removed, a use counted) emits
// snippetsChanged() on the main thread, at once when made there, else later without the writer
// waiting (ChangeAnnouncer). Whoever shows the list connects to it and reads the store again. A
// call that changes nothing, a refused addition and loading announce nothing.
//
// Reading: the shared instance is made empty and reads its file on a task, as the vocabulary's
// does (VocabularyStore.h, Reading): off the main thread the first user waits for the load, the
// main thread reads an empty list until it has ended, and the load ends with snippetsChanged().
// Other instances read their file when made.
//
// Loading: the current form first; failing that, the older form (an array of objects of string
// values with "trigger" and "text"), which is converted and rewritten at once in the current
// form. A file that exists but is in neither form (or cannot be read) is moved aside to
// "snippets.json.bad" (and logged) before the store starts empty, so the next save cannot
// destroy it.
class SnippetStore final : public QObject
{
    Q_OBJECT

public:
    // The one store over DataFolder::filePath("snippets.json"), created on first use; its file is
    // read on a task (see Reading).
    static SnippetStore &shared();

    // A store over another file; loads at once. For tests and tools.
    explicit SnippetStore(QString filePath);
    ~SnippetStore() override;

    SnippetStore(const SnippetStore &) = delete;
    SnippetStore &operator=(const SnippetStore &) = delete;

    QList<Snippet> snippets() const;

    // False when the trimmed trigger or body is blank or the trigger is taken (same normal
    // form); otherwise appends a new snippet, saves and returns true.
    bool add(const QString &trigger, const QString &body, WriteReceiver written = {});

    // Removes the snippet with this id (if any) and saves.
    void remove(const QUuid &id, WriteReceiver written = {});

    // The stored triggers, in list order.
    QStringList triggers() const;

    // When the whole text is a trigger (same normal form), counts the use, saves and returns
    // that snippet's body; the first such snippet in list order wins. Otherwise nothing, and
    // nothing is written.
    std::optional<QString> expand(const QString &text);

    // The form every comparison of triggers uses: lower-case, white space runs made single
    // spaces and trimmed, the last run of ".", "!" and "?" removed, spaces trimmed again.
    static QString normalizeTrigger(const QString &text);

    // Whether some trigger of the list has the normal form of `trigger` (never for an empty one).
    static bool hasTrigger(const QString &trigger, const QStringList &triggers);

    // The position of the first trigger of the list with the normal form of `text`.
    static std::optional<qsizetype> indexOfTrigger(const QString &text, const QStringList &triggers);

    // Queues the write of the current list.
    void save();

    // Blocks until every queued file write is done (tests and shutdown).
    void waitForWrites();

    const QString &filePath() const { return filePath_; }

signals:
    // The list changed (see Changes above); emitted on the main thread.
    void snippetsChanged();

private:
    SnippetStore(QString filePath, bool loadInBackground);
    void load();
    void loadAndAnnounce();
    // save(), then `written` hears of the write; a failed one runs `undo` first (see Writes).
    void saveReporting(std::function<void()> undo, WriteReceiver written);
    // Runs `change` on the list under the lock (it returns whether it changed anything), then
    // saves and announces.
    void takeBack(const std::function<bool(QList<Snippet> &)> &change);
    static WriteOutcome writeFile(const QString &path, const QList<Snippet> &snippets);

    const QString filePath_;
    mutable std::mutex mutex_; // guards snippets_
    QList<Snippet> snippets_;
    std::mutex saveMutex_;     // snapshot and queueing happen in one order
    ChangeAnnouncer announcer_{this, [this] { emit snippetsChanged(); }};
    SerialQueue queue_{QStringLiteral("com.murmo.snippetstore")};
    const bool loadsInBackground_;
    // Last: a load under way on a task uses every other member.
    mutable StoreLoad load_{[this] { loadAndAnnounce(); }};
};
