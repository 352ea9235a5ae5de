#pragma once

#include <QString>

// The capital letters of dictated text's sentences. Pure and safe from any thread.
namespace SentenceCapitals {

// Upper-cases the first letter after the end of a sentence, and the very first letter when
// `capitalizeFirst`. A sentence ends at a line feed and at a ".", "!" or "?" that is followed by
// white space or the end of the text, or directly by a closing quote or bracket whatever comes
// after it ('He said "hello."Then left'); an apostrophe before "s", "ll", "re", ... is a
// possessive or a contraction, not a quote ("Inc.'s" goes on); a full stop that closes an
// abbreviation of single letters ("e.g.", "i.e.") ends none. A mark followed directly by
// anything else is inside a number, a domain or a web address ("3.5", "example.com",
// "example.com/find?q=abc") and starts no sentence (SentenceEnds::endsSentence). A number or
// a web or e-mail address that begins a sentence takes its capital's place. Terminal escape
// sequences are read through. `sentenceBreak` (a noncharacter, 0 for none) stands right after
// a command's output that ends a sentence, and counts as the end of one. Never lower-cases
// anything.
QString capitalize(const QString &text, bool capitalizeFirst, char16_t sentenceBreak = 0);

// The first letter upper-cased, everything else unchanged.
QString capitalizeFirstLetter(const QString &text);

} // namespace SentenceCapitals
