#include "ProfessionCommands.h"

#include "SentenceEnds.h"
#include "TextPatterns.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ProfessionCommands {

namespace {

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

} // namespace

QString replace(const QString &text, const QList<ProfessionData::VoiceCommand> &commands, char16_t sentenceBreak)
{
    QString current = text;
    for (const auto &command : commands) {
        if (command.spoken.isEmpty())
            continue;
        const QRegularExpression re(u"\\b"_s + QRegularExpression::escape(command.spoken) + QStringLiteral("\\b([.,!?;:]*)\\s*"),
                                    TextPatterns::caseInsensitive);
        // The command takes the white space after it, so an output that ends a sentence ("FADE
        // OUT.") is marked as doing so and followed by one space: "fade out next scene" is
        // "FADE OUT. Next scene" (a space at the end or before a line feed goes in the clean-up).
        QString output = command.output;
        if (SentenceEnds::endsWithSentenceEnd(output)) {
            if (sentenceBreak)
                output += QChar(sentenceBreak);
            output += u' ';
        }
        current = replaceAnchored(current, re, output, sentenceBreak);
    }
    return current;
}

} // namespace ProfessionCommands
