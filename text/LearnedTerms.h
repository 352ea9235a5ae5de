#pragma once

#include "StoreLoad.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

// Words learned from the user's own dictations, kept in ~/.murmo/learned_terms.json.
//
// A term seen in two dictations (or confirmed by a spoken correction) becomes a learned term;
// a term seen once waits as pending. A heard form that stood for a known term is a pending
// variant until its second sighting, when recordVariant() answers true and the caller turns
// it into a vocabulary rule. At most 200 learned and 300 pending terms are kept (the fewest
// sightings, then the oldest, go first); the variants are cut back to 200 when they pass 300.
//
// Every operation holds the store's one lock for its whole run, the file write included, so
// operations are serialised and safe from any thread. Every change rewrites the whole file
// atomically. The file is read once: the shared instance reads it on a task started when it is made
// (off the main thread the first user waits for it; the main thread reads an empty store until it
// has ended, and never waits), other instances when they are made. A file that exists but cannot be
// read or parsed is moved aside to "learned_terms.json.bad" (and logged) before the store starts
// empty.
class LearnedTerms final
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Entry {
        QString word;            // spelling of the first sighting, or as the user confirmed it
        std::int64_t sightings = 0;
        double lastSeen = 0;     // seconds since 2001-01-01 00:00:00 UTC

        bool operator==(const Entry &) const = default;
    };

    struct State {
        std::map<QString, Entry> learned;              // key: the term lower-cased
        std::map<QString, Entry> pending;              // key: the term lower-cased
        std::map<QString, std::int64_t> pendingVariants; // key: heard lower-cased + "→" + term

        bool operator==(const State &) const = default;
    };

    static constexpr int kMaxLearned = 200;
    static constexpr int kMaxPending = 300;
    static constexpr int kMaxVariants = 300;
    static constexpr int kVariantsAfterCut = 200;
    static constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

    // The one store over DataFolder::filePath("learned_terms.json"), created on first use; its
    // file is read on a task.
    static LearnedTerms &shared();

    // A store over another file, read at once (tests and tools). `clock` gives "now".
    explicit LearnedTerms(QString path, Clock clock = std::chrono::system_clock::now);

    LearnedTerms(const LearnedTerms &) = delete;
    LearnedTerms &operator=(const LearnedTerms &) = delete;

    // The words of the best `limit` learned terms (limit >= 0): most sightings first, then the
    // most recently seen. kAll gives every learned term.
    QStringList topTerms(std::int64_t limit) const;

    // Counts one sighting of each term, in order (a term listed twice counts twice). A pending
    // term reaching two sightings is promoted and logged. Empty input writes nothing.
    void recordSightings(const QStringList &terms);

    // Makes the trimmed term learned with at least 2 sightings, replacing an older spelling.
    // A blank term does nothing.
    void addTerm(const QString &term);

    // Counts a sighting of `heard` standing for `term`; true when the pair has now been seen
    // twice, in which case the pair is forgotten here.
    bool recordVariant(const QString &term, const QString &heard);

    // A copy of everything the store holds.
    State state() const;

    const QString &path() const { return path_; }

private:
    LearnedTerms(QString path, Clock clock, bool loadInBackground);
    void load();
    double now() const;
    void prune();
    void save();

    const QString path_;
    const Clock clock_;
    mutable std::mutex mutex_;
    State state_; // guarded by mutex_
    // Last: a load under way on a task uses every other member.
    mutable StoreLoad load_{[this] { load(); }};
};
