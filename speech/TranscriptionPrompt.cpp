/*
 * Builds the hint text sent along with a recording and recognises a transcript that merely repeats
 * it. build() joins terms and recent context within a length counted in user-visible characters.
 * isEchoed() reduces transcript and prompt to lowercase words with the tokenizer here, so
 * punctuation and case play no part in the comparison.
 */
#include "TranscriptionPrompt.h"

#include "Graphemes.h"

#include <QSet>

namespace {

// Apostrophes, underscores and combining marks are not word characters, so "don't" splits into
// "don" and "t".
bool isWordCharacter(char32_t ucs4)
{
    switch (QChar::category(ucs4)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList splitWordTokens(const QString &text)
{
    QStringList tokens;
    // Start of the current word, or -1 between words.
    qsizetype start = -1;
    const qsizetype size = text.size();
    for (qsizetype position = 0, next = 0; position < size; position = next) {
        char32_t ucs4 = text[position].unicode();
        next = position + 1;
        // A surrogate pair is judged as one character and moves `next` by two; a lone surrogate
        // counts as a separator.
        if (text[position].isHighSurrogate() && next < size && text[next].isLowSurrogate())
            ucs4 = QChar::surrogateToUcs4(text[position], text[next++]);
        const bool word = isWordCharacter(ucs4);
        if (word && start < 0) {
            start = position;
        } else if (!word && start >= 0) {
            tokens.append(text.mid(start, position - start));
            start = -1;
        }
    }
    if (start >= 0)
        tokens.append(text.mid(start));
    return tokens;
}

QStringList lowercaseWordTokens(const QString &text)
{
    return splitWordTokens(text.toLower());
}

namespace TranscriptionPrompt {

QString build(const QList<QStringList> &termLists, const std::optional<QString> &context, int maxLength)
{
    // Lengths are kept as running counts, so 500 terms cost 500 short counts rather than 500
    // counts of the whole prompt. No cluster reaches back across the "," or "." before a
    // joint, so the count of a joined text is the count of the prompt plus that of the
    // joint and the piece (a piece may begin with a mark that joins the joint's space).
    QString prompt;
    int promptLength = 0;
    QSet<QString> seen;
    for (const QStringList &terms : termLists) {
        for (const QString &term : terms) {
            const QString t = term.trimmed();
            if (t.isEmpty())
                continue;
            const QString key = t.toLower();
            if (seen.contains(key))
                continue;
            // Recorded even if the term turns out not to fit; a later, shorter term may still be
            // added.
            seen.insert(key);
            const int candidateLength = prompt.isEmpty()
                ? int(Graphemes::characterCount(t))
                : promptLength + int(Graphemes::characterCount(QLatin1String(", ") + t));
            // Strictly less, to leave room for the final period: with maxLength 10, "Qt, CMake"
            // has 9 characters and fills the limit once the period is added.
            if (candidateLength < maxLength) {
                if (!prompt.isEmpty())
                    prompt += QLatin1String(", ");
                prompt += t;
                promptLength = candidateLength;
            }
        }
    }
    if (!prompt.isEmpty()) {
        prompt += QLatin1Char('.');
        ++promptLength;
    }

    if (context) {
        const QString c = context->trimmed();
        if (!c.isEmpty()) {
            const QString tail = Graphemes::lastCharacters(c, contextTailLength);
            const int candidateLength = prompt.isEmpty()
                ? int(Graphemes::characterCount(tail))
                : promptLength + int(Graphemes::characterCount(QLatin1Char(' ') + tail));
            // The context tail goes in whole or not at all; if it is too long, the terms are
            // returned alone.
            if (candidateLength <= maxLength)
                return prompt.isEmpty() ? tail : prompt + QLatin1Char(' ') + tail;
        }
    }
    return prompt;
}

bool isEchoed(const QString &transcript, const QString &prompt)
{
    const QStringList transcriptTokens = lowercaseWordTokens(transcript);
    if (transcriptTokens.size() < 2 || prompt.isEmpty())
        return false;
    // The spaces at both ends make the search match whole words: " art is " is not found in "
    // start is ". For the prompt "Qt, CMake." the transcript "qt cmake" is an echo, while a single
    // word never is.
    const QString p = QLatin1Char(' ') + lowercaseWordTokens(prompt).join(QLatin1Char(' ')) + QLatin1Char(' ');
    const QString t = QLatin1Char(' ') + transcriptTokens.join(QLatin1Char(' ')) + QLatin1Char(' ');
    return p.contains(t);
}

} // namespace TranscriptionPrompt
