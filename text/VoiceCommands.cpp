#include "VoiceCommands.h"

#include "Config.h"
#include "DeveloperText.h"
#include "NumberWords.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace VoiceCommands {

namespace {

// Patterns read "\s", "\b" and "\w" the Unicode way, as the transcripts are Unicode.
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto caseInsensitive = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

struct BuiltIn {
    QRegularExpression pattern;
    QString replacement;
    // "close quote", "close paren": the marks after the phrase are kept, then one space.
    bool closes = false;
};

// The spoken punctuation and line commands, applied in this order. A punctuation mark gets one
// space after it; line breaks, tabs and the other marks are inserted alone ("open quote"
// brings its own space before the mark). A closing quote or parenthesis keeps the marks spoken
// after it, which are replaced before it ("close quote comma she said" is '", she said'), and
// gets one space after them, unless the line or text ends there or another closer follows. A
// command takes the spaces and tabs around it, never a line feed: "comma new line" must keep
// the line break that "new line" put there before "comma" is replaced.
const QList<BuiltIn> &builtInCommands()
{
    static const QList<BuiltIn> commands = [] {
        const QList<QPair<QString, QString>> table = {
            {QStringLiteral("new paragraph"), QStringLiteral("\n\n")},
            {QStringLiteral("new line"), QStringLiteral("\n")},
            {QStringLiteral("next line"), QStringLiteral("\n")},
            {QStringLiteral("exclamation mark"), QStringLiteral("!")},
            {QStringLiteral("exclamation point"), QStringLiteral("!")},
            {QStringLiteral("question mark"), QStringLiteral("?")},
            {QStringLiteral("full stop"), QStringLiteral(".")},
            {QStringLiteral("period"), QStringLiteral(".")},
            {QStringLiteral("comma"), QStringLiteral(",")},
            {QStringLiteral("colon"), QStringLiteral(":")},
            {QStringLiteral("semicolon"), QStringLiteral(";")},
            {QStringLiteral("dash"), QStringLiteral(" \u2014 ")},
            {QStringLiteral("hyphen"), QStringLiteral("-")},
            {QStringLiteral("open quote"), QStringLiteral(" \"")},
            {QStringLiteral("close quote"), QStringLiteral("\"")},
            {QStringLiteral("open paren"), QStringLiteral(" (")},
            {QStringLiteral("close paren"), QStringLiteral(")")},
            {QStringLiteral("ellipsis"), QStringLiteral("...")},
            {QStringLiteral("tab"), QStringLiteral("\t")},
        };
        static const QStringList punctuation = {QStringLiteral("."), QStringLiteral(","), QStringLiteral("!"),
                                                QStringLiteral("?"), QStringLiteral(":"), QStringLiteral(";")};
        // White space but the line feed ("[^\S\n]"), its characters listed: a class made with a
        // Unicode property keeps the engine from skipping to where a match can begin, and a
        // megabyte of line feeds took a fifth of a second per command.
        static const QString blank = QStringLiteral(
            "[\\t\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]*");
        QList<BuiltIn> list;
        for (const auto &[phrase, output] : table) {
            const bool closes = output == u"\""_s || output == u")"_s;
            const QString pattern = blank + QStringLiteral("\\b") + QRegularExpression::escape(phrase)
                                    + (closes ? QStringLiteral("\\b([.,!?;:]*)") : QStringLiteral("\\b[.,!?;:]*")) + blank;
            const QString replacement = punctuation.contains(output) ? output + QLatin1Char(' ') : output;
            list.append({compiled(pattern, caseInsensitive), replacement, closes});
        }
        return list;
    }();
    return commands;
}

// Every match of `re` replaced by what `write` appends to the result for it (given the match
// and the text's position after it); the text as it is when nothing matches.
template <typename Write>
QString replaceEach(const QString &text, const QRegularExpression &re, Write write)
{
    if (!re.isValid())
        return text;
    QString result;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        write(result, match, last);
    }
    if (last == 0)
        return text;
    result += QStringView(text).mid(last);
    return result;
}

// Every match of `re` replaced by `with`, taken literally: outputs of profession commands may
// hold "$", "\" or digits that must reach the text as they are.
QString replaceLiteral(const QString &text, const QRegularExpression &re, const QString &with)
{
    return replaceEach(text, re, [&](QString &result, const QRegularExpressionMatch &, qsizetype) { result += with; });
}

