#include "SpokenCorrection.h"

#include "DictationText.h"
#include "FunctionWords.h"
#include "LearnedReplacements.h"
#include "ScreenTerms.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>

using namespace DictationText;

namespace SpokenCorrection {

namespace {

constexpr qsizetype candidateWords = 5;
constexpr qsizetype maxInPlaceWords = 3;
constexpr qsizetype maxComparedLength = 64;

// `key` without a possessive's "'s" at its end ("katy's" is "katy"), as a correction writes the
// name alone ("I meant Katie" over "Katy's").
QString withoutPossessive(const QString &key)
{
    if (key.size() > 2 && (key.endsWith(u"'s", Qt::CaseInsensitive) || key.endsWith(u"\u2019s", Qt::CaseInsensitive)))
        return key.chopped(2);
    return key;
}

// A word's key for comparing it with a correction's: wordKey() without a possessive.
QString bareKey(const QString &word) { return withoutPossessive(wordKey(word)); }

// The marks before and after the letters of a word: "(budget" has "(" before, "tab.)!" ".)!"
// after, and a possessive's "'s" counts among the marks after ("Katy's." has "'s."). A word of
// marks only has none.
struct Marks {
    QString opening;
    QString closing;
};
Marks marksOf(const QString &word)
{
    QString letters = trimPunctuation(word);
    if (letters.isEmpty())
        return {};
    const qsizetype begin = word.indexOf(letters);
    letters = withoutPossessive(letters);
    return {word.left(begin), word.mid(begin + letters.size())};
}

// The quote or bracket that `c` closes when it closes one, else 0; and whether it opens one.
// Straight quotes do either; "“" and "‘" close "„" and "‚" and open too.
char16_t openerClosedBy(QChar c)
{
    static constexpr std::pair<char16_t, char16_t> pairs[] = {
        {u'(', u')'},           {u'[', u']'},           {u'{', u'}'},           {u'\u00AB', u'\u00BB'},
        {u'\u2039', u'\u203A'}, {u'\u201C', u'\u201D'}, {u'\u2018', u'\u2019'}, {u'\u201E', u'\u201C'},
        {u'\u201A', u'\u2018'}, {u'\u300C', u'\u300D'}, {u'\u300E', u'\u300F'}, {u'\uFF08', u'\uFF09'},
        {u'\u3010', u'\u3011'}, {u'\u3008', u'\u3009'}, {u'\u300A', u'\u300B'}, {u'"', u'"'},
        {u'\'', u'\''},
    };
    for (const auto &[opener, closer] : pairs) {
        if (c == closer)
            return opener;
    }
    return 0;
}
bool opensPair(QChar c)
{
    static constexpr char16_t openers[] = {u'(', u'[', u'{', u'\u00AB', u'\u2039', u'\u201C', u'\u2018', u'\u201E', u'\u201A',
                                           u'\u300C', u'\u300E', u'\uFF08', u'\u3010', u'\u3008', u'\u300A', u'"', u'\''};
    return std::find(std::begin(openers), std::end(openers), c.unicode()) != std::end(openers);
}

// Whether the "'" or "’" at `i` is an apostrophe, inside a word before a letter ("O'Brien",
// "Ltd.'s"), and no quote.
bool isApostrophe(QStringView text, qsizetype i)
{
    return (text[i] == u'\'' || text[i] == u'\u2019') && i > 0 && !text[i - 1].isSpace() && i + 1 < text.size()
        && text[i + 1].isLetter();
}

// What replaces the words `run`: the correction between the marks before the first word's
// letters and after the last word's (". , ! ? ; :", brackets, quotes), so brackets and quotes
// still pair ("(budget" gives "(budgie", "tab.)!" "fine.)!"), but for the marks the correction
// has there already: "3:15." gives "3:30.", "2.0" "3.1", "U.S." under "U.K." "U.K.". A quote or
// bracket of the run that pairs with one inside it goes with the words ("the «blue»" under "the
// sky" is "the sky"); one that pairs with one outside stays beside the correction ("blue» sky"
// under "the sky" is "the sky»"). The marks inside a word are the word's own, and a correction
// that writes the word with its sentence's marks and goes on ("team?ie" for "team?'", "corp.e"
// for "corp.'") has those marks already: only the closers after them are added ("team?ie'").
QString replacing(const QStringList &run, const QString &correction)
{
    const QString &last = run.last();
    QString opening = marksOf(run.first()).opening;
    QString closing = marksOf(last).closing;
    QString innerOpeners;
    QString innerClosers;
    if (run.size() > 1) {
        // The quotes and brackets of the run paired, in one pass: a pair of the first word's
        // opening and the last word's closing marks encloses the run and stays; any other pair
        // goes with the words; a mark left alone stays.
        const QString text = run.join(u' ');
        const qsizetype closingStart = text.size() - closing.size();
        QList<qsizetype> open; // positions of the marks not closed yet
        QList<bool> paired(text.size(), false);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (isApostrophe(text, i))
                continue;
            const char16_t opener = openerClosedBy(c);
            if (opener && !open.isEmpty() && text[open.last()] == opener) {
                const qsizetype from = open.takeLast();
                const bool encloses = from < opening.size() && i >= closingStart;
                paired[from] = paired[i] = !encloses;
            } else if (opensPair(c)) {
                open.append(i);
            }
        }
        const auto unpaired = [&](qsizetype from, qsizetype to) {
            QString kept;
            for (qsizetype i = from; i < to; ++i) {
                if (!paired[i])
                    kept += text[i];
            }
            return kept;
        };
        // The marks between the first word's letters and the last word's that pair outside the
        // run: openers go before the correction, closers after it.
        for (qsizetype i = opening.size(); i < closingStart; ++i) {
            if (paired[i] || !(opensPair(text[i]) || openerClosedBy(text[i])))
                continue;
            if (isApostrophe(text, i))
                continue;
            (openerClosedBy(text[i]) && !opensPair(text[i]) ? innerClosers : innerOpeners) += text[i];
        }
        opening = unpaired(0, opening.size());
        closing = unpaired(closingStart, text.size());
    }
    // A correction that writes an apostrophe of its own writes the word's ending too ("plc'a"
    // over "plc's").
    if ((closing.startsWith(u"'s", Qt::CaseInsensitive) || closing.startsWith(u"\u2019s", Qt::CaseInsensitive))
        && (correction.contains(u'\'') || correction.contains(u'\u2019')))
        closing.remove(0, 2);
    const Marks own = marksOf(correction);
    if (!own.opening.isEmpty() && opening.endsWith(own.opening))
        opening.chop(own.opening.size());
    if (!own.closing.isEmpty() && closing.startsWith(own.closing))
        closing.remove(0, own.closing.size());
    qsizetype sentenceMarks = 0;
    while (sentenceMarks < closing.size() && QStringView(u".,!?;:…").contains(closing[sentenceMarks]))
        ++sentenceMarks;
    const QString written = trimPunctuation(last) + closing.first(sentenceMarks);
    if (sentenceMarks > 0 && correction.size() > written.size() && correction.startsWith(written, Qt::CaseInsensitive))
        closing.remove(0, sentenceMarks);
    return opening + innerOpeners + correction + innerClosers + closing;
}

QString replacing(const QString &word, const QString &correction) { return replacing(QStringList{word}, correction); }

// How many characters (UTF-16 units) must change to write `a` as `b`.
qsizetype editDistance(const QString &a, const QString &b)
{
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether a word of the text (its key) may be the one word of a correction misheard: they
// sound alike ("Katy", "Katie") and are written alike, the shorter longer than half the other
// and at most half the longer one's letters changed ("coffee" sounds as "Kyiv" does, "open" and
// "server" begin as "app" and "Sre" do, but none is misheard), or rhyme, written the same but
// for their first letter ("bill" for "Will", "park" for "Mark"; four characters at least, "the"
// is no "she"), and neither is shorter than three characters. How far apart they are written,
// or nothing when they are not alike.
std::optional<qsizetype> misheardDistance(const QString &key, const QString &correctionKey)
{
    if (key == correctionKey || characterCount(key) < 3 || characterCount(correctionKey) < 3)
        return std::nullopt;
    if (key.size() == correctionKey.size() && key.size() >= 4 && key.mid(1) == correctionKey.mid(1)
        && !key.front().isSurrogate()
        && !correctionKey.front().isSurrogate())
        return 1;
    // A word half as long as the other is no near form of it, and a token too long to be
    // a spoken word (a pasted link, a hash) is not compared letter by letter.
    const qsizetype longer = std::max(key.size(), correctionKey.size());
    if (2 * std::abs(key.size() - correctionKey.size()) >= longer || longer > maxComparedLength
        || !LearnedReplacements::soundsAlike(correctionKey, key))
        return std::nullopt;
    const qsizetype distance = editDistance(key, correctionKey);
    if (2 * distance > longer)
        return std::nullopt;
    return distance;
}

} // namespace

const QStringList &correctionPrefixes()
{
    // "no, i meant " as recognisers write the spoken "no I meant", and as the Dictionary's help
    // line shows it.
    static const QStringList prefixes = {
        QStringLiteral("no, i meant "),    QStringLiteral("no i meant "),     QStringLiteral("i meant "),
        QStringLiteral("i said "),         QStringLiteral("fix that to "),    QStringLiteral("correct that to "),
        QStringLiteral("change that to "), QStringLiteral("replace with "),
    };
    return prefixes;
}

namespace {

// `text` without punctuation at both ends, but for a percent sign after a number, which is the
// number's ("10%." is "10%").
QString trimmedKeepingPercent(const QString &text)
{
    QString trimmed = trimPunctuation(text);
    if (trimmed.isEmpty() || !trimmed.back().isDigit())
        return trimmed;
    const qsizetype end = text.indexOf(trimmed) + trimmed.size();
    if (end < text.size() && (text[end] == u'%' || text[end] == u'\u2030'))
        trimmed += text[end];
    return trimmed;
}

} // namespace

std::optional<QString> correctionIn(const QString &dictated)
{
    // Leading punctuation is not part of the key, so it is dropped from the text too before
    // the opening's characters are: '"I meant Katie."' corrects to "Katie", not "ant Katie".
    const QString text = trimmedKeepingPercent(dictated);
    const QString key = text.toLower();
    for (const QString &prefix : correctionPrefixes()) {
        if (!key.startsWith(prefix))
            continue;
        const QString correction = trimmedKeepingPercent(trimWhiteSpace(text.mid(prefix.size())));
        if (correction.isEmpty())
            return std::nullopt;
        return correction;
    }
    return std::nullopt;
}

namespace {

// The parts of `text` between white-space characters (spaces, no-break spaces, tabs), empty
// parts skipped: a correction spoken as "John Smith" may come with a no-break space between
// its words.
QStringList wordsAtWhiteSpace(const QString &text)
{
    static const QRegularExpression white(QStringLiteral("[\\s\\p{Zs}]+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(white, Qt::SkipEmptyParts);
}

// Whether the word of the text is the spoken word, punctuation at their ends aside: written the
// same, or the same but for the letter case when the spoken word has no capital (a recogniser
// often writes none) or is too short to be replaced (two characters or fewer). "github" is not
// "GitHub": that correction changes the text.
bool sameWord(const QString &written, const QString &spoken)
{
    const QString text = withoutPossessive(trimPunctuation(written));
    const QString said = withoutPossessive(trimPunctuation(spoken));
    return text == said
        || (text.toLower() == said.toLower() && (said == said.toLower() || characterCount(said) <= 2));
}

// Whether `words` hold `run` as consecutive words (sameWord).
bool holdsRun(const QStringList &words, const QStringList &run)
{
    if (run.isEmpty())
        return false;
    for (qsizetype start = 0; start + run.size() <= words.size(); ++start) {
        qsizetype i = 0;
        while (i < run.size() && sameWord(words[start + i], run[i]))
            ++i;
        if (i == run.size())
            return true;
    }
    return false;
}

// The words of a text between its single space separators, each with the separator after it (a
// space, a no-break space, another space separator), so that the text is written back as it was
// around a change: "Jon\u00a0Smith" is two words. Empty words stand between two separators.
struct SpacedWords {
    QStringList words;
    QList<char16_t> gaps; // gaps[i] follows words[i]; the last is none (0)

    explicit SpacedWords(const QString &text)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].category() != QChar::Separator_Space)
                continue;
            words << text.sliced(start, i - start);
            gaps << text[i].unicode();
            start = i + 1;
        }
        words << text.sliced(start);
        gaps << 0;
    }

