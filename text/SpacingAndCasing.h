#pragma once

#include <QString>

// Cursor-aware decisions that make dictated text fit the text already before the cursor.
// "Characters" below are user-perceived characters (grapheme clusters). An empty text before
// the cursor (position not known) changes nothing. Every function is synchronous, never
// fails and may be called from any thread.

// True when `textBeforeCursor` ends inside an unfinished sentence: its last non-white
// character is not ".", "!", "?", nor an opening bracket, quote or symbol after which no
// space belongs, nor a prompt marker (">", "❯", "›", "»", "➜", "%", "λ"), and its last line
// holds a letter or a number. A text ending in a line break is never mid-sentence.
bool isMidSentence(const QString &textBeforeCursor);

// True when one space (U+0020) must go between `before` and `newText`: neither side is empty
// or white space at the join, `before` does not end in an opening character such as "(", a
// quote, "/", "-" or "$", and `newText` does not begin with closing punctuation such as ",",
// ".", ")" or a quote.
bool needsLeadingSpace(const QString &before, const QString &newText);

// `text` with its first character lowered when the sentence before the cursor continues and
// the first word (up to the first white space) is not a proper noun or known term; otherwise
// `text` unchanged. Only the first character changes.
QString adaptCasing(const QString &text, const QString &textBeforeCursor);

// True when `word` keeps its capitals whatever the sentence: nothing but punctuation, "I"
// and its contractions, a capital after the first character ("NASA", "iPhone"), a term of
// Config::customVocabulary(), Config::professionVocabulary() or LearnedTerms (in any case), or
// a name according to isNamedEntity().
bool isProperNounOrTerm(const QString &word);

// True when the process-wide NameTagger counts the word as the name of a person, a place or
// an organisation.
bool isNamedEntity(const QString &word);
