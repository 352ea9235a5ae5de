#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The prompt of the Groq request: the user's terms, best first, then the text before the
// cursor; and the test for an answer that merely repeats that prompt.
//
// "Characters" here are user-perceived characters (grapheme clusters): an emoji with its
// modifiers, or a letter with its combining marks, counts once. Everything is pure and safe
// from any thread.
namespace TranscriptionPrompt {

constexpr int maxLength = 896;       // characters of the Groq prompt
constexpr int contextTailLength = 200;

// Joins the terms of `termLists` (in priority order) with ", " and ends them with ".", then
// adds the last 200 characters of `context`. Terms are trimmed; a term whose lower-case form
// came before is skipped (the first spelling wins); a term that would make the list reach
// `maxLength` characters is left out and the next one is tried. The context tail is added
// only when the whole prompt stays within `maxLength` characters, else it is left out.
QString build(const QList<QStringList> &termLists, const std::optional<QString> &context,
              int maxLength = TranscriptionPrompt::maxLength);

// True when the transcript has at least two word tokens and they occur, in order and
// together, as whole tokens of the prompt (case ignored).
bool isEchoed(const QString &transcript, const QString &prompt);

} // namespace TranscriptionPrompt

// The word tokens of `text`: maximal runs of Unicode letters and numbers; everything else
// (spaces, punctuation, apostrophes, hyphens, marks) separates them.
QStringList splitWordTokens(const QString &text);

// splitWordTokens of the lower-cased text.
QStringList lowercaseWordTokens(const QString &text);