    QString text() const
    {
        QString written;
        for (qsizetype i = 0; i < words.size(); ++i) {
            written += words[i];
            if (gaps[i])
                written += QChar(gaps[i]);
        }
        return written;
    }

    // The words from `start` on, `count` of them, replaced by `with`; the separator after the
    // last of them stays.
    void replace(qsizetype start, qsizetype count, const QString &with)
    {
        const char16_t after = gaps[start + count - 1];
        words.remove(start, count);
        gaps.remove(start, count);
        words.insert(start, with);
        gaps.insert(start, after);
    }
};

// Whether a word's key is a number ("15", "3:15", "2.0").
bool isNumber(const QString &key) { return !key.isEmpty() && key.front().isDigit(); }

} // namespace

Edit applyCorrection(const QString &lastText, const QString &correction)
{
    const QStringList spokenWords = wordsAtWhiteSpace(correction);
    QStringList correctionWords;
    for (const QString &word : spokenWords)
        correctionWords << word.toLower();
    SpacedWords spaced(lastText);
    QStringList &words = spaced.words;
    const qsizetype first = std::max<qsizetype>(0, words.size() - candidateWords);

    // What already stands where the correction could go (among the last words) changes nothing;
    // the same words earlier in the text do not count ("Katie wrote back. … to Katy").
    if (correctionWords.size() > maxInPlaceWords) {
        if (holdsRun(wordsAtWhiteSpace(lastText), spokenWords))
            return {lastText, true, {}, {}};
        return {correction, false, {}, {}};
    }
    const qsizetype runLength = correctionWords.size();
    if (runLength == 1) {
        const QString correctionKey = bareKey(correctionWords.first());
        // The word written as the correction but for its letter case is the one meant, a name
        // the recogniser wrote in lower case ("I like mike" and "Mike"), before any word that
        // rhymes with it; but for a function word that is also a name ("I will call bill" and
        // "Will"), which is the function word.
        for (qsizetype i = words.size() - 1; i >= first; --i) {
            const QString key = bareKey(words[i]);
            if (key == correctionKey && characterCount(key) > 2 && !sameWord(words[i], correction)
                && !FunctionWords::contains(key)) {
                words[i] = replacing(words[i], correction);
                return {spaced.text(), false, key, correction};
            }
        }
        // Else a word that is another word but may be the correction misheard is the one meant,
        // though the correction stands there too ("Katie said hi to Katy"), the one written most
        // alike and the latest of those. A word that begins otherwise (a rhyme: "like" for
        // "Mike") is taken only where the correction does not stand: "I like Mike" and "Mike"
        // changes nothing.
        bool stands = false;
        for (qsizetype i = first; i < words.size(); ++i)
            stands = stands || sameWord(words[i], correction);
        qsizetype meant = -1;
        qsizetype nearest = 0;
        for (qsizetype i = words.size() - 1; i >= first; --i) {
            const QString key = bareKey(words[i]);
            const std::optional<qsizetype> distance = misheardDistance(key, correctionKey);
            if (distance && stands && key.front() != correctionKey.front())
                continue;
            if (distance && (meant < 0 || *distance < nearest)) {
                meant = i;
                nearest = *distance;
            }
        }
        if (meant >= 0) {
            const QString key = bareKey(words[meant]);
            words[meant] = replacing(words[meant], correction);
            return {spaced.text(), false, key, correction};
        }
    }
    if (holdsRun(wordsAtWhiteSpace(words.mid(first).join(u' ')), spokenWords))
        return {lastText, true, {}, {}};

    // A number replaces the latest number, however short ("15%." under "10%" is "10%.").
    if (runLength == 1 && isNumber(bareKey(correctionWords.first()))) {
        for (qsizetype i = words.size() - 1; i >= first; --i) {
            const QString key = bareKey(words[i]);
            if (isNumber(key)) {
                words[i] = replacing(words[i], correction);
                return {spaced.text(), false, key, correction};
            }
        }
    }

    // A run of several words: the latest run of the same length among the candidates that
    // has a word of the correction in the same place.
    if (runLength > 1) {
        for (qsizetype start = words.size() - runLength; start >= first; --start) {
            QStringList differing;
            QString differingKey;
            qsizetype same = 0;
            for (qsizetype i = 0; i < runLength; ++i) {
                const QString key = wordKey(words[start + i]);
                if (key == wordKey(correctionWords[i])) {
                    ++same;
                } else {
                    differing << spokenWords[i];
                    differingKey = key;
                }
            }
            if (same == 0)
                continue;
            spaced.replace(start, runLength, replacing(words.mid(start, runLength), correction));
            Edit edit{spaced.text(), false, {}, {}};
            if (differing.size() == 1) {
                edit.replacedKey = differingKey;
                edit.replacement = differing.first();
            }
            return edit;
        }
        // The text ends with the correction's first words, which the correction goes on from:
        // "… moved Tokyo" and "Tokyo Jean-Luc" give "… moved Tokyo Jean-Luc".
        for (qsizetype overlap = runLength - 1; overlap >= 1; --overlap) {
            const qsizetype start = words.size() - overlap;
            if (start < first)
                continue;
            qsizetype i = 0;
            while (i < overlap && wordKey(words[start + i]) == wordKey(correctionWords[i]))
                ++i;
            if (i < overlap)
                continue;
            spaced.replace(start, overlap, replacing(words.mid(start), correction));
            return {spaced.text(), false, {}, {}};
        }
    }

    // One word written as the correction but for its letter case: "GitHub" over "github".
    if (runLength == 1) {
        for (qsizetype i = words.size() - 1; i >= first; --i) {
            const QString key = bareKey(words[i]);
            if (key == bareKey(correctionWords.first()) && characterCount(key) > 2) {
                words[i] = replacing(words[i], correction);
                return {spaced.text(), false, key, correction};
            }
        }
    }

    for (qsizetype i = words.size() - 1; i >= first; --i) {
        const QString key = bareKey(words[i]);
        if (characterCount(key) <= 2 || correctionWords.contains(key))
            continue;
        words[i] = replacing(words[i], correction);
        return {spaced.text(), false, key, correction};
    }
    return {lastText + u' ' + correction, false, {}, {}};
}

