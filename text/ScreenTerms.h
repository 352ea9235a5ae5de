#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Harvests the names and technical terms visible around the cursor when a dictation starts:
// capitalised names, acronyms, camel-case identifiers and lower-case words that recur, minus
// every word an English dictionary knows. The dictation session passes the window title, the
// focused field's text and the selection, in that order, with a limit of 20.
//
// Everything here is safe from any thread: the patterns and the word lists are built once,
// at set-up (prepare) or on first use, and never change; a call keeps no other shared state.
class NameTagger;

namespace ScreenTerms {

// The shape of a word; the value is also its weight in the ranking.
enum class Kind { Lower = 1, Capitalized = 2, Acronym = 3, Camel = 4 };

// What one call knows about a term (keyed by its lower-cased spelling).
struct Seen {
    QString form;          // the spelling kept
    Kind kind = Kind::Lower;
    int count = 0;         // occurrences
    qsizetype lastOffset = 0; // UTF-16 position of the latest occurrence, counted over the texts
                              // taken one after another with one unit between them
};

// A list of ordinary English words, used only to ask whether it holds a word (exact spelling).
class WordList
{
public:
    explicit WordList(QSet<QString> words) : words_(std::move(words)) {}

    // One word per line (the format of /usr/share/dict/words). Nothing when the file cannot be
    // read or holds no word.
    static std::shared_ptr<const WordList> fromFile(const QString &path);

    bool contains(const QString &word) const { return words_.contains(word); }
    qsizetype size() const { return words_.size(); }

private:
    QSet<QString> words_;
};

// The system's English word list (/usr/share/dict/words), loaded once and kept for the life of
// the process; null on a system that has none, in which case no word is ordinary. One copy
// serves the screen terms, the name test (NameTagger) and the learned replacements.
const WordList *englishEmbedding();
std::shared_ptr<const WordList> englishWords();

// Loads the word lists and the name data and compiles the patterns, so that the first
// extraction on the key-down path finds them ready (reading the list takes about 100 ms).
// The first dictation calls it on a task; a call made while another is loading waits for it,
// later calls return at once. isPrepared(): a call has ended. Any thread.
void prepare();
bool isPrepared();

// The kind of one word, or nothing when it is not a candidate (a contraction such as "don't",
// too short or too long, or mixed case that is not camel case).
std::optional<Kind> classify(const QString &word);

// The terms found in `texts`, best first, at most `limit` (not negative). Ordinary words are
// those `words` holds in lower case, except capitalised words that `names` tags as names
// ("Google" and "Smith", though the list has "google" and "smith"). The first form uses
// englishEmbedding() and NameTagger::shared().
QStringList extract(const QStringList &texts, int limit);
QStringList extract(const QStringList &texts, int limit, const WordList *words, const NameTagger *names = nullptr);

} // namespace ScreenTerms
