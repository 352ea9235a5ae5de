/*
 * Keeps the voice snippets in memory, finds the one whose trigger matches a spoken text and writes
 * the list to a JSON file. A change is made under mutex_, then saveReporting() queues a snapshot
 * for writing and the announcer tells listeners. If the caller passed a receiver and the write
 * fails, the undo step goes through takeBack(), which changes the list, saves and announces again.
 * Changing methods first make sure that the file has been loaded, so a save can't replace it with
 * a list that lacks its contents.
 */
#include "SnippetStore.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "DataFolder.h"
#include "MadeForMain.h"
#include "StoreFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using json = nlohmann::json;

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

// The snippets of the older file form, or nothing when the bytes are not in it: a JSON array of
// objects whose values are all strings. Objects without a "trigger" or "text" are skipped and
// counted in `skipped`; blank ones are dropped.
std::optional<QList<Snippet>> decodeOlderForm(const json &document, qsizetype &skipped)
{
    if (!document.is_array())
        return std::nullopt;
    // The whole array is checked before anything is built, so the string reads below can't meet
    // another type. One number or nested value anywhere makes the document count as not in this
    // form.
    for (const json &object : document) {
        if (!object.is_object())
            return std::nullopt;
        for (const auto &item : object.items()) {
            if (!item.value().is_string())
                return std::nullopt;
        }
    }
    QList<Snippet> snippets;
    for (const json &object : document) {
        const auto trigger = object.find("trigger");
        const auto text = object.find("text");
        if (trigger == object.end() || text == object.end()) {
            ++skipped;
            continue;
        }
        const QString cleanTrigger = QString::fromStdString(trigger->get<std::string>()).trimmed();
        const QString cleanText = QString::fromStdString(text->get<std::string>()).trimmed();
        if (cleanTrigger.isEmpty() || cleanText.isEmpty())
            continue; // nothing in it to keep
        // Id, date and count start afresh, as only the trigger and the text are read from this
        // form.
        snippets.append(Snippet{StoreFormat::newId(), cleanTrigger, cleanText, StoreFormat::now(), 0});
    }
    return snippets;
}

} // namespace

SnippetStore &SnippetStore::shared()
{
    static SnippetStore store(DataFolder::filePath(QStringLiteral("snippets.json")), true);
    return store;
}

SnippetStore::SnippetStore(QString filePath)
    : SnippetStore(std::move(filePath), false)
{
}

SnippetStore::SnippetStore(QString filePath, bool loadInBackground)
    : filePath_(std::move(filePath))
    , loadsInBackground_(loadInBackground)
{
    // The change signal's listeners live on the main thread, whichever thread asked first.
    madeForMain(this);
    if (loadInBackground)
        load_.startInBackground();
    else
        load_.ensure();
}

SnippetStore::~SnippetStore() = default;

void SnippetStore::load()
{
    // Nothing read leaves the store empty and the file as it is.
    const std::optional<json> read = StoreFormat::readFile(filePath_);
    if (!read)
        return;
    const json &document = *read;

    if (document.is_array()) {
        QList<Snippet> current;
        bool complete = true;
        for (const json &object : document) {
            auto snippet = Snippet::fromJson(object);
            if (!snippet) {
                // One object that does not parse rules out the current form for the whole file,
                // and the snippets parsed so far are dropped.
                complete = false;
                break;
            }
            current.append(std::move(*snippet));
        }
        if (complete) {
            std::lock_guard lock(mutex_);
            snippets_ = std::move(current);
            return;
        }
    }

    qsizetype skipped = 0;
    auto older = decodeOlderForm(document, skipped);
    if (!older) {
        // The file is moved away rather than left in place, where the next save would overwrite
        // it.
        AtomicFile::moveAside(filePath_, QStringLiteral("neither the current nor the older snippet format"));
        return;
    }
    // A file that does not load whole is kept aside before the next save replaces it.
    if (skipped > 0
        && AtomicFile::moveAside(filePath_, QStringLiteral("%1 snippets without a trigger or text").arg(skipped),
                                 SetAsideFiles::StillUsed::TheReadableRest)
               .isEmpty()) {
        // An empty result from moveAside() ends the load before the list is filled or saved, so
        // this load does not write over the file.
        return;
    }
    // Saving at once puts the file into the current form and fixes the new ids; otherwise each
    // start would hand out different ones. An empty list is not worth a write.
    const bool rewrite = !older->isEmpty();
    {
        std::lock_guard lock(mutex_);
        snippets_ = std::move(*older);
    }
    if (rewrite)
        save();
}