Replacement changedEnd(const QString &oldText, const QString &newText)
{
    // The common beginning, ended on a character boundary of both texts.
    QTextBoundaryFinder oldBounds(QTextBoundaryFinder::Grapheme, oldText);
    QTextBoundaryFinder newBounds(QTextBoundaryFinder::Grapheme, newText);
    qsizetype kept = 0;
    for (;;) {
        const qsizetype oldNext = oldBounds.toNextBoundary();
        const qsizetype newNext = newBounds.toNextBoundary();
        // The texts agree up to `kept`: only the character that follows is compared.
        if (oldNext < 0 || oldNext != newNext
            || QStringView(oldText).sliced(kept, oldNext - kept) != QStringView(newText).sliced(kept, newNext - kept))
            break;
        kept = oldNext;
    }
    return {characterCount(oldText.mid(kept)), newText.mid(kept), oldText.mid(kept)};
}

bool mayLearn(const Edit &edit, const ScreenTerms::WordList *englishWords)
{
    if (edit.replacedKey.isEmpty() || edit.replacement.isEmpty())
        return false;
    // A function word is never a misheard name, word list or not: "will" taken for "Jill" once
    // would make every later "will" Jill.
    if (FunctionWords::contains(edit.replacedKey) || (englishWords && englishWords->contains(edit.replacedKey)))
        return false;
    // A capital given to a word ("will" to "Will") would be given to every later use of it: it
    // is learned only where the word list tells it is no ordinary word.
    if (edit.replacement.size() > 0 && edit.replacement.front().isUpper()
        && edit.replacement.first(1).toLower() + edit.replacement.mid(1) == edit.replacedKey && !englishWords)
        return false;
    return LearnedReplacements::soundsAlike(edit.replacement, edit.replacedKey);
}

} // namespace SpokenCorrection
