#include "RewriteCleanup.h"

#include "AppLog.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

// Tested in this order against the start of the lower-cased answer; at most one is removed.
constexpr std::array<QLatin1String, 14> kLabels = {
    QLatin1String("polished text:"),           QLatin1String("polished:"),
    QLatin1String("output:"),                  QLatin1String("result:"),
    QLatin1String("here is the polished text:"), QLatin1String("here is the text:"),
    QLatin1String("here's the polished text:"), QLatin1String("here's the text:"),
    QLatin1String("corrected text:"),          QLatin1String("cleaned up text:"),
    QLatin1String("cleaned text:"),            QLatin1String("rewritten text:"),
    QLatin1String("revised text:"),            QLatin1String("edited text:")};

// Phrases of a model explaining itself instead of answering; two or more of them mark an
// answer that reasons before the result.
constexpr std::array<QLatin1String, 16> kReasoningMarkers = {
    QLatin1String("i'm going to"),          QLatin1String("i will"),
    QLatin1String("since "),                QLatin1String("however,"),
    QLatin1String("given the"),             QLatin1String("without more context"),
    QLatin1String("assuming "),             QLatin1String("the polished text remains:"),
    QLatin1String("the corrected text is:"), QLatin1String("speech recognition"),
    QLatin1String("custom terms"),          QLatin1String("vocabulary"),
    QLatin1String("doesn't match"),         QLatin1String("challenging to correct"),
    QLatin1String("provided vocabulary"),   QLatin1String("uncertain parts")};

constexpr std::array<QLatin1String, 8> kRefusalPhrases = {
    QLatin1String("i can't"),      QLatin1String("i cannot"),
    QLatin1String("i'm unable"),   QLatin1String("i am unable"),
    QLatin1String("as an ai"),     QLatin1String("content policy"),
    QLatin1String("explicit content"), QLatin1String("inappropriate")};

// Trimmed of white space and line breaks at both ends.
QString trimmed(const QString &text)
{
    return text.trimmed();
}

// Markers found in `lower`, leaving out those the user dictated.
int countMarkers(const QString &lower, const QString &dictationLower)
{
    int count = 0;
    for (const QLatin1String marker : kReasoningMarkers)
        if (lower.contains(marker) && !dictationLower.contains(marker))
            ++count;
    return count;
}

qsizetype wordCount(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

} // namespace

namespace RewriteCleanup {

std::optional<QString> cleanOutput(const QString &output, const QString &dictation)
{
    const QString dictationLower = dictation.toLower();
    QString text = trimmed(output);

    const QString lower = text.toLower();
    for (const QLatin1String label : kLabels) {
        if (!lower.startsWith(label))
            continue;
        // A user who said "result we won" keeps their word: a label whose words (without the
        // colon) were dictated is no label.
        if (!dictationLower.contains(label.chopped(1)))
            text = trimmed(text.mid(label.size()));
        break;
    }

    if (countMarkers(text.toLower(), dictationLower) >= 2) {
        QStringList pieces;
        for (const QString &piece : text.split(u'\n')) {
            const QString line = trimmed(piece);
            if (!line.isEmpty())
                pieces.append(line);
        }
        if (pieces.size() >= 2 && countMarkers(pieces.last().toLower(), dictationLower) == 0) {
            const QString &last = pieces.last();
            if (wordCount(last) * 2 < wordCount(dictation)) {
                appLog(QStringLiteral("[Murmo] Reasoning strip would keep only '%1' — returning raw").arg(last));
                return std::nullopt;
            }
            appLog(QStringLiteral("[Murmo] Stripped LLM reasoning, kept last line: '%1'").arg(last));
            text = last;
        }
    }

    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.mid(1, text.size() - 2);

    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isRefusal(const QString &cleaned, const QString &dictation)
{
    const QString lower = cleaned.toLower();
    bool phrase = false;
    for (const QLatin1String refusal : kRefusalPhrases)
        phrase = phrase || lower.contains(refusal);
    return phrase && characterCount(cleaned) > 2 * characterCount(dictation);
}

} // namespace RewriteCleanup