// The spoken commands that close a quote or a parenthesis.
const std::array<QStringView, 2> closingPhrases = {u"close quote", u"close paren"};

// Whether a closing quote or bracket stands at `i`, or a closing command that will write one
// ("close paren close paren" is "))", whichever of the two is replaced first).
bool closerFollows(QStringView text, qsizetype i)
{
    if (text[i] == u'"' || text[i] == u')')
        return true;
    for (const QStringView phrase : closingPhrases) {
        const qsizetype end = i + phrase.size();
        if (text.sliced(i).startsWith(phrase, Qt::CaseInsensitive) && (end == text.size() || !text[end].isLetterOrNumber()))
            return true;
    }
    return false;
}

// Whether a hyphen glued to what follows it stands at `i`, as the spoken "hyphen" writes one:
// it joins the closer before it to that ("hidden)-open"), as it joins two words.
bool gluedHyphenFollows(QStringView text, qsizetype i)
{
    return text[i] == u'-' && (i + 1 == text.size() || !text[i + 1].isSpace());
}

// Every match of a closing command's `re` replaced by `closer`, the marks after the phrase
// (its first capture) and one space, unless the text ends there, a line feed follows, another
// closer does ('(he said "no")', "(see (above))") or a spoken hyphen.
QString replaceClosing(const QString &text, const QRegularExpression &re, const QString &closer)
{
    return replaceEach(text, re, [&](QString &result, const QRegularExpressionMatch &match, qsizetype after) {
        result += closer;
        result += match.capturedView(1);
        if (after < text.size() && text[after] != u'\n' && !closerFollows(text, after)
            && !(match.capturedView(1).isEmpty() && gluedHyphenFollows(text, after)))
            result += u' ';
    });
}

// Whether a command's output closes what stands before it and so is written against it: one
// that begins with a closing quote or bracket ("end quote" writes '" ') or a footnote's
// marker ("[^] ").
bool attachesToTextBefore(const QString &output)
{
    const QChar first = output.front();
    return first == u'"' || first.category() == QChar::Punctuation_Close || first.category() == QChar::Punctuation_FinalQuote
        || output.startsWith(u"[^"_s);
}

// Whether `output` is a dash and nothing else ("–", "—", "-").
bool isLoneDash(const QString &output)
{
    return output.size() == 1 && output.front().category() == QChar::Punctuation_Dash;
}

