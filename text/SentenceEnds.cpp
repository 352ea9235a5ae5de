#include "SentenceEnds.h"

#include "CodePoints.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace SentenceEnds {

namespace {

// Whether the apostrophe at `i` begins a possessive or a contraction ("Inc.'s", "corp.’s",
// "Jr.'ll", and "inc.‘s", as a left quotation mark stands for the apostrophe too): the ending
// that follows it is one of English's clitics, not a word, so it is no closing quote
// ("‘Quoi?’Café" is one).
bool startsPossessive(QStringView text, qsizetype i)
{
    if (text[i] != u'\'' && text[i] != u'\u2019' && text[i] != u'\u2018')
        return false;
    qsizetype end = i + 1;
    while (end < text.size() && end - i <= 3 && text[end].isLetter())
        ++end;
    static const QStringList clitics = {u"s"_s, u"d"_s, u"ll"_s, u"re"_s, u"ve"_s, u"m"_s, u"t"_s};
    return end > i + 1 && (end == text.size() || !text[end].isLetter())
        && clitics.contains(text.mid(i + 1, end - i - 1).toString(), Qt::CaseInsensitive);
}

// Whether the full stop at `at` closes an abbreviation of single letters ("e.g.", "U.S.",
// "(i.e."): the word it ends is opening brackets or quotes, then two or more letters each
// followed by a full stop (a letter may carry marks). Walks back only over the letters and
// full stops of the abbreviation and the openers before it, none of which another full stop's
// test walks again: the capital rule stays linear on a long word without white space
// ("a.)a.)a.)…").
bool closesInitials(QStringView text, qsizetype at)
{
    qsizetype start = at + 1; // of the letters and full stops matched so far
    qsizetype dot = at;
    int letters = 0;
    for (;;) {
        qsizetype p = dot;
        qsizetype length = 1;
        while (p > 0 && QChar::isMark(CodePoints::before(text, p, &length)))
            p -= length;
        if (p == 0 || !QChar::isLetter(CodePoints::before(text, p, &length)))
            break;
        p -= length;
        ++letters;
        start = p;
        if (p == 0 || text[p - 1] != u'.')
            break;
        dot = p - 1;
    }
    if (letters < 2)
        return false;
    for (qsizetype p = start; p > 0 && !text[p - 1].isSpace(); --p) {
        const QChar c = text[p - 1];
        const QChar::Category category = c.category();
        if (category != QChar::Punctuation_Open && category != QChar::Punctuation_InitialQuote && c != u'"' && c != u'\'')
            return false;
    }
    return true;
}

// Whether the full stop at `at` closes an abbreviation that goes on with the sentence. Some
// stand only before what they name or count, or after a name, and end no sentence whatever
// follows: a title ("Prof.", "Mrs."), a reference ("pp.", "Fig.", "cf.", "vs.": "apples vs.
// oranges"), "approx.", "Ph.D." ("a Ph.D. thesis"), "Jr." and "Sr." ("King Jr. was born"),
// and "No." written as the number sign ("the No. 5 bus"; "no." is the answer that ends a
// sentence, and so is "No." at a sentence's start). Others are also a unit or a word that ends
// sentences ("200 ms.", "Elm Dr.", "31 dec.", "50 p.", "in ca."), and end none only before what
// they prefix: a digit, a capitalised word or an opening bracket ("p. 12", "Dr. Smith", "jan.
// 5", "Vol. (2)"). The word is compared without a copy: a full stop is tested at every
// sentence's end.
bool closesAbbreviation(QStringView text, qsizetype at)
{
    static constexpr std::u16string_view always[] = {
        u"mr", u"mrs", u"prof", u"pp", u"fig", u"cf", u"vs", u"approx", u"ph.d", u"jr", u"sr",
    };
    static constexpr std::u16string_view beforeWhatTheyPrefix[] = {
        u"ms", u"dr", u"p", u"ca", u"vol", u"jan", u"feb", u"mar", u"apr", u"jun",
        u"jul", u"aug", u"sep", u"sept", u"oct", u"nov", u"dec",
    };
    constexpr qsizetype longest = 6;
    qsizetype start = at;
    while (start > 0 && at - start < longest && (text[start - 1].isLetter() || text[start - 1] == u'.'))
        --start;
    if (start == at || (start > 0 && text[start - 1].isLetterOrNumber()))
        return false;
    const QStringView written = text.sliced(start, at - start);
    if (written == u"No") {
        qsizetype before = start;
        while (before > 0 && text[before - 1].isSpace())
            --before;
        return before > 0 && (text[before - 1].isLetterOrNumber() || text[before - 1] == u',');
    }
    std::array<char16_t, longest> lower{};
    for (qsizetype i = 0; i < written.size(); ++i) {
        const char16_t c = written[i].unicode();
        if (c >= 0x80)
            return false; // every abbreviation here is written in ASCII
        lower[std::size_t(i)] = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    }
    const std::u16string_view word(lower.data(), std::size_t(written.size()));
    const auto listed = [&](const auto &list) { return std::find(std::begin(list), std::end(list), word) != std::end(list); };
    if (listed(always))
        return true;
    if (!listed(beforeWhatTheyPrefix))
        return false;
    qsizetype next = at + 1;
    while (next < text.size() && text[next].isSpace())
        ++next;
    if (next == text.size())
        return false;
    const char32_t following = CodePoints::at(text, next);
    return QChar::isDigit(following) || QChar::isUpper(following) || QChar::isTitleCase(following)
        || QChar::category(following) == QChar::Punctuation_Open;
}

// Whether the character at `i`, right after a "!" or "?", goes on with a token the mark is
// part of: a letter or a digit, or ASCII punctuation ("example.com/find?q=abc", "x.io/a!b",
// "a!=b", "x?.y"). An emoji, an ellipsis, a dash or a quote does not ("wow!😀 great").
bool continuesToken(QStringView text, qsizetype i)
{
    const char32_t c = CodePoints::at(text, i);
    return QChar::isLetterOrNumber(c) || (c > 0x20 && c < 0x7f);
}

// Whether the word at `i` is one that goes on with a sentence after a quotation: a
// conjunction, a verb that reports the quotation or a pronoun, written in lower case ('he asked
// "when?" and left', '„wann?“ fragte er'), in the languages whose quotes the capital rule knows.
bool continuesAfterQuotation(QStringView text, qsizetype i)
{
    static const QSet<QString> words = {
        // English
        u"and"_s, u"or"_s, u"but"_s, u"nor"_s, u"he"_s, u"she"_s, u"they"_s, u"we"_s, u"you"_s, u"asked"_s, u"said"_s,
        u"says"_s, u"asks"_s, u"replied"_s, u"cried"_s, u"shouted"_s,
        // German
        u"und"_s, u"oder"_s, u"aber"_s, u"sondern"_s, u"fragte"_s, u"sagte"_s, u"rief"_s, u"antwortete"_s, u"er"_s,
        u"sie"_s,
        // Danish
        u"og"_s, u"eller"_s, u"men"_s, u"spurgte"_s, u"sagde"_s, u"råbte"_s, u"svarede"_s, u"han"_s, u"hun"_s,
        // French
        u"et"_s, u"ou"_s, u"mais"_s, u"dit"_s, u"demanda"_s, u"cria"_s, u"il"_s, u"elle"_s,
    };
    qsizetype end = i;
    while (end < text.size() && text[end].isLetter() && text[end].isLower())
        ++end;
    if (end == i || (end < text.size() && text[end].isLetterOrNumber()))
        return false;
    return words.contains(text.sliced(i, end - i).toString());
}

// The length of the footnote's marker that begins at `i` ("[^]", "[^1]", "[^note]"), or 0. It
// stands after a sentence's mark as a closing quote does.
qsizetype footnoteMarkerLength(QStringView text, qsizetype i)
{
    if (i + 2 >= text.size() || text[i] != u'[' || text[i + 1] != u'^')
        return 0;
    for (qsizetype end = i + 2; end < text.size() && end - i <= 32; ++end) {
        if (text[end] == u']')
            return end + 1 - i;
        if (text[end].isSpace() || text[end] == u'[')
            return 0;
    }
    return 0;
}

} // namespace

