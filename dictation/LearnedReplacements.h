#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class LearnedTerms;
class VocabularyStore;
namespace ScreenTerms { class WordList; }

// Learning from a finished dictation: names the rewrite introduced, misheard words it
// corrected (a heard word replaced by a capitalised term that sounds like it) and screen terms
// the user dictated. Nothing here changes the current dictation's text. Everything is pure
// except learnReplacements(), which records into the stores given; safe from any thread.
namespace LearnedReplacements {

// The words of `text`: split at every white-space or line-break character, punctuation
// trimmed from both ends, empty pieces dropped; order and case kept.
QStringList wordTokens(const QString &text);

// Word-level substitutions between `heard` (compared as given) and `final` (compared
// lower-cased), in text order, from an edit-distance alignment; nothing when either list is
// empty or the table would pass 90000 cells.
std::vector<std::pair<QString, QString>> alignSubstitutions(const QStringList &heard,
                                                            const QStringList &final);

// True when the Double Metaphone keys of the two words (those of 2 characters or more) are
// prefixes of one another; false when `heard` has fewer than 3 characters.
bool soundsAlike(const QString &word, const QString &heard);

struct TermVariants {
    QStringList sightings;                              // as written
    std::vector<std::pair<QString, QString>> pairs;     // (term as written, heard lower-cased)
};

// `englishWords`: the ordinary-word list (a heard word it holds is never paired); null when
// the system has none.
TermVariants findTermVariants(const QString &before, const QString &final,
                              const QStringList &screenTerms, bool rewriteUsed,
                              const QSet<QString> &knownTerms,
                              const ScreenTerms::WordList *englishWords);

// Custom and profession vocabulary of the settings and every learned term, lower-cased.
QSet<QString> knownTerms(const LearnedTerms &learned);

// Records the sightings and counts the pairs; a pair seen for the second time becomes a
// vocabulary rule with the source "learned" (and a log line).
void learnReplacements(const QString &before, const QString &final, const QStringList &screenTerms,
                       bool rewriteUsed, LearnedTerms &learned, VocabularyStore &vocabulary,
                       const ScreenTerms::WordList *englishWords);

} // namespace LearnedReplacements