// Every match of `occurrence` (a profession command's phrase, the marks after it as its first
// capture, and the white space after them) that stands at the start of the text or after the
// end of a sentence, clause or line (".", "!", "?", ":", ";", a line feed; the mark perhaps
// followed by `sentenceBreak`, standing after a command's output), with the white space before
// it, replaced by `with` taken literally (with one space or line feed before it where `with`
// begins with none). This is the pattern "(?:^|(?<=[.!?:;\n]))\s*" followed by the occurrence,
// found without its cost: tried from every position, the pattern walked a run of line feeds
// again from each of them (a quarter of a megabyte of them took minutes).
QString replaceAnchored(const QString &text, const QRegularExpression &occurrence, const QString &with, char16_t sentenceBreak)
{
    if (!occurrence.isValid())
        return text;
    const auto isAnchorMark = [](QChar c) { return QStringView(u".!?:;\n").contains(c); };
    const auto anchoredAt = [&](qsizetype p) {
        if (p == 0 || isAnchorMark(text[p - 1]))
            return true;
        return sentenceBreak && text[p - 1] == sentenceBreak && p >= 2 && isAnchorMark(text[p - 2]);
    };
    // Each search from a new place would check the whole text for valid UTF-16 again: it is
    // checked once (an invalid one matches nothing, as it would not in one global match).
    if (!QStringView(text).isValidUtf16())
        return text;
    QString result;
    qsizetype copied = 0; // the text before this is in the result, or consumed by a match
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch match = occurrence.match(text, from, QRegularExpression::NormalMatch,
                                                               QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch() || match.capturedLength() == 0)
            break;
        const qsizetype phrase = match.capturedStart();
        // The white space before the phrase, back to the end of the last match at most; the
        // match begins at its first anchored position.
        qsizetype start = phrase;
        while (start > copied && text[start - 1].isSpace())
            --start;
        if (!anchoredAt(start)) {
            // Past a line feed of the run every position is anchored.
            const qsizetype lineFeed = QStringView(text).sliced(start, phrase - start).indexOf(u'\n');
            start = lineFeed < 0 ? phrase : start + lineFeed + 1;
        }
        if (!anchoredAt(start)) {
            from = phrase + 1;
            continue;
        }
        result += QStringView(text).sliced(copied, start - copied);
        // An output that begins with no white space of its own keeps the text before it apart:
        // one space after a sentence's mark ("Open. Hi there!"), a line feed where one was. One
        // that closes what stands before it, a quote or a footnote's marker, stands against it
        // ('started." Then', "coffee.[^] Then"). A dash spaced from the text before it is spaced
        // from the word after it too ("Second. – Meeting"), as the spoken dash is.
        bool spacedBefore = false;
        if (start > 0 && start < phrase && text[start - 1] != u'\n' && !with.isEmpty() && !with.front().isSpace()) {
            if (QStringView(text).sliced(start, phrase - start).contains(u'\n')) {
                result += u'\n';
            } else if (!attachesToTextBefore(with)) {
                result += u' ';
                spacedBefore = true;
            }
        }
        // An output that closes keeps a comma or semicolon written after the phrase, as a spoken
        // closer does ('started: end quote, then' is 'started:", then'). A sentence's mark
        // there is the recogniser's end of the utterance ("footnote."), and goes, as it does
        // after any other output.
        const QStringView marks = match.capturedView(1);
        const bool keepsMarks = !marks.isEmpty() && std::all_of(marks.begin(), marks.end(), [](QChar c) {
            return c == u',' || c == u';';
        });
        if (keepsMarks && attachesToTextBefore(with)) {
            qsizetype body = with.size();
            while (body > 0 && with[body - 1].isSpace())
                --body;
            result += QStringView(with).first(body);
            result += marks;
            result += QStringView(with).sliced(body);
        } else {
            result += with;
        }
        copied = match.capturedEnd();
        if (spacedBefore && isLoneDash(with) && copied < text.size() && text[copied] != u'\n'
            && !match.capturedView().contains(u'\n'))
            result += u' ';
        from = copied;
    }
    if (copied == 0 && result.isEmpty())
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Spaces (Unicode space separators) and tabs trimmed at both ends; line feeds stay.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Runs of the same mark made one mark. Exactly three full stops are an ellipsis (spoken
// "ellipsis" or written by the recogniser) and survive.
QString collapseRepeatedMarks(const QString &text)
{
    static const QRegularExpression runs = compiled(QStringLiteral("([.!?;:,])\\1+"), {});
    QString result;
    qsizetype last = 0;
    auto it = runs.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += match.captured() == QLatin1String("...") ? match.captured() : match.captured(1);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

QString cleanUp(QString text)
{
    static const QRegularExpression spaceRuns = compiled(QStringLiteral("[^\\S\\n\\t]+"), unicode);
    static const QRegularExpression spacesBeforeLineFeed = compiled(QStringLiteral(" +\\n"), {});
    // Only spaces and tabs before a mark go: a line break the user dictated stays.
    static const QRegularExpression spaceBeforeMark = compiled(QStringLiteral("[^\\S\\n]+([.,!?;:])"), unicode);
    text.replace(spaceRuns, QStringLiteral(" "));
    text.replace(spacesBeforeLineFeed, QStringLiteral("\n"));
    text.replace(spaceBeforeMark, QStringLiteral("\\1"));
    return collapseRepeatedMarks(text);
}

QString upperCased(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1).toUpper(); }

// Stands right after a command's output that ends a sentence while the text is processed, and
// is gone before the text leaves process(): a noncharacter the transcript does not hold (one of
// U+FDD0..U+FDEF, U+FFFE, U+FFFF), so that one the transcript does hold stays. 0: none (all
// taken; the outputs go unmarked).
char16_t freeNoncharacter(QStringView text)
{
    std::array<bool, 34> taken{};
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFDD0 && u <= 0xFDEF)
            taken[u - 0xFDD0] = true;
        else if (u >= 0xFFFE)
            taken[32 + (u - 0xFFFE)] = true;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!taken[i])
            return i < 32 ? char16_t(0xFDD0 + i) : char16_t(0xFFFE + (i - 32));
    }
    return 0;
}

