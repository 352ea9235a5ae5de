#include "SentenceCapitals.h"

#include "CodePoints.h"
#include "SentenceEnds.h"
#include "SpacesAndTabs.h"
#include "WebAddresses.h"

#include <QList>
#include <QTextBoundaryFinder>

using namespace SentenceEnds;

namespace SentenceCapitals {

namespace {

// The length of the terminal escape sequence at `i`, or 0: a control sequence ("ESC [" or CSI,
// its parameters, intermediates and final byte) or an operating system command ("ESC ]" up to
// BEL or ST; one that never ends is only its "ESC ]"). `oscEnds` starts true and turns false at
// the first command that never ends, as none after it does either: each is looked for once.
qsizetype escapeSequenceLength(QStringView text, qsizetype i, bool *oscEnds)
{
    const char16_t c = text[i].unicode();
    const bool twoByte = c == 0x1b && i + 1 < text.size();
    if (c == 0x9b || (twoByte && text[i + 1] == u'[')) {
        const qsizetype introducer = c == 0x9b ? 1 : 2;
        qsizetype end = i + introducer;
        while (end < text.size() && text[end].unicode() >= 0x30 && text[end].unicode() <= 0x3f)
            ++end;
        const bool parameters = end > i + introducer;
        while (end < text.size() && text[end].unicode() >= 0x20 && text[end].unicode() <= 0x2f)
            ++end;
        if (end < text.size() && text[end].unicode() >= 0x40 && text[end].unicode() <= 0x7e) {
            // A letter glued to a word right after a bare introducer is the word's ("\x9bApple").
            if (!parameters && text[end].isLetter() && end + 1 < text.size() && text[end + 1].isLetter())
                return introducer;
            ++end;
        }
        return end - i;
    }
    if (twoByte && text[i + 1] == u']') {
        for (qsizetype end = i + 2; *oscEnds && end < text.size(); ++end) {
            const char16_t e = text[end].unicode();
            if (e == 0x07 || e == 0x9c)
                return end + 1 - i;
            if (e == 0x1b && end + 1 < text.size() && text[end + 1] == u'\\')
                return end + 2 - i;
        }
        *oscEnds = false;
        return 2;
    }
    return 0;
}

// Whether the full stop at `at` closes a numbered list item's marker that a mark follows
// directly ("1., New" or "1.: It" where a comma or colon was spoken after "step one"): one to
// three digits at the start of a line. The item's first word keeps its capital, as it does
// after "1. "; a number inside a line ("2., then") or in a number ("1.5") is no marker.
bool closesListMarker(QStringView text, qsizetype at)
{
    if (at + 1 >= text.size() || text[at + 1].isLetterOrNumber() || text[at + 1].isSpace())
        return false;
    qsizetype start = at;
    while (start > 0 && at - start < 3 && text[start - 1].isDigit())
        --start;
    return start < at && (start == 0 || text[start - 1] == u'\n');
}

// Whether the character at `i` closes a quotation or a bracket opened before it: a closing
// bracket, or a straight or right double quotation mark that white space or the text's end
// follows ('" eggs'; one that a letter follows opens one, '"Eggs'). « and » open a quotation
// with a space after them in French ("« Quoi ? »") and close one in Danish, and count as neither.
bool closesAt(QStringView text, qsizetype i)
{
    if (text[i].category() == QChar::Punctuation_Close)
        return true;
    return (text[i] == u'"' || text[i] == u'\u201D') && (i + 1 == text.size() || text[i + 1].isSpace());
}

// Calls `capital(start, end)` for each grapheme cluster of `text` that begins a sentence, in
// order. One pass: the clusters are compared as single characters where they are one, as a
// string comparison for every cluster made the walk several times slower.
template <typename Capital>
void findSentenceCapitals(const QString &text, bool capitalizeFirst, char16_t sentenceBreak, Capital capital)
{
    bool capitalizeNext = capitalizeFirst;
    bool listItem = false; // the capital waits for a numbered list item's first word
    bool lineStart = true; // the capital waits at the text's or a line's start, no sentence's mark
    bool bareLine = true; // the line holds only white space and closers so far
    bool wordInSentence = false; // a letter or digit of the sentence read
    bool quotedInSentence = false; // a quotation or bracket opened after one
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const qsizetype clusterStart = start;
        const qsizetype length = end - start;
        start = end;
        if (length <= 0)
            continue;
        // The cluster's character where it is one, else 0.
        const char16_t single = length == 1 ? text[clusterStart].unicode() : 0;
        const char32_t first = CodePoints::at(text, clusterStart);
        if (QChar::isLetterOrNumber(first))
            wordInSentence = true;
        else if (wordInSentence && !quotedInSentence && single && opensQuotation(text, clusterStart))
            quotedInSentence = true;
        const bool leadingCloser = bareLine && single && closesAt(text, clusterStart);
        bareLine = single == u'\n' || (bareLine && (leadingCloser || single == u' ' || single == u'\t' || (single > 0x7f && isSpaceOrTab(QChar(single)))));
        if (capitalizeNext) {
            // A number that begins a sentence takes the place of its capital: "It was fine. 3
            // people came", "See p. 12 for details". (A numbered list's item gets its capital
            // from the list.) So does an address, which keeps its letter case.
            if (QChar::isNumber(first)) {
                capitalizeNext = false;
                continue;
            }
            if (QChar::isLetter(first)) {
                if (!WebAddresses::startsAt(text, clusterStart))
                    capital(clusterStart, end);
                capitalizeNext = false;
                continue;
            }
            // A comma or semicolon before the first word goes on with a sentence begun before
            // it (":), early", "\", milk"); a list item's first word keeps its capital ("1.,
            // New"). So does a closer that begins a line, ending a quotation or a bracket opened
            // before it ('" eggs', ") office"); one after an opener on the line closes that ("-
            // [ ] Eggs").
            if (!listItem && (single == u',' || single == u';')) {
                capitalizeNext = false;
                continue;
            }
            if (lineStart && !listItem && leadingCloser) {
                capitalizeNext = false;
                continue;
            }
        }
        if (single == u'\n' || (single && isSentenceMark(QChar(single)) && endsSentence(text, clusterStart, sentenceBreak, quotedInSentence))) {
            capitalizeNext = true;
            listItem = false;
            lineStart = single == u'\n';
            wordInSentence = quotedInSentence = false;
        } else if (single == u'.' && closesListMarker(text, clusterStart)) {
            capitalizeNext = true;
            listItem = true;
            wordInSentence = quotedInSentence = false;
        }
    }
}

} // namespace

