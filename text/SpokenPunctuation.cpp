#include "SpokenPunctuation.h"

#include "TextPatterns.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace SpokenPunctuation {

namespace {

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
            list.append({TextPatterns::compiled(pattern, TextPatterns::caseInsensitive), replacement, closes});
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
// closer does ('(he said "no")', "(see (above))") or a spoken hyphen. Recognisers write the
// pauses around "close quote" as commas: a comma right after the last word before the closer
// gives way to the marks after it ("hello, close quote, she said" is 'hello", she said'), and
// stays where none follows ('"hello," she said'); one after a question or exclamation mark
// goes whatever follows ('"why?", she said', '"fine!" then').
QString replaceClosing(const QString &text, const QRegularExpression &re, const QString &closer)
{
    return replaceEach(text, re, [&](QString &result, const QRegularExpressionMatch &match, qsizetype after) {
        if (result.size() >= 2 && result.back() == u',') {
            const QChar before = result[result.size() - 2];
            if ((!match.capturedView(1).isEmpty() && before.isLetterOrNumber()) || before == u'?' || before == u'!')
                result.chop(1);
        }
        result += closer;
        result += match.capturedView(1);
        if (after < text.size() && text[after] != u'\n' && !closerFollows(text, after)
            && !(match.capturedView(1).isEmpty() && gluedHyphenFollows(text, after)))
            result += u' ';
    });
}

} // namespace

QString replace(const QString &text)
{
    QString current = text;
    for (const BuiltIn &command : builtInCommands()) {
        current = command.closes ? replaceClosing(current, command.pattern, command.replacement)
                                 : replaceLiteral(current, command.pattern, command.replacement);
    }
    return current;
}

} // namespace SpokenPunctuation