// Closing quotes and brackets, which may stand between a sentence's last mark and what follows
// ('He said "go." then', '„Kommst du?“ Dann', '»Hvad?« Så'): any quotation mark counts, as
// German and Danish close their quotes with “ and «, which Unicode files as opening ones.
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

// Whether `text` ends with ".", "!" or "?", closing quotes or brackets after it allowed.
bool endsWithSentenceEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && closesQuoteOrBracket(text[end - 1]))
        --end;
    return end > 0 && isSentenceMark(text[end - 1]);
}

// The code point that starts at `i` (a lone surrogate as it is); `length` gets its UTF-16 units.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype *length = nullptr)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    if (length)
        *length = 1;
    return c.unicode();
}

} // namespace

const QHash<QString, QString> &editCommands()
{
    static const QHash<QString, QString> commands = {
        {QStringLiteral("delete that"), QStringLiteral("undo")},
        {QStringLiteral("undo that"), QStringLiteral("undo")},
        {QStringLiteral("select all"), QStringLiteral("select_all")},
        {QStringLiteral("copy that"), QStringLiteral("copy_last")},
    };
    return commands;
}

Settings currentSettings()
{
    Config &config = Config::shared();
    return Settings{ProfessionData::forProfession(config.profession()).voiceCommands, config.autoCapitalize(), nullptr};
}

Result process(const QString &text, const std::optional<QString> &bundleIdentifier)
{
    return process(text, bundleIdentifier, currentSettings());
}

Result process(const QString &text, const std::optional<QString> &bundleIdentifier, const Settings &settings)
{
    QString current = trimSpacesAndTabs(text);
    if (current.isEmpty())
        return {text, {}};

    QString key = current.toLower();
    qsizetype keyStart = 0;
    qsizetype keyEnd = key.size();
    while (keyStart < keyEnd && key[keyStart] == u'.')
        ++keyStart;
    while (keyEnd > keyStart && key[keyEnd - 1] == u'.')
        --keyEnd;
    key = key.mid(keyStart, keyEnd - keyStart);

    const auto edit = editCommands().constFind(key);
    if (edit != editCommands().constEnd())
        return {QString(), {edit.value()}};

    for (const auto &command : settings.professionCommands) {
        if (!command.spoken.isEmpty() && command.spoken.toLower() == key)
            return {command.output, {}};
    }
    const char16_t sentenceBreak = freeNoncharacter(current);
    for (const auto &command : settings.professionCommands) {
        if (command.spoken.isEmpty())
            continue;
        const QRegularExpression re(u"\\b"_s + QRegularExpression::escape(command.spoken) + QStringLiteral("\\b([.,!?;:]*)\\s*"),
                                    caseInsensitive);
        // The command takes the white space after it, so an output that ends a sentence ("FADE
        // OUT.") is marked as doing so and followed by one space: "fade out next scene" is
        // "FADE OUT. Next scene" (a space at the end or before a line feed goes in the clean-up).
        QString output = command.output;
        if (endsWithSentenceEnd(output)) {
            if (sentenceBreak)
                output += QChar(sentenceBreak);
            output += u' ';
        }
        current = replaceAnchored(current, re, output, sentenceBreak);
    }

    for (const BuiltIn &command : builtInCommands()) {
        current = command.closes ? replaceClosing(current, command.pattern, command.replacement)
                                 : replaceLiteral(current, command.pattern, command.replacement);
    }

    current = formatNumberedLists(current, sentenceBreak);

    const bool commandLine = bundleIdentifier && isDeveloperApp(*bundleIdentifier)
        && formatCommandLine(current, settings.knownCommands ? *settings.knownCommands : installedCommands()).has_value();
    if (!commandLine)
        current = capitalizeSentences(current, settings.autoCapitalize, sentenceBreak);
    if (sentenceBreak)
        current.remove(QChar(sentenceBreak));

    return {trimSpacesAndTabs(cleanUp(current)), {}};
}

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

// The code point that ends right before `end` (a lone surrogate as it is); `length` gets its
// UTF-16 units.
char32_t codePointBefore(QStringView text, qsizetype end, qsizetype *length)
{
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[end - 2], c);
    }
    *length = 1;
    return c.unicode();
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
        while (p > 0 && QChar::isMark(codePointBefore(text, p, &length)))
            p -= length;
        if (p == 0 || !QChar::isLetter(codePointBefore(text, p, &length)))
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

