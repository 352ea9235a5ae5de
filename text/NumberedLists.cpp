/*
 * Rewrites spoken markers as numbered lines in three passes: collect every marker with its value
 * and surroundings, accept the runs that qualify, then copy the text with the accepted markers
 * replaced. Rejected markers stay in the text as ordinary words. "Buy: number one milk number two
 * eggs" becomes "Buy:", "1. Milk" and "2. Eggs" on three lines.
 */
#include "NumberedLists.h"

#include "CodePoints.h"
#include "NumberWords.h"
#include "SentenceCapitals.h"
#include "SpacesAndTabs.h"
#include "TextPatterns.h"

#include <QList>
#include <QRegularExpression>

namespace NumberedLists {

QString format(const QString &text, char16_t sentenceBreak)
{
    // The first capture is the number, the second an optional mark after it. The match also takes
    // the white space that follows, so the item's text begins where the match ends. "number 1234"
    // does not match, as no word boundary follows three of its digits.
    static const QRegularExpression marker = TextPatterns::compiled(
        QStringLiteral("\\bnumber\\s+(\\d{1,3}|") + NumberWords::pattern() + QStringLiteral(")\\b(\\s*[.,:;])?\\s*"),
        TextPatterns::caseInsensitive);
    if (!marker.isValid())
        return text;

    struct Candidate {
        qsizetype start;
        qsizetype end;
        qint64 value;
        bool atBoundary;
        bool breakAfter;
    };
    QList<Candidate> candidates;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const auto value = NumberWords::value(match.capturedView(1));
        if (!value)
            continue;
        // The last character before the marker that is not a space or tab (none at the start).
        qsizetype last = match.capturedStart();
        while (last > 0 && isSpaceOrTab(text[last - 1]))
            --last;
        // A command's output that ends a sentence is a boundary too ("FADE OUT." then a list).
        const bool atBoundary = last == 0 || QStringLiteral(".!?:;\n").contains(text[last - 1])
            || (sentenceBreak && text[last - 1] == sentenceBreak);
        bool breakAfter = match.capturedStart(2) >= 0;
        if (!breakAfter && match.capturedEnd() < text.size()) {
            // Read as a whole code point, because a capital outside the Basic Multilingual Plane
            // takes two UTF-16 units.
            const char32_t next = CodePoints::at(text, match.capturedEnd());
            breakAfter = QChar::isLetter(next) && QChar::isUpper(next);
        }
        candidates.append({match.capturedStart(), match.capturedEnd(), *value, atBoundary, breakAfter});
    }

    const qsizetype n = candidates.size();
    QList<bool> accepted(n, false);
    bool any = false;
    for (qsizetype i = 0; i < n;) {
        // Just the head of a run needs a boundary. In "number one milk number two eggs" the second
        // marker follows plain text, and joins because 2 is 1 + 1.
        if (!candidates[i].atBoundary) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j + 1 < n && candidates[j + 1].value == candidates[j].value + 1)
            ++j;
        if (j > i || candidates[i].breakAfter) {
            for (qsizetype k = i; k <= j; ++k)
                accepted[k] = true;
            any = true;
        }
        i = j + 1;
    }
    if (!any)
        return text;

    QString result;
    qsizetype position = 0;
    bool inList = false;
    for (qsizetype k = 0; k < n; ++k) {
        if (!accepted[k])
            continue;
        const Candidate &candidate = candidates[k];
        const QString between = text.mid(position, candidate.start - position);
        // Text before the first item keeps its case; after that, `between` is the text of the
        // previous item.
        result += inList ? SentenceCapitals::capitalizeFirstLetter(between) : between;
        while (!result.isEmpty() && (result.back() == u' ' || result.back() == u'\t'))
            result.chop(1);
        // No line feed is added at the very start or where the text already has one, so no empty
        // line appears.
        if (!result.isEmpty() && result.back() != u'\n')
            result += QLatin1Char('\n');
        result += QString::number(candidate.value) + QStringLiteral(". ");
        position = candidate.end;
        inList = true;
    }
    result += SentenceCapitals::capitalizeFirstLetter(text.mid(position));
    return result;
}


} // namespace NumberedLists
