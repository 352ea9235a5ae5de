/*
 * Holds the state that cloud transcription shares between threads (keys, provider, recent texts,
 * term counts) and turns recogniser output into text fit to insert. A raw transcript can be tested
 * by isHallucination() and tidied by cleanTranscript(), which collapses loops through
 * removeRepeats(). updateTermFrequency() records a text and saves the counts that rankTerms()
 * later uses to order vocabulary. mutex_ guards the shared state and is released before file or
 * network work; the counts must also have passed through termsLoad_ before they are used.
 * preconnect() opens connections ahead of a request, at a limited rate.
 */
#include "Transcriber.h"
#include "CappedJson.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "Config.h"
#include "DataFolder.h"
#include "DeveloperText.h"
#include "HttpClient.h"
#include "Tasks.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Spaces and tabs, not line breaks.
bool isSpaceOrTab(QChar c)
{
    // The Unicode category covers more than the ASCII space, for example the no-break space.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Unlike QString::trimmed(), this keeps line breaks at either end. Text made only of spaces and
// tabs comes back empty, as the two indexes meet.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The phrases and prefixes are compared with the normalised transcript.
const QString kSubtitleDomain = u"amara.org"_s;

const QStringList kOutroPrefixes = {
    u"thank you"_s, u"thanks for"_s, u"subscribe"_s, u"like and subscribe"_s, u"subtitles by"_s,
    u"translated by"_s, u"copyright"_s, u"don't forget to"_s, u"please like"_s, u"please subscribe"_s,
};

// A copy in storage of its own. State that is changed in place (the history, the counts) never
// shares storage with a caller: Qt's implicit sharing checks its reference count without
// acquire ordering, so a block dropped on one thread and changed in place on another races.
QString unshared(const QString &text)
{
    // The null test keeps a null string null; the copying constructor would make it an empty,
    // non-null one.
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

// The space belongs to the set so that stripping passes through mixed runs: "bye . !" shrinks to
// "bye" in one scan.
bool isEdgeCharacter(QChar c)
{
    return c == u'.' || c == u',' || c == u'!' || c == u'?' || c == u'\u2026' || c == u'"' || c == u' ';
}

} // namespace

Transcriber &Transcriber::shared()
{
    // Initialisation of a function-local static is thread-safe, so simultaneous first calls still
    // build one instance. Passing true starts the load of the counts in the background, so the
    // first caller need not wait for the file.
    static Transcriber instance(Params{}, true);
    return instance;
}

Transcriber::Transcriber(Params params)
    : Transcriber(std::move(params), false)
{
}

// The path is settled in the initialiser list, before the body starts a load that may run on
// another thread. Without the background flag, ensure() has the counts ready by the time the
// constructor returns.
Transcriber::Transcriber(Params params, bool loadInBackground)
    : params_(std::move(params))
    , termFrequencyPath_(params_.termFrequencyPath.isEmpty()
                             ? DataFolder::filePath(u"term_frequency.json"_s)
                             : params_.termFrequencyPath)
{
    if (loadInBackground)
        termsLoad_.startInBackground();
    else
        termsLoad_.ensure();
}

double Transcriber::now() const
{
    // A supplied clock replaces the real one. The fallback is monotonic, so a change of the system
    // time cannot upset the interval measured in preconnect(); its values mean nothing as dates.
    if (params_.nowSecs)
        return params_.nowSecs();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- State ------------------------------------------------------------------------------------

std::optional<QString> Transcriber::groqKey() const
{
    // The return value is copied while the lock is still held, since the guard is destroyed after
    // it. The other accessors below rely on the same order.
    std::lock_guard lock(mutex_);
    return groqKey_;
}

void Transcriber::setGroqKey(const std::optional<QString> &key)
{
    std::lock_guard lock(mutex_);
    groqKey_ = key;
}

std::optional<QString> Transcriber::deepgramKey() const
{
    std::lock_guard lock(mutex_);
    return deepgramKey_;
}

void Transcriber::setDeepgramKey(const std::optional<QString> &key)
{
    std::lock_guard lock(mutex_);
    deepgramKey_ = key;
}

std::optional<QString> Transcriber::xaiKey() const
{
    std::lock_guard lock(mutex_);
    return xaiKey_;
}

void Transcriber::setXaiKey(const std::optional<QString> &key)
{
    std::lock_guard lock(mutex_);
    xaiKey_ = key;
}

QString Transcriber::transcriptionProvider() const
{
    std::lock_guard lock(mutex_);
    return transcriptionProvider_;
}

void Transcriber::setTranscriptionProvider(const QString &provider)
{
    std::lock_guard lock(mutex_);
    transcriptionProvider_ = provider;
}

std::optional<TranscriptionMeta> Transcriber::lastMeta() const
{
    std::lock_guard lock(mutex_);
    return lastMeta_;
}

void Transcriber::setLastMeta(const std::optional<TranscriptionMeta> &meta)
{
    std::lock_guard lock(mutex_);
    lastMeta_ = meta;
}

QStringList Transcriber::recentTranscriptions() const
{
    std::lock_guard lock(mutex_);
    QStringList copy;
    // Rebuilding each string keeps the caller's list from sharing storage with the history, which
    // updateTermFrequency() goes on changing.
    for (const QString &text : recentTranscriptions_)
        copy.append(unshared(text));
    return copy;
}

QHash<QString, qint64> Transcriber::termFrequency() const
{
    // Before the load is done the main thread gets an empty table instead of waiting, so an empty
    // result does not prove that nothing was counted.
    if (!termsLoad_.readyOrWaitOffMain())
        return {};
    std::lock_guard lock(mutex_);
    QHash<QString, qint64> copy;
    for (auto it = termFrequency_.cbegin(); it != termFrequency_.cend(); ++it)
        copy.insert(unshared(it.key()), it.value());
    return copy;
}

// --- Term statistics -----------------------------------------------------------------------

void Transcriber::loadTermFrequency()
{
    // Fills termFrequency_ without taking mutex_, which is why the methods that use the counts
    // consult termsLoad_ first. A missing file is the normal first run and leaves the table empty.
    CappedJson::FileResult read = CappedJson::readFile(termFrequencyPath_);
    if (read.missing)
        return;
    if (!read.document || !read.document->is_object()) {
        AtomicFile::moveAside(termFrequencyPath_, read.document ? u"not a JSON object"_s : read.problem);
        return;
    }
    const nlohmann::json &document = *read.document;
    // Counts gather in a local table and are moved over only at the end, so the load is all or
    // nothing: one bad entry sets the whole file aside and keeps none of the earlier ones.
    QHash<QString, qint64> counts;
    for (const auto &[term, count] : document.items()) {
        // Whole numbers only; a count written as 3.0 by another encoder is still a count.
        if (count.is_number_integer()) {
            // The limit of 9e15 in the next branch lies just under 2^53, the range in which a
            // double holds whole numbers exactly. So 3.0 loads as 3, while 3.5 or 1e16 is
            // rejected.
            counts.insert(QString::fromStdString(term), count.get<qint64>());
        } else if (count.is_number_float() && std::trunc(count.get<double>()) == count.get<double>()
                   && std::abs(count.get<double>()) < 9e15) {
            counts.insert(QString::fromStdString(term), qint64(count.get<double>()));
        } else {
            AtomicFile::moveAside(termFrequencyPath_, u"the count of a term is not a whole number"_s);
            return;
        }
    }
    termFrequency_ = std::move(counts);
}

void Transcriber::updateTermFrequency(const QString &text)
{
    const QStringList terms = Config::shared().customVocabulary() + Config::shared().professionVocabulary();
    const QString lower = text.toLower();
    // A set makes the test one of whole words and of presence: a term said four times in one text
    // still counts as one occurrence.
    QSet<QString> words;
    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &word : lower.split(whiteSpace, Qt::SkipEmptyParts))
        words.insert(word);

    // The saved counts must be in before any are raised; otherwise the write below would replace
    // the file with this session's counts alone.
    termsLoad_.ensure();
    // Held from the snapshot to the end of the write, so two updates cannot put older bytes over
    // newer ones. It is taken before mutex_, and that order must stay the same wherever both are
    // needed. mutex_ itself is released before the disk is touched, so readers do not wait for the
    // file.
    std::lock_guard saveLock(saveMutex_);
    std::string bytes;
    {
        std::lock_guard lock(mutex_);
        recentTranscriptions_.append(unshared(text));
        // Drops the oldest texts first, keeping at most maxRecentTranscriptions in order of
        // arrival.
        while (recentTranscriptions_.size() > maxRecentTranscriptions)
            recentTranscriptions_.removeFirst();

        bool counted = false;
        for (const QString &term : terms) {
            const QString t = term.toLower();
            // A term with a space cannot be in the word set, so it is sought as a substring of the
            // whole text. A single word must match entirely: "go" is not counted in "google".
            const bool occurs = t.contains(u' ') ? lower.contains(t) : words.contains(t);
            if (occurs) {
                // The key keeps the term's own spelling, though matching ignores case, because
                // rankTerms() looks it up by that exact spelling.
                ++termFrequency_[unshared(term)];
                counted = true;
            }
        }
        // The text has already joined the history at this point; only the file write is skipped
        // when no count changed.
        if (!counted)
            return;
        nlohmann::json document = nlohmann::json::object();
        for (auto it = termFrequency_.cbegin(); it != termFrequency_.cend(); ++it)
            document[it.key().toStdString()] = it.value();
        bytes = document.dump();
    }
    // The data folder is not created here: without it the write fails (and is logged), the
    // counts stay in memory and the next counted term writes them all. A folder in the file's
    // place is set aside (and the user told): a dictation has no page to tell a failure on.
    AtomicFile::writeOverObstacle(termFrequencyPath_, QByteArray::fromStdString(bytes));
}

// Orders terms by how often they were counted, highest first, and keeps at most `limit`. With
// counts A 2, B 5, C 2 and a limit of 2 the result is B, A.
QStringList Transcriber::rankTerms(const QStringList &terms, int limit) const
{
    std::vector<std::pair<qint64, qsizetype>> ranked;   // (count, position)
    ranked.reserve(std::size_t(terms.size()));
    // The main thread before the counts are in: every term uncounted, in its order.
    const bool counted = termsLoad_.readyOrWaitOffMain();
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < terms.size(); ++i)
            ranked.emplace_back(counted ? termFrequency_.value(terms[i], 0) : 0, i);
    }
    // std::sort is not stable, so the position is compared explicitly to keep equally counted
    // terms in the caller's order.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList result;
    // A negative limit is treated as 0 and gives an empty list.
    for (std::size_t i = 0; i < ranked.size() && qsizetype(i) < qsizetype(std::max(limit, 0)); ++i)
        result.append(terms[ranked[i].second]);
    return result;
}

