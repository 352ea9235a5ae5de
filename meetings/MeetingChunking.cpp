#include "MeetingChunking.h"

#include "Graphemes.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using MeetingChunking::secondsBetween;

enum class CutReason { none, silence, maxInterval };

// The cut rule both streams share. Before `timing.minInterval` since `lastCut` nothing happens
// (the silence run is neither started nor cleared); after it a level below the silence level
// starts the run and any other clears it, and a full silence run or the maximum interval cuts.
// A cut moves `lastCut` to `now` and ends the run.
CutReason checkCut(QDateTime &lastCut, std::optional<QDateTime> &silenceStart, const QDateTime &now, float level,
                   const MicChunkTiming &timing)
{
    const double elapsed = secondsBetween(lastCut, now);
    if (elapsed < timing.minInterval)
        return CutReason::none;
    if (level < kChunkSilenceLevel) {
        if (!silenceStart)
            silenceStart = now;
    } else {
        silenceStart.reset();
    }
    const bool silenceCut = silenceStart && secondsBetween(*silenceStart, now) >= timing.silenceNeeded;
    if (!silenceCut && elapsed < timing.maxInterval)
        return CutReason::none;
    lastCut = now;
    silenceStart.reset();
    return silenceCut ? CutReason::silence : CutReason::maxInterval;
}

} // namespace

MicChunkTiming MicChunkTiming::forMode(MeetingMode mode)
{
    if (mode == MeetingMode::transcription)
        return {0.5, 0.2, 2.0};
    return {2.0, 0.8, 10.0};
}

std::optional<MicChunkRule::Cut> MicChunkRule::check(const QDateTime &now, float level, const MicChunkTiming &timing)
{
    if (!lastChunkTime)
        return std::nullopt;
    const QDateTime chunkStart = *lastChunkTime;
    const CutReason reason = checkCut(*lastChunkTime, silenceStartTime, now, level, timing);
    if (reason == CutReason::none)
        return std::nullopt;
    return Cut{reason == CutReason::silence ? u"silence"_s : u"max interval"_s, secondsBetween(chunkStart, now),
               chunkStart};
}

bool ChunkTrigger::shouldCut(const QDateTime &now, float level)
{
    if (!lastCut) {
        rearm(now);
        return false;
    }
    return checkCut(*lastCut, silenceStart, now, level, timing) != CutReason::none;
}

void ChunkTrigger::rearm(const QDateTime &now)
{
    lastCut = now;
    silenceStart.reset();
}

namespace MeetingChunking {

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QString removeFillerPhrases(const QString &text)
{
    // The hesitation sounds must stand as words of their own, so that "ahead", "umbrella" and
    // "hmmm" keep their letters. The two mid-sentence fillers take the comma before them and
    // the space after them with them; a single space keeps the neighbouring words apart.
    struct Rule {
        QRegularExpression pattern;
        QString replacement;
    };
    // Unicode properties for every pattern: without them \b and \w know only ASCII letters, and
    // "ahí" or "ahşap" would lose their first letters.
    constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
    static const std::array<Rule, 8> rules = {{
        {QRegularExpression(uR"(\b[Uu]h\b,?\s*)"_s, unicode), QString()},
        {QRegularExpression(uR"(\b[Uu]m\b,?\s*)"_s, unicode), QString()},
        {QRegularExpression(uR"(\b[Aa]h\b,?\s*)"_s, unicode), QString()},
        {QRegularExpression(uR"(\b[Hh]mm\b,?\s*)"_s, unicode), QString()},
        {QRegularExpression(uR"(,\s*you know,?\s*)"_s, unicode), u" "_s},
        {QRegularExpression(uR"(,\s*like,?\s*(?=\w))"_s, unicode), u" "_s},
        {QRegularExpression(uR"(\s{2,})"_s, unicode), u" "_s},
        {QRegularExpression(uR"(^[,\s]+)"_s, unicode), QString()},
    }};
    QString result = text;
    for (const Rule &rule : rules)
        result.replace(rule.pattern, rule.replacement);
    return result.trimmed();
}

const QSet<QString> &hallucinationPhrases()
{
    static const QSet<QString> phrases = {
        u"thank you"_s, u"thanks"_s, u"thank you."_s, u"thanks."_s, u"thank you for watching"_s,
        u"thanks for watching"_s, u"bye"_s, u"bye."_s, u"goodbye"_s, u"goodbye."_s, u"okay"_s, u"okay."_s,
        u"ok"_s, u"ok."_s, u"right"_s, u"right."_s, u"yeah"_s, u"yeah."_s, u"yes"_s, u"yes."_s, u"no"_s,
        u"no."_s, u"hmm"_s, u"hmm."_s, u"hm"_s, u"uh"_s, u"um"_s, u"uh."_s, u"um."_s, u"you"_s, u"you."_s,
        u"so"_s, u"so."_s, u"and"_s, u"the"_s, u"i"_s, u"a"_s, u"."_s, u".."_s, u"..."_s, u","_s, u" "_s,
        u"thank you so much"_s, u"subscribe"_s, u"like and subscribe"_s, u"see you next time"_s,
        u"please subscribe"_s, u"thanks for listening"_s, u"amen"_s, u"amen."_s, u"got it"_s, u"got it."_s,
    };
    return phrases;
}

bool isHallucination(const QString &text)
{
    const QString lower = text.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (begin < end && trimmable(lower[begin]))
        ++begin;
    while (end > begin && trimmable(lower[end - 1]))
        --end;
    const QString core = lower.mid(begin, end - begin);
    if (Graphemes::characterCount(core) < 3) // characters as seen: 👍🏽 is one, not four units
        return true;
    const QSet<QString> &phrases = hallucinationPhrases();
    return phrases.contains(core) || phrases.contains(lower.trimmed());
}

QStringList wordTokens(const QString &text)
{
    QStringList words;
    QString current;
    const QString lower = text.toLower();
    for (char32_t c : lower.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool isRepeatOfRecent(const QString &text, const QStringList &others)
{
    const QStringList words = wordTokens(text);
    if (words.size() < 3)
        return false;
    for (const QString &other : others) {
        const QStringList otherWords = wordTokens(other);
        const QSet<QString> otherSet(otherWords.begin(), otherWords.end());
        qsizetype shared = 0;
        for (const QString &word : words)
            shared += otherSet.contains(word) ? 1 : 0;
        if (double(shared) / double(words.size()) >= 0.6)
            return true;
    }
    return false;
}

float rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    float sum = 0;
    for (float x : samples)
        sum += x * x;
    return std::sqrt(sum / float(samples.size()));
}

Speaker youSpeaker()
{
    return Speaker{0, u"You"_s, u"Y"_s, speakerPalette()[0]};
}

Speaker transcriptionMicSpeaker()
{
    return Speaker{0, u"Speaker 1"_s, u"A"_s, speakerPalette()[0]};
}

Speaker transcriptionCallSpeaker()
{
    return Speaker{1, u"Speaker 1"_s, u"A"_s, speakerPalette()[1]};
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1); // QString::number ignores the locale
}

} // namespace MeetingChunking
