#pragma once

#include <QString>

// Spoken enumerations made numbered lists. Pure and safe from any thread.
namespace NumberedLists {

// Spoken item markers ("number one ...", "number 2 ...") that really start list items become
// lines "1. ...", "2. ..." with the item text capitalised; the text is unchanged when none
// qualifies. A list must start at the beginning of the text or after the end of a sentence or
// clause; a run of consecutive numbers is taken as a whole, a single marker only when
// punctuation or a capital letter follows it. `sentenceBreak` (a noncharacter, 0 for none)
// stands right after a command's output that ends a sentence, and counts as the end of one.
QString format(const QString &text, char16_t sentenceBreak = 0);

} // namespace NumberedLists
