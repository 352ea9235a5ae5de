#pragma once

#include "ScreenTerms.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Tells whether a word is a proper name (of a person, a place or an organisation), for the
// casing decision that must not lower "Paris" or "John" in the middle of a sentence, and for
// the screen terms, which harvest names.
//
// Three sources, in this order:
// - names that the word list also holds as an ordinary lower-case word ("John"/"john",
//   "Turkey"/"turkey", "Google"/"google"): a curated list compiled in
//   (text/resources/names-also-words.txt, its origin noted there);
// - the English word list shared with the screen terms: a word it holds in lower case ("the",
//   "will", "hope") is an ordinary word, one it holds only with a capital ("Paris",
//   "Microsoft") is a name;
// - given names (Debian's miscfiles list), for the names the word list lacks ("Siobhan").
// A word none of them knows is not a name. Immutable once built, so one tagger may be used
// from any thread.
class NameTagger final
{
public:
    // Given names, one a line, gzip-compressed (Debian's miscfiles package).
    static constexpr const char *kGivenNames = "/usr/share/dict/propernames.gz";

    // `words`: the English word list (null: none); `givenNames` and `namesAlsoWords`: the
    // other two sources, in any letter case.
    NameTagger(std::shared_ptr<const ScreenTerms::WordList> words, const QStringList &givenNames,
               const QStringList &namesAlsoWords);

    // True when the first word unit of `text` is a name ("O'Brien" stays whole, "Jean-Luc"
    // gives "Jean"). Compared without regard to case; a typographic apostrophe (U+2019) counts
    // as the list's ASCII one, and a possessive "'s" is not part of the name.
    bool isName(const QString &text) const;
    // The same for a text that is already one word (no word segmentation).
    bool isNameWord(const QString &word) const;

    // The lines of a gzip-compressed list; empty (and one log line) when it cannot be read.
    static QStringList readCompressedList(const QString &path);
    // The compiled-in list of names that are also ordinary words.
    static QStringList namesAlsoWords();

    // The process-wide tagger over the shared English word list (ScreenTerms::englishWords),
    // the system's given names and the compiled-in list; built on first use, which set-up
    // makes on a task (ScreenTerms::prepare). Safe from any thread.
    static std::shared_ptr<const NameTagger> shared();
    // Replaces the process-wide tagger (tests); nullptr goes back to the system lists.
    static void setShared(std::shared_ptr<const NameTagger> tagger);

private:
    std::shared_ptr<const ScreenTerms::WordList> words_;
    QSet<QString> givenNames_;     // lower-cased
    QSet<QString> namesAlsoWords_; // lower-cased
};
