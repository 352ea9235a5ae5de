#include "SentenceEnds.h"

#include "CodePoints.h"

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
    static constexpr QLatin1StringView clitics[] = {QLatin1StringView("s"), QLatin1StringView("d"), QLatin1StringView("ll"),
                                                    QLatin1StringView("re"), QLatin1StringView("ve"), QLatin1StringView("m"),
                                                    QLatin1StringView("t")};
    if (end == i + 1 || (end < text.size() && text[end].isLetter()))
        return false;
    const QStringView ending = text.sliced(i + 1, end - i - 1);
    return std::any_of(std::begin(clitics), std::end(clitics),
                       [&](QLatin1StringView clitic) { return ending.compare(clitic, Qt::CaseInsensitive) == 0; });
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

// Whether the word at `i` is one that goes on with a sentence after a quotation that began
// it: a conjunction, a verb that reports the quotation or a pronoun, written in lower case
// ('"really?" she asked', '„wann?“ fragte er'), in the languages whose quotes the capital rule
// knows.
bool continuesAfterQuotation(QStringView text, qsizetype i)
{
    static constexpr std::u16string_view words[] = {
        // English
        u"and", u"or", u"but", u"nor", u"he", u"she", u"they", u"we", u"you", u"asked", u"said", u"says", u"asks",
        u"replied", u"cried", u"shouted",
        // German
        u"und", u"oder", u"aber", u"sondern", u"fragte", u"sagte", u"rief", u"antwortete", u"er", u"sie",
        // Danish
        u"og", u"eller", u"men", u"spurgte", u"sagde", u"råbte", u"svarede", u"han", u"hun",
        // French
        u"et", u"ou", u"mais", u"dit", u"demanda", u"cria", u"il", u"elle",
    };
    qsizetype end = i;
    while (end < text.size() && text[end].isLetter() && text[end].isLower())
        ++end;
    if (end == i || (end < text.size() && text[end].isLetterOrNumber()))
        return false;
    const std::u16string_view word(text.utf16() + i, std::size_t(end - i));
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Whether a French closing guillemet stands at `i` after its space ("quoi ? »"): a space, a
// no-break space or a narrow one, then "»" that no letter or digit follows (one that does opens
// a German quotation: "Warum? »Weil").
bool spacedClosingGuillemet(QStringView text, qsizetype i)
{
    if (i + 1 >= text.size() || text[i + 1] != u'\u00BB')
        return false;
    if (text[i] != u' ' && text[i] != u'\u00A0' && text[i] != u'\u202F')
        return false;
    return i + 2 == text.size() || !text[i + 2].isLetterOrNumber();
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

bool endsSentence(QStringView text, qsizetype at, char16_t sentenceBreak, bool quotedInSentence)
{
    qsizetype next = at + 1;
    while (next < text.size()) {
        if (closesQuoteOrBracket(text[next]) && !startsPossessive(text, next))
            ++next;
        else if (const qsizetype marker = footnoteMarkerLength(text, next); marker > 0)
            next += marker;
        else if (spacedClosingGuillemet(text, next))
            next += 2;
        else
            break;
    }
    const bool closed = next > at + 1;
    if (sentenceBreak && next < text.size() && text[next] == sentenceBreak)
        return true;
    if (closed && next < text.size() && (text[next] == u',' || text[next] == u';'))
        return false;
    // A quoted question or exclamation: the sentence goes on after the quotation when a word in
    // lower case follows one that opened inside the sentence ('he asked "why?" then left',
    // 'canté «hola!» y me fui'), and after one that began the sentence when that word continues
    // it (a conjunction, a reporting verb, a pronoun: '"really?" she asked'); any other word
    // begins a new sentence ('„Kommst du?“ Dann'). A full stop before the closer ends the
    // sentence whatever follows.
    if (closed && text[at] != u'.') {
        qsizetype word = next;
        while (word < text.size() && text[word] == u' ')
            ++word;
        if (word > next && word < text.size()
            && (quotedInSentence ? QChar::isLower(CodePoints::at(text, word)) : continuesAfterQuotation(text, word)))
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

bool opensQuotation(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    const QChar::Category category = c.category();
    const bool opening = category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote;
    const bool eitherWay = category == QChar::Punctuation_FinalQuote || c == u'"' || c == u'\'';
    if (!opening && !eitherWay)
        return false;
    if (i > 0) {
        const QChar before = text[i - 1];
        if (!before.isSpace() && before.category() != QChar::Punctuation_Open && before.category() != QChar::Punctuation_InitialQuote)
            return false;
    }
    return opening || (i + 1 < text.size() && !text[i + 1].isSpace());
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
