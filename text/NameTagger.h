#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Tells whether a word is a proper name (of a person, a place or an organisation), for the
// casing decision that must not lower "Paris" in the middle of a sentence.
//
// Backed by an ordinary word list, one word a line: a word that the list holds only with a
// capital (it has "Paris" but no "paris") counts as a name; a word it also holds in lower case
// ("Bill" and "bill") or does not hold at all does not. Immutable once built, so one tagger may
// be used from any thread.
class NameTagger final
{
public:
    // The system word list of Debian's wamerican package.
    static constexpr const char *kSystemWordList = "/usr/share/dict/words";

    // Reads the list at `wordListPath`; a list that cannot be read gives a tagger that knows
    // no name (and logs one line).
    explicit NameTagger(const QString &wordListPath);
    // A tagger over the given list entries, as if they were the lines of a file.
    explicit NameTagger(const QStringList &words);

    // True when the first word of `text` is a name. Compared without regard to case; a
    // typographic apostrophe (U+2019) counts as the list's ASCII one.
    bool isName(const QString &text) const;

    // The process-wide tagger: the system word list, read on first use. Safe from any thread.
    static std::shared_ptr<const NameTagger> shared();
    // Replaces the process-wide tagger (tests); nullptr goes back to the system word list.
    static void setShared(std::shared_ptr<const NameTagger> tagger);

private:
    void build(const QStringList &words);

    QSet<QString> names_; // lower-cased
};