// --- Filters ----------------------------------------------------------------------------------

const QSet<QString> &Transcriber::hallucinations()
{
    // isHallucination() compares these with the whole normalised text, so a new phrase matches
    // only if it is written in lower case and without punctuation or spaces at its ends.
    static const QSet<QString> phrases = {
        QString(), u"."_s, u"..."_s, u"\u2026"_s,
        u"thank you for watching"_s, u"thanks for watching"_s,
        u"thank you for watching and see you in the next video"_s, u"thank you for watching this video"_s,
        u"thank you so much for watching"_s, u"thanks for watching guys"_s,
        u"if you enjoyed this video please like and subscribe"_s,
        u"subscribe"_s, u"please subscribe"_s, u"like and subscribe"_s, u"please like and subscribe"_s,
        u"don't forget to subscribe"_s, u"don't forget to like and subscribe"_s,
        u"hit the bell icon"_s, u"hit the notification bell"_s,
        u"see you next time"_s, u"see you in the next video"_s, u"see you in the next one"_s,
        u"bye bye"_s, u"goodbye"_s, u"bye"_s,
        u"thanks for listening"_s, u"thank you for listening"_s, u"thanks for tuning in"_s,
        u"subtitles by the "_s + kSubtitleDomain + u" community"_s,
        u"subtitles made by the "_s + kSubtitleDomain + u" community"_s,
        u"translated by"_s, u"copyright"_s, u"all rights reserved"_s,
        u"oh"_s, u"uh"_s, u"um"_s, u"hmm"_s, u"huh"_s, u"ah"_s,
        u"music"_s, u"music playing"_s, u"applause"_s, u"laughter"_s,
        kSubtitleDomain,
        u"sous-titres r\u00e9alis\u00e9s par la communaut\u00e9 d'"_s + kSubtitleDomain,
        u"\u3054\u8996\u8074\u3042\u308a\u304c\u3068\u3046\u3054\u3056\u3044\u307e\u3057\u305f"_s,
    };
    return phrases;
}