QString capitalize(const QString &text, bool capitalizeFirst, char16_t sentenceBreak)
{
    // The capitals are found on the text as it shows, without its terminal escape sequences, and
    // written where those letters stand in it: a sequence's parameters ("\x1b[201~") are no
    // number that begins a sentence, nor its title ("\x1b]0;title\x07") a word.
    QString shown;
    QList<qsizetype> origin; // where each character of `shown` stands in `text`
    const bool hasEscapes = text.contains(QChar(0x1b)) || text.contains(QChar(0x9b));
    if (hasEscapes) {
        shown.reserve(text.size());
        origin.reserve(text.size());
        bool oscEnds = true;
        for (qsizetype i = 0; i < text.size();) {
            if (const qsizetype length = escapeSequenceLength(text, i, &oscEnds); length > 0) {
                i += length;
                continue;
            }
            shown += text[i];
            origin.append(i);
            ++i;
        }
    }
    const QString &read = hasEscapes ? shown : text;
    QString result;
    qsizetype copied = 0; // the text before this is in the result
    findSentenceCapitals(read, capitalizeFirst, sentenceBreak, [&](qsizetype first, qsizetype last) {
        const qsizetype from = hasEscapes ? origin[first] : first;
        const qsizetype to = hasEscapes ? origin[last - 1] + 1 : last;
        if (result.isNull())
            result.reserve(text.size());
        result += QStringView(text).mid(copied, from - copied);
        result += QStringView(text).mid(from, to - from).toString().toUpper();
        copied = to;
    });
    if (copied == 0 && result.isNull())
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString capitalizeFirstLetter(const QString &text)
{
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t codePoint = CodePoints::at(text, i, &length);
        if (QChar::isLetter(codePoint))
            return text.left(i) + CodePoints::upperCased(codePoint) + text.mid(i + length);
        i += length;
    }
    return text;
}


} // namespace SentenceCapitals