// Whether the full stop at `at` closes an abbreviation that stands before what it names or
// counts, and so ends no sentence: a title ("Prof.", "Dr.", "Mrs."), a reference ("p.",
// "pp.", "Fig.", "Vol.", "cf.", "vs."), an amount's "approx." or "ca.", a month ("jan.",
// "Sept."), "Ph.D." and "No." written as the number sign ("the No. 5 bus"; "no." is the answer
// that ends a sentence, and so is "No." at a sentence's start).
bool closesPrefixAbbreviation(QStringView text, qsizetype at)
{
    static const QSet<QString> abbreviations = {
        u"mr"_s, u"mrs"_s, u"ms"_s, u"dr"_s, u"prof"_s, u"p"_s, u"pp"_s, u"fig"_s, u"vol"_s, u"cf"_s, u"vs"_s,
        u"approx"_s, u"ca"_s, u"ph.d"_s, u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"jun"_s, u"jul"_s, u"aug"_s,
        u"sep"_s, u"sept"_s, u"oct"_s, u"nov"_s, u"dec"_s,
    };
    qsizetype start = at;
    while (start > 0 && at - start < 6 && (text[start - 1].isLetter() || text[start - 1] == u'.'))
        --start;
    if (start == at || (start > 0 && text[start - 1].isLetterOrNumber()))
        return false;
    const QString word = text.sliced(start, at - start).toString();
    if (word == u"No") {
        qsizetype before = start;
        while (before > 0 && text[before - 1].isSpace())
            --before;
        return before > 0 && (text[before - 1].isLetterOrNumber() || text[before - 1] == u',');
    }
    return abbreviations.contains(word.toLower());
}

// Whether the character at `i`, right after a "!" or "?", goes on with a token the mark is
// part of: a letter or a digit, or ASCII punctuation ("example.com/find?q=abc", "x.io/a!b",
// "a!=b", "x?.y"). An emoji, an ellipsis, a dash or a quote does not ("wow!😀 great").
bool continuesToken(QStringView text, qsizetype i)
{
    const char32_t c = codePointAt(text, i);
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

// Whether the ".", "!" or "?" at `at` ends a sentence. It does when the text ends after it, when
// white space follows it, and when a closing quote or bracket or a footnote's marker follows it
// directly, whatever comes next ('He said "hello."then left' is two sentences), but a comma or
// semicolon ("etc.), then"); an apostrophe before a clitic is no quote ("Inc.'s" goes on). A
// full stop that closes an abbreviation of single letters ("e.g.", "i.e.", "U.S.") ends none. A
// full stop followed directly by anything else is inside a number, a domain or an abbreviation
// ("3.5", "example.com", "e.g"), and so is a "!" or "?" followed by what goes on with a token
// (continuesToken: "example.com/find?q=abc"); both end one where a command's output ended
// (sentenceBreak).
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
    return text[at] != u'.' || (!closesInitials(text, at) && !closesPrefixAbbreviation(text, at));
}