// Judges whether a transcript is text the recogniser made up, going from exact phrases to
// repetition to typical openings. The text is only examined; dropping it is up to the caller.
bool Transcriber::isHallucination(const QString &text, float speechRatio)
{
    QString normalised = trimSpacesAndTabs(text).toLower();
    qsizetype begin = 0, end = normalised.size();
    while (begin < end && isEdgeCharacter(normalised[begin]))
        ++begin;
    while (end > begin && isEdgeCharacter(normalised[end - 1]))
        --end;
    normalised = normalised.mid(begin, end - begin);

    // Enough speech in the audio overrides all the tests below, so a really spoken "thank you"
    // survives at a ratio of 0.5. A ratio of exactly 0.4 is still tested.
    if (speechRatio > 0.4f)
        return false;
    if (hallucinations().contains(normalised))
        return true;

    const QStringList words = normalised.split(u' ', Qt::SkipEmptyParts);
    // Three equal words in a row are taken for a recogniser loop, as in "no no no".
    if (words.size() >= 3) {
        for (qsizetype i = 2; i < words.size(); ++i) {
            if (words[i] == words[i - 1] && words[i] == words[i - 2])
                return true;
        }
    }
    // Counts neighbouring word pairs anywhere in the text, not just back to back. "a b a b a b"
    // reaches three for "a b" at its fifth pair. Three separate occurrences need at least six
    // words, hence the limit.
    if (words.size() >= 6) {
        QHash<QString, int> pairs;
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            if (++pairs[words[i] + u' ' + words[i + 1]] >= 3)
                return true;
        }
    }
    // The length limit spares real dictation that merely opens politely: "thank you" alone is
    // caught, while a text of 60 or more UTF-16 units with the same opening passes.
    if (normalised.size() < 60) {
        for (const QString &prefix : kOutroPrefixes) {
            if (normalised.startsWith(prefix))
                return true;
        }
    }
    return false;
}

