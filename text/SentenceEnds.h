#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Where a sentence ends in dictated text: the rule the sentence capitals and the spoken
// commands share. Pure and safe from any thread.
namespace SentenceEnds {

// ".", "!" or "?".
bool isSentenceMark(QChar c);

// Closing quotes and brackets, which may stand between a sentence's last mark and what follows
// ('He said "go." then', '„Kommst du?“ Dann', '»Hvad?« Så'): any quotation mark counts, as
// German and Danish close their quotes with “ and «, which Unicode files as opening ones.
bool closesQuoteOrBracket(QChar c);

// Whether `text` ends with ".", "!" or "?", closing quotes or brackets after it allowed.
bool endsWithSentenceEnd(const QString &text);

// Whether the ".", "!" or "?" at `at` ends a sentence. It does when the text ends after it, when
// white space follows it, and when a closing quote or bracket or a footnote's marker follows it
// directly, whatever comes next ('He said "hello."then left' is two sentences), but a comma or
// semicolon ("etc.), then"); an apostrophe before a clitic is no quote ("Inc.'s" goes on). A
// full stop that closes an abbreviation of single letters ("e.g.", "i.e.", "U.S.") ends none. A
// full stop followed directly by anything else is inside a number, a domain or an abbreviation
// ("3.5", "example.com", "e.g"), and so is a "!" or "?" followed by what goes on with a token
// ("example.com/find?q=abc"); both end one where a command's output ended: `sentenceBreak` (a
// noncharacter, 0 for none) stands right after such an output. A "?" or "!" before a closing
// quote goes on with the sentence before a word in lower case when the quotation opened after a
// word of the sentence (`quotedInSentence`: 'he asked "why?" then left'), and before a word that
// continues a sentence when it opened the sentence ('"Really?" she asked', '„Kommst du?“ Dann').
// A French closing guillemet after its space is a closing quote ("« Quoi ? » et").
bool endsSentence(QStringView text, qsizetype at, char16_t sentenceBreak, bool quotedInSentence);

// Whether a quotation or a bracket opens at `i`: an opening bracket or quote ("(", "“", "„",
// "«") after white space, an opener or the text's start, or a straight quote or a closing-form
// quote that opens in some languages ('"', "'", "»", "”") there with no white space after it.
bool opensQuotation(QStringView text, qsizetype i);

} // namespace SentenceEnds