bool endsSentence(QStringView text, qsizetype at, char16_t sentenceBreak)
{
    qsizetype next = at + 1;
    while (next < text.size()) {
        if (closesQuoteOrBracket(text[next]) && !startsPossessive(text, next))
            ++next;
        else if (const qsizetype marker = footnoteMarkerLength(text, next); marker > 0)
            next += marker;
        else
            break;
    }
    const bool closed = next > at + 1;
    if (sentenceBreak && next < text.size() && text[next] == sentenceBreak)
        return true;
    if (closed && next < text.size() && (text[next] == u',' || text[next] == u';'))
        return false;
    // A question or exclamation quoted inside a sentence: the sentence goes on when the word
    // after the quotation is one that continues it (a conjunction, a reporting verb, a pronoun,
    // in lower case); any other word begins a new sentence ('„Kommst du?“ Dann'). A full stop
    // before the closer ends the sentence whatever follows.
    if (closed && text[at] != u'.') {
        qsizetype word = next;
        while (word < text.size() && text[word] == u' ')
            ++word;
        if (word > next && word < text.size() && continuesAfterQuotation(text, word))
            return false;
    }
    if (!closed && next < text.size() && !text[next].isSpace())
        return text[at] != u'.' && !continuesToken(text, next);
    return text[at] != u'.' || (!closesInitials(text, at) && !closesAbbreviation(text, at));
}

bool closesQuoteOrBracket(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Close:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_InitialQuote:
        return true;
    default:
        return c == u'"' || c == u'\'';
    }
}

bool isSentenceMark(QChar c) { return c == u'.' || c == u'!' || c == u'?'; }

bool endsWithSentenceEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && closesQuoteOrBracket(text[end - 1]))
        --end;
    return end > 0 && isSentenceMark(text[end - 1]);
}

} // namespace SentenceEnds