// Reduces a phrase of two to five words said three or more times in a row to its first occurrence.
// For "a b a b a b c" the result is "a b c". Two occurrences stay, since people do repeat
// themselves. Text of fewer than five words is returned untouched; longer text is rejoined with
// single spaces.
QString Transcriber::removeRepeats(const QString &text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const qsizetype count = words.size();
    if (count < 5)
        return text;
    // Three occurrences need three times the phrase length, so a third of the word count bounds
    // the search: 7 words allow phrases of 2, and 15 or more reach the cap of 5.
    const qsizetype longest = count == 5 ? 2 : std::min<qsizetype>(count / 3, 5);

    QStringList kept;
    qsizetype i = 0;
    while (i < count) {
        bool collapsed = false;
        // Lengths are tried from longest to shortest, and the first with enough occurrences wins.
        // Length 1 is not tried, so six equal words shrink to two rather than one.
        for (qsizetype length = longest; length >= 2; --length) {
            if (count - i < 2 * length)
                continue;
            int occurrences = 1;
            // Each following block is compared with the first, ignoring case, and counting stops
            // at the first difference, so only an unbroken run counts.
            for (qsizetype next = i + length; next + length <= count; next += length) {
                bool same = true;
                for (qsizetype k = 0; k < length && same; ++k)
                    same = words[next + k].compare(words[i + k], Qt::CaseInsensitive) == 0;
                if (!same)
                    break;
                ++occurrences;
            }
            if (occurrences >= 3) {
                const QStringList phrase = words.mid(i, length);
                kept += phrase;
                appLog(u"[Murmo] Dedup: removed %1 repeats of '%2'"_s.arg(occurrences - 1).arg(phrase.join(u' ')));
                // Skips the entire run, and the search resumes at the word after it.
                i += occurrences * length;
                collapsed = true;
                break;
            }
        }
        if (!collapsed)
            kept.append(words[i++]);
    }
    return kept.join(u' ');
}