void SnippetStore::loadAndAnnounce()
{
    load();
    // A reader on the main thread may have seen the store before its contents arrived.
    if (loadsInBackground_)
        announcer_.announce();
}

// Each string is copied out under the lock, so the caller's list shares no storage with the store.
// A caller that can't wait for the load gets an empty list.
QList<Snippet> SnippetStore::snippets() const
{
    if (!load_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    QList<Snippet> copy;
    copy.reserve(snippets_.size());
    for (const Snippet &snippet : snippets_)
        copy.append(snippet.unsharedCopy());
    return copy;
}

QStringList SnippetStore::triggers() const
{
    if (!load_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    QStringList result;
    result.reserve(snippets_.size());
    for (const Snippet &snippet : snippets_)
        result.append(StoreFormat::unshared(snippet.trigger));
    return result;
}

// False means that nothing changed: a part was blank, or the trigger is taken. Triggers are
// compared in normal form, so "My Email!" is refused when "my email" exists. In that case
// `written` is not called either.
bool SnippetStore::add(const QString &rawTrigger, const QString &rawBody, WriteReceiver written)
{
    const QString trigger = StoreFormat::unshared(rawTrigger.trimmed());
    const QString body = StoreFormat::unshared(rawBody.trimmed());
    if (trigger.isEmpty() || body.isEmpty())
        return false;
    load_.ensure();
    QUuid id;
    {
        std::lock_guard lock(mutex_);
        QStringList taken;
        for (const Snippet &snippet : std::as_const(snippets_))
            taken.append(snippet.trigger);
        if (hasTrigger(trigger, taken))
            return false;
        snippets_.append(Snippet{StoreFormat::newId(), trigger, body, StoreFormat::now(), 0});
        // The undo finds the snippet by id, since its position may have changed by the time the
        // write fails.
        id = snippets_.constLast().id;
    }
    // Called after the lock is released, because saveReporting() takes mutex_ again through
    // snippets().
    saveReporting([this, id] {
        takeBack([&](QList<Snippet> &snippets) {
            return snippets.removeIf([&](const Snippet &snippet) { return snippet.id == id; }) > 0;
        });
    }, std::move(written));
    announcer_.announce();
    return true;
}

// An unknown id still queues a write, so `written` is passed on in either case; only the
// announcement is left out.
void SnippetStore::remove(const QUuid &id, WriteReceiver written)
{
    load_.ensure();
    std::optional<Snippet> removed;
    qsizetype position = 0;
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < snippets_.size(); ++i) {
            if (snippets_[i].id == id) {
                removed = snippets_.takeAt(i).unsharedCopy();
                position = i;
                break;
            }
        }
    }
    saveReporting([this, removed, position] {
        if (!removed)
            return;
        takeBack([&](QList<Snippet> &snippets) {
            // A snippet with this id that is already back in the list must not be doubled.
            if (std::any_of(snippets.cbegin(), snippets.cend(), [&](const Snippet &s) { return s.id == removed->id; }))
                return false;
            // The list may have shrunk since: a snippet taken from position 4 goes back to the
            // end, position 2, when only two are left.
            snippets.insert(std::min(position, snippets.size()), removed->unsharedCopy());
            return true;
        });
    }, std::move(written));
    if (removed)
        announcer_.announce();
}