// Whether a web or e-mail address begins at `i` ("http://…", "www.…", "kim@example.com"): it
// keeps its letter case at a sentence's start.
bool startsAddress(const QString &text, qsizetype i)
{
    static const QRegularExpression address = compiled(
        QStringLiteral(R"((?:https?://|ftp://|mailto:|www\.|[\w.+-]{1,64}@[\w-]{1,63}\.))"), caseInsensitive);
    // Matched on the word's first characters alone: a match on the whole text would check all of
    // it for valid UTF-16 at every sentence's start.
    const QString start = text.mid(i, 136);
    return address.match(start, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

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

// The grapheme clusters of `text` that begin its sentences, as [start, end) in it.
QList<QPair<qsizetype, qsizetype>> sentenceCapitals(const QString &text, bool capitalizeFirst, char16_t sentenceBreak)
{
    bool capitalizeNext = capitalizeFirst;
    bool listItem = false; // the capital waits for a numbered list item's first word
    bool lineStart = true; // the capital waits at the text's or a line's start, no sentence's mark
    bool bareLine = true; // the line holds only white space and closers so far
    QList<QPair<qsizetype, qsizetype>> capitals;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        const qsizetype clusterStart = start;
        start = end;
        if (cluster.isEmpty())
            continue;
        const char32_t first = codePointAt(cluster, 0);
        const bool leadingCloser = bareLine && cluster.size() == 1 && closesAt(text, clusterStart);
        bareLine = cluster == u"\n" || (bareLine && (leadingCloser || (cluster.size() == 1 && isSpaceOrTab(cluster[0]))));
        // A number that begins a sentence takes the place of its capital: "It was fine. 3 people
        // came", "See p. 12 for details". (A numbered list's item gets its capital from the list.)
        if (capitalizeNext && QChar::isNumber(first)) {
            capitalizeNext = false;
            continue;
        }
        if (capitalizeNext && QChar::isLetter(first) && startsAddress(text, clusterStart)) {
            capitalizeNext = false;
            continue;
        }
        if (capitalizeNext && QChar::isLetter(first)) {
            capitals.append({clusterStart, end});
            capitalizeNext = false;
            continue;
        }
        // A comma or semicolon before the first word goes on with a sentence begun before it
        // (":), early", "\", milk"); a list item's first word keeps its capital ("1., New").
        // So does a closer that begins a line, ending a quotation or a bracket opened before it
        // ('" eggs', ") office"); one after an opener on the line closes that ("- [ ] Eggs").
        if (capitalizeNext && !listItem && (cluster == u"," || cluster == u";")) {
            capitalizeNext = false;
            continue;
        }
        if (capitalizeNext && lineStart && !listItem && leadingCloser) {
            capitalizeNext = false;
            continue;
        }
        if (cluster == u"\n" || (cluster.size() == 1 && isSentenceMark(cluster[0]) && endsSentence(text, clusterStart, sentenceBreak))) {
            capitalizeNext = true;
            listItem = false;
            lineStart = cluster == u"\n";
        } else if (cluster == u"." && closesListMarker(text, clusterStart)) {
            capitalizeNext = true;
            listItem = true;
        }
    }
    return capitals;
}

} // namespace

QString capitalizeSentences(const QString &text, bool capitalizeFirst)
{
    return capitalizeSentences(text, capitalizeFirst, 0);
}

QString capitalizeSentences(const QString &text, bool capitalizeFirst, char16_t sentenceBreak)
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
    result.reserve(text.size());
    qsizetype copied = 0; // the text before this is in the result
    for (const auto &[first, last] : sentenceCapitals(read, capitalizeFirst, sentenceBreak)) {
        const qsizetype from = hasEscapes ? origin[first] : first;
        const qsizetype to = hasEscapes ? origin[last - 1] + 1 : last;
        result += QStringView(text).mid(copied, from - copied);
        result += QStringView(text).mid(from, to - from).toString().toUpper();
        copied = to;
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString capitalizeFirstLetter(const QString &text)
{
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t codePoint = codePointAt(text, i, &length);
        if (QChar::isLetter(codePoint))
            return text.left(i) + upperCased(codePoint) + text.mid(i + length);
        i += length;
    }
    return text;
}

QString formatNumberedLists(const QString &text)
{
    return formatNumberedLists(text, 0);
}

QString formatNumberedLists(const QString &text, char16_t sentenceBreak)
{
    static const QRegularExpression marker = compiled(
        QStringLiteral("\\bnumber\\s+(\\d{1,3}|") + NumberWords::pattern() + QStringLiteral(")\\b(\\s*[.,:;])?\\s*"),
        caseInsensitive);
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
            const char32_t next = codePointAt(text, match.capturedEnd());
            breakAfter = QChar::isLetter(next) && QChar::isUpper(next);
        }
        candidates.append({match.capturedStart(), match.capturedEnd(), *value, atBoundary, breakAfter});
    }

    const qsizetype n = candidates.size();
    QList<bool> accepted(n, false);
    bool any = false;
    for (qsizetype i = 0; i < n;) {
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
        result += inList ? capitalizeFirstLetter(between) : between;
        while (!result.isEmpty() && (result.back() == u' ' || result.back() == u'\t'))
            result.chop(1);
        if (!result.isEmpty() && result.back() != u'\n')
            result += QLatin1Char('\n');
        result += QString::number(candidate.value) + QStringLiteral(". ");
        position = candidate.end;
        inList = true;
    }
    result += capitalizeFirstLetter(text.mid(position));
    return result;
}

} // namespace VoiceCommands