// The order of steps matters: removing recogniser tokens such as <|en|> can leave double spaces,
// which are then merged and trimmed, and only then are words compared for repeats. Capitalisation
// comes last because the earlier steps can change which character is first.
QString Transcriber::cleanTranscript(const QString &text, bool isDeveloperApp)
{
    static const QRegularExpression tokens(u"<\\|[^|]*\\|>"_s);
    static const QRegularExpression spaces(u"  +"_s);
    QString cleaned = text;
    cleaned.remove(tokens);
    cleaned.replace(spaces, u" "_s);
    cleaned = trimSpacesAndTabs(cleaned);
    cleaned = removeRepeats(cleaned);

    const Config &config = Config::shared();
    const QString outputMode = config.outputMode();
    if (config.smartRewrite() || outputMode == u"translate"_s || outputMode == u"transliterate"_s) {
        // A single closing full stop is removed in these modes, but a text ending in two or more
        // keeps them all: "Done." becomes "Done", while "Wait..." is unchanged.
        if (cleaned.endsWith(u'.') && !cleaned.endsWith(u".."_s)) {
            cleaned.chop(1);
            cleaned = trimSpacesAndTabs(cleaned);
        }
    }
    // A recognised command returns before capitalisation, because upper-casing its first letter
    // would name a different command on a case-sensitive system.
    if (isDeveloperApp) {
        if (const auto commandLine = formatCommandLine(cleaned, installedCommands()))
            return *commandLine;
    }
    if (config.autoCapitalize() && !cleaned.isEmpty()) {
        // The first character may lie outside the basic plane (a surrogate pair).
        const char32_t first = cleaned.at(0).isHighSurrogate() && cleaned.size() > 1
            ? QChar::surrogateToUcs4(cleaned[0], cleaned[1])
            : char32_t(cleaned[0].unicode());
        if (QChar::isLower(first)) {
            // Both halves of a surrogate pair must be converted together. The string form of
            // toUpper() is used because the result may be longer than the input: "ß" becomes "SS".
            const qsizetype width = QChar::requiresSurrogates(first) ? 2 : 1;
            cleaned = cleaned.left(width).toUpper() + cleaned.mid(width);
        }
    }
    return cleaned;
}

// --- Warm-up ----------------------------------------------------------------------------------

QString Transcriber::origin(Service service)
{
    const char *variable = nullptr;
    QString fallback;
    switch (service) {
    case Service::Groq:
        variable = "ORVELLA_GROQ_URL";
        fallback = u"https://api.groq.com"_s;
        break;
    case Service::XAI:
        variable = "ORVELLA_XAI_URL";
        fallback = u"https://api.x.ai"_s;
        break;
    case Service::Deepgram:
        variable = "ORVELLA_DEEPGRAM_URL";
        fallback = u"https://api.deepgram.com"_s;
        break;
    case Service::Gemini:
        variable = "ORVELLA_GEMINI_URL";
        fallback = u"https://generativelanguage.googleapis.com"_s;
        break;
    }
    // An environment variable overrides the built-in origin. Trailing slashes are cut so that a
    // path can be appended directly, and a value made only of slashes counts as unset.
    QString value = qEnvironmentVariable(variable);
    while (value.endsWith(u'/'))
        value.chop(1);
    return value.isEmpty() ? fallback : value;
}

// Opens connections to the services the next dictation is likely to use, so that its request need
// not wait for the handshake. It returns without waiting for the replies.
void Transcriber::preconnect()
{
    const double current = now();
    QString provider;
    {
        std::lock_guard lock(mutex_);
        // Check and update happen under one lock, so of several simultaneous calls just one goes
        // on. The time is recorded before anything is sent, so a failed attempt also uses up the
        // interval. A call exactly at the interval is still skipped.
        if (lastPreconnect_ && current - *lastPreconnect_ <= preconnectIntervalSecs)
            return;
        lastPreconnect_ = current;
        provider = transcriptionProvider_;
    }
    QStringList origins;
    // The engine setting outranks the provider, so Deepgram is considered only when xAI is not
    // chosen. Groq is added in either case. With provider "deepgram" and smart rewrite on, three
    // origins result: Deepgram, Groq and Gemini.
    if (Config::shared().sttEngine() == u"stt81"_s)
        origins.append(origin(Service::XAI));
    else if (provider == u"deepgram"_s)
        origins.append(origin(Service::Deepgram));
    origins.append(origin(Service::Groq));
    if (Config::shared().smartRewrite())
        origins.append(origin(Service::Gemini));

    // One task per origin, so a slow or unreachable service does not hold up the others; each
    // attempt is given up after 5 seconds.
    for (const QString &address : origins) {
        // Handed over as a std::string: nothing of the task shares Qt storage with this thread.
        Tasks::run([url = address.toStdString()] {
            // The reply and any error are of no interest: the connection is the point.
            Http::perform({.method = "HEAD", .url = QString::fromStdString(url), .timeoutMs = 5'000});
        });
    }
}