// The whole text has to be the trigger; one inside a longer sentence does not match. A match
// counts as a use, so it also saves and announces, while a miss changes nothing.
std::optional<QString> SnippetStore::expand(const QString &text)
{
    load_.ensure();
    QString body;
    {
        std::lock_guard lock(mutex_);
        QStringList all;
        for (const Snippet &snippet : std::as_const(snippets_))
            all.append(snippet.trigger);
        const auto position = indexOfTrigger(text, all);
        if (!position)
            return std::nullopt;
        Snippet &snippet = snippets_[*position];
        snippet.hits = StoreFormat::addOne(snippet.hits);
        body = StoreFormat::unshared(snippet.body);
    }
    save();
    announcer_.announce();
    return body;
}

// Brings a trigger and a spoken text to one form for comparison. "  My  Email ?!" becomes "my
// email ?!" by lower case and single spaces, then "my email " once the end marks are gone, then
// "my email".
QString SnippetStore::normalizeTrigger(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString normal = text.toLower().split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    while (!normal.isEmpty() && (normal.endsWith(u'.') || normal.endsWith(u'!') || normal.endsWith(u'?')))
        normal.chop(1);
    qsizetype start = 0;
    qsizetype end = normal.size();
    while (start < end && isSpaceOrTab(normal[start]))
        ++start;
    while (end > start && isSpaceOrTab(normal[end - 1]))
        --end;
    // Composed form makes an "é" typed as one character equal to an "e" with a combining accent.
    return normal.mid(start, end - start).normalized(QString::NormalizationForm_C);
}

bool SnippetStore::hasTrigger(const QString &trigger, const QStringList &triggers)
{
    const QString normal = normalizeTrigger(trigger);
    // A text of marks alone, such as "?!", normalises to nothing and must not match another such
    // text.
    if (normal.isEmpty())
        return false;
    return std::any_of(triggers.cbegin(), triggers.cend(),
                       [&](const QString &other) { return normalizeTrigger(other) == normal; });
}

// With several equal triggers the first in list order wins.
std::optional<qsizetype> SnippetStore::indexOfTrigger(const QString &text, const QStringList &triggers)
{
    const QString normal = normalizeTrigger(text);
    if (normal.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < triggers.size(); ++i) {
        if (normalizeTrigger(triggers[i]) == normal)
            return i;
    }
    return std::nullopt;
}

void SnippetStore::save()
{
    saveReporting({}, {});
}

void SnippetStore::saveReporting(std::function<void()> undo, WriteReceiver written)
{
    // Before the load has finished, snippets() may return an empty list, and that would be written
    // over the file.
    load_.ensure();
    // Held from the snapshot until it is queued. Otherwise two threads could queue their lists in
    // the wrong order, and the older one would end up in the file.
    std::lock_guard saveLock(saveMutex_);
    // Only a caller who hears of the write has its change taken back when the write fails.
    if (!written)
        undo = {};
    // The snapshot is taken now, on the calling thread, so the queued write holds the list as it
    // stood here and does not read snippets_ later.
    queue_.async([this, snapshot = snippets(), undo = std::move(undo), written = std::move(written)] {
        StoreFormat::reportWrite(this, writeFile(filePath_, snapshot), undo, written);
    });
}

// `change` runs under mutex_ and returns whether it altered the list; false skips the save and the
// announcement. The save carries no undo of its own, so a second failed write can't set off
// another round.
void SnippetStore::takeBack(const std::function<bool(QList<Snippet> &)> &change)
{
    {
        std::lock_guard lock(mutex_);
        if (!change(snippets_))
            return;
    }
    save();
    announcer_.announce();
}

void SnippetStore::waitForWrites()
{
    load_.ensure(); // the load may queue a write of its own
    queue_.waitUntilIdle();
}

WriteOutcome SnippetStore::writeFile(const QString &path, const QList<Snippet> &snippets)
{
    json array = json::array();
    for (const Snippet &snippet : snippets)
        array.push_back(snippet.toJson());
    return StoreFormat::writeArrayFile(path, array);
}
