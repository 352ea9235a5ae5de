#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ScreenTerms { class WordList; }

// A dictation that begins with an opening such as "I meant " right after a paste corrects the
// previous insertion instead of being typed. Pure functions; safe from any thread.
namespace SpokenCorrection {

// The openings, lower-case, in the order they are tried; each ends with one space.
const QStringList &correctionPrefixes();

// The correction carried by `dictated` (the text after vocabulary replacement), or nothing
// when it begins with no opening or the rest is blank after trimming white space and
// punctuation; a percent sign after a number is the number's ("I meant 10%." is "10%").
std::optional<QString> correctionIn(const QString &dictated);

struct Edit {
    QString newText;
    // The correction already stands in the previous insertion ("blue" in "The sky is blue"):
    // nothing is changed (newText is the previous insertion).
    bool alreadyStands = false;
    // The word that was replaced, as its key (lower-cased, punctuation trimmed), and what
    // replaced it; empty when nothing was replaced in place (appended, or the whole text).
    QString replacedKey;
    QString replacement;
};

// The previous insertion `lastText` with `correction` applied. The correction's words are split
// at any white space (a no-break space too), the text's at each space separator (a no-break
// space too, which stays where it was); a word stands in the text when it is written the same
// there, or the same but for its letter case when the correction has no capital, a possessive's
// "'s" aside ("Katie" stands in "Katie's", and over "Katy's" gives "Katie's").
//
// A correction of up to three words works on the last five words of the text. One word replaces
// the latest word among them that is written as it but for the letter case ("mike" for "Mike"),
// unless that word is a function word that is also a name ("will" for "Will"); else the word
// that may be it misheard (sounds alike and is written alike, or rhymes), the one written
// nearest and the latest of those, even where the correction stands too, but for a word that
// begins otherwise (a rhyme: "like" for "Mike"), which is taken only where the correction does
// not stand. Else, when its words stand there in a row it changes nothing (alreadyStands; the
// same words earlier in the text do not count). A number replaces the latest number among those
// five, however short ("10%" over "15%."). Otherwise it replaces, among those five, the run
// of as many words that shares a word with it (so "John Smith" over "Jon Smith." gives "John
// Smith."), else the end of the text that is the correction's first words ("Tokyo Jean-Luc"
// over "… Tokyo"), else the word it writes but for the letter case ("May" over "may"), else the
// last word longer than two characters that is none of its words. The marks before a run's or
// word's letters and after them (brackets, quotes, . , ! ? ; :) are kept, but for a quote or
// bracket that pairs with one inside the run, which goes with the words ("the «blue»" under
// "the sky" is "the sky"). Nothing fits: the correction is appended after a space. Four words
// or more replace the whole text, unless they stand in it in a row.
Edit applyCorrection(const QString &lastText, const QString &correction);

// What the field must change to turn `oldText` (the previous insertion, the cursor right after
// it) into `newText`: the characters to select left of the cursor and the text to paste over
// them. The two texts' common beginning stays: the field works through one selection step per
// selected character, and a busy application takes a visible moment for each, so selecting a
// long dictation whole held its paste back for over a minute. Counts are user-visible
// characters (grapheme clusters).
struct Replacement {
    qsizetype selectCount = 0;
    QString text;
    QString taken; // the end of `oldText` that `text` replaces (selectCount characters)
};
Replacement changedEnd(const QString &oldText, const QString &newText);

// Whether an in-place edit may become a vocabulary rule: the replaced word is no function word
// and not an ordinary English word (when a list exists), and the two sound alike.
bool mayLearn(const Edit &edit, const ScreenTerms::WordList *englishWords);

} // namespace SpokenCorrection
