#pragma once

#include "Graphemes.h"

#include <QString>

#include <optional>

// Turning a language model's answer to a dictation into the text to type: label, reasoning
// and quote stripping, and the refusal test. "Characters" here are user-perceived characters
// (grapheme clusters). Every function is pure (cleanOutput() may log one line) and safe from
// any thread.
namespace RewriteCleanup {

// The answer without a leading label ("Polished text:"), without thinking aloud before the
// answer (kept: the last non-empty line) and without one pair of outer ASCII double quotes.
//
// Nothing the user dictated is ever cut away: a label (its words, without the colon) or a
// reasoning marker that also occurs in `dictation` (the text sent to the model) is not
// treated as one, and when the reasoning strip would keep only a fragment (a last line with
// fewer than half as many words as the dictation) or the cleaned answer is empty, the result
// is nothing: the caller types the dictation instead.
std::optional<QString> cleanOutput(const QString &output, const QString &dictation);

// True when the cleaned answer reads as a refusal: it holds a refusal phrase ("i can't",
// "as an ai", ...; ASCII apostrophes only) and has more than twice as many characters as the
// dictation.
bool isRefusal(const QString &cleaned, const QString &dictation);

// Number of user-perceived characters, and the first / last `count` of them.
using Graphemes::characterCount;
using Graphemes::firstCharacters;
using Graphemes::lastCharacters;

} // namespace RewriteCleanup
