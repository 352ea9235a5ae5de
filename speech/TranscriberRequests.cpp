// The three provider requests of the transcriber and the pure pieces they are made of.
#include "Transcriber.h"
#include "CappedJson.h"

#include "AppLog.h"
#include "Config.h"
#include "ControlCharacters.h"
#include "DeveloperText.h"
#include "HttpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Ceilings, not fixed waits: requestBoundMs() takes one of these as its limit and returns less
// when the recording is short enough.
constexpr int kGroqTimeoutMs = 600'000;
constexpr int kXaiTimeoutMs = 120'000;
constexpr int kDeepgramTimeoutMs = 30'000;
constexpr auto kGroqModel = "whisper-large-v3-turbo";
constexpr int kMaxKeyterms = 20;
constexpr double kLowWordConfidence = 0.7;

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

// Wall time in seconds for the "responded in" lines.
double monotonicSecs()
{
    // Started by the first call, so one reading means nothing by itself; callers subtract two. The
    // function-local static is initialised once even when several threads arrive together.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

QByteArray Transcriber::readAudioFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AudioFileError(u"cannot read audio file %1: %2"_s.arg(path, file.errorString()).toStdString());
    // readAll() has no way to report a failure and returns whatever it got, so the error state is
    // checked afterwards; without that check a partly read recording would be uploaded as if it
    // were whole.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AudioFileError(u"cannot read audio file %1: %2"_s.arg(path, file.errorString()).toStdString());
    return bytes;
}

namespace {

void appendFilePart(QByteArray &body, const QString &boundary, const QString &fileName, const QByteArray &audio)
{
    body += "--" + boundary.toUtf8() + kCrlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"" + kCrlf;
    body += "Content-Type: audio/wav" + kCrlf + kCrlf;
    body += audio;
    // This line break belongs to the delimiter that follows, not to the audio. Without it the next
    // "--boundary" would not start on its own line and would be taken for more audio bytes.
    body += kCrlf;
}

std::optional<nlohmann::json> parseObject(const QByteArray &body)
{
    // Size and nesting capped: a deeper or larger reply is garbage like any non-object.
    std::optional<nlohmann::json> document = CappedJson::parse(body);
    // An array, a string or a number is valid JSON too, but the callers look up members by name;
    // they turn the empty result into invalidResponse.
    if (!document || !document->is_object())
        return std::nullopt;
    return document;
}

// A string member of a reply, without control characters: transcripts reach the log, the
// clipboard and the focused application.
QString stringField(const nlohmann::json &object, const char *key)
{
    // A missing member and one of another type both give an empty string, so callers cannot tell
    // these from an empty transcript and do not treat them as errors.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return withoutControlCharacters(QString::fromStdString(it->get<std::string>()));
}

std::optional<double> numberField(const nlohmann::json &object, const char *key)
{
    // The empty optional keeps "not given" apart from a real 0, and each caller picks its own
    // default. Integers are accepted as well: a confidence of 1 reads as 1.0.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// Spaces and tabs, not line breaks.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    // The Unicode category also covers the no-break space and the wide spaces. Text made of spaces
    // alone ends with begin == end and gives an empty string.
    auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString format2(double value)
{
    return QString::asprintf("%.2f", value);
}

QString sizeKB(qint64 bytes)
{
    // Integer division rounds down, so 1023 bytes are logged as 0 KB and 2047 as 1 KB.
    return QString::number(bytes / 1024);
}

} // namespace

// --- Pure pieces ------------------------------------------------------------------------------

const QSet<QString> &Transcriber::xaiLanguages()
{
    // "auto" is not in the set, so xaiRequestBody() treats it like any unlisted language. Built
    // once, on the first call.
    static const QSet<QString> codes = {
        u"ar"_s, u"cs"_s, u"da"_s, u"nl"_s, u"en"_s, u"fil"_s, u"fr"_s, u"de"_s, u"hi"_s,
        u"id"_s, u"it"_s, u"ja"_s, u"ko"_s, u"mk"_s, u"ms"_s, u"fa"_s, u"pl"_s, u"pt"_s,
        u"ro"_s, u"ru"_s, u"es"_s, u"sv"_s, u"th"_s, u"tr"_s, u"vi"_s,
    };
    return codes;
}

void Transcriber::appendMultipartField(QByteArray &body, const QString &boundary, const QString &name,
                                       const QString &value)
{
    body += "--" + boundary.toUtf8() + kCrlf;
    // The second line break makes the empty line that ends the part's headers; what follows it is
    // the value.
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + kCrlf + kCrlf;
    body += value.toUtf8() + kCrlf;
}

QByteArray Transcriber::groqRequestBody(const QByteArray &audio, const QString &fileName, const QString &boundary,
                                        const QString &language, const std::optional<QString> &prompt)
{
    QByteArray body;
    // Room for the audio plus the text parts, so the large audio block is normally not copied
    // again as the body grows. A long prompt may still exceed it, which costs only a reallocation.
    body.reserve(audio.size() + 1024);
    appendFilePart(body, boundary, fileName, audio);
    appendMultipartField(body, boundary, u"model"_s, QString::fromLatin1(kGroqModel));
    // "auto" is a setting of the application, not a language code; it is expressed by leaving the
    // field out.
    if (language != u"auto"_s)
        appendMultipartField(body, boundary, u"language"_s, language);
    // parseGroqReply() depends on this format: it reads "segments" with their no_speech_prob and
    // avg_logprob, and without them can only take the plain "text" unfiltered.
    appendMultipartField(body, boundary, u"response_format"_s, u"verbose_json"_s);
    if (prompt && !prompt->isEmpty())
        appendMultipartField(body, boundary, u"prompt"_s, *prompt);
    appendMultipartField(body, boundary, u"temperature"_s, u"0.0"_s);
    // The two trailing dashes mark the end of the whole body, so this must come after the last
    // part.
    body += "--" + boundary.toUtf8() + "--" + kCrlf;
    return body;
}

QByteArray Transcriber::xaiRequestBody(const QByteArray &audio, const QString &fileName, const QString &boundary,
                                       const QString &language)
{
    QByteArray body;
    body.reserve(audio.size() + 512);
    appendFilePart(body, boundary, fileName, audio);
    // Both fields go together or not at all: for "auto" or an unlisted language the body holds
    // just the file part.
    if (xaiLanguages().contains(language)) {
        appendMultipartField(body, boundary, u"language"_s, language);
        appendMultipartField(body, boundary, u"format"_s, u"true"_s);
    }
    body += "--" + boundary.toUtf8() + "--" + kCrlf;
    return body;
}

// Builds the part of the URL after "?". For "en", no developer mode and the single term "AT&T" the
// result is model=nova-3&language=en&smart_format=true&keyterm=AT%26T:2. The ":2" is added after
// escaping, so its colon stays a plain separator.
QString Transcriber::deepgramQuery(const QString &language, bool developerMode, const QStringList &vocabulary)
{
    QString query = u"model=nova-3"_s;
    // Every value is escaped with the unreserved set only, so that a term such as "AT&T" or
    // "C++" can never add or change another parameter.
    if (language == u"auto"_s)
        query += u"&detect_language=true"_s;
    else
        query += u"&language="_s + Http::escape(language);
    query += developerMode ? u"&punctuate=false&smart_format=false"_s : u"&smart_format=true"_s;
    // The cap counts list entries, not terms sent: if three of the first 20 escape to nothing, 17
    // go out and the 21st is still not considered.
    for (qsizetype i = 0; i < vocabulary.size() && i < kMaxKeyterms; ++i) {
        const QString encoded = Http::escape(vocabulary[i]);
        if (encoded.isEmpty())
            continue;
        query += u"&keyterm="_s + encoded + u":2"_s;
    }
    return query;
}

// Works on the reply alone and writes no log itself: the lines about skipped segments are returned
// in logLines for transcribeGroq() to write.
Transcriber::GroqReply Transcriber::parseGroqReply(const QByteArray &body, double duration)
{
    const std::optional<nlohmann::json> document = parseObject(body);
    if (!document)
        throw TranscriberError::invalidResponse();

    GroqReply reply;
    const auto segments = document->find("segments");
    const bool haveSegments = segments != document->end() && segments->is_array() && !segments->empty()
        && std::all_of(segments->begin(), segments->end(), [](const nlohmann::json &s) { return s.is_object(); });
    // One entry that is not an object makes the whole list unusable, since the loop below looks up
    // members in each. The plain text is then taken without any filtering, and meta stays unset.
    if (!haveSegments) {
        reply.transcript = stringField(*document, "text").trimmed();
        return reply;
    }

    // A duration of 0 or less counts as unknown and gets the stricter limits of a long clip. A
    // segment with avg_logprob -1.4 is therefore kept in a 2 s clip (limit -1.8) but dropped in a
    // 10 s one (limit -1.0).
    const bool shortClip = duration > 0 && duration < 3;
    const double logprobThreshold = shortClip ? -1.8 : -1.0;
    const double noSpeechThreshold = shortClip ? 0.95 : 0.7;

    QStringList kept;
    QStringList uncertain;
    double logprobSum = 0;
    for (const nlohmann::json &segment : *segments) {
        const QString text = trimSpaces(stringField(segment, "text"));
        // A missing score reads as 0.0, which passes both tests below and is not marked uncertain,
        // so a segment without scores is kept.
        const double noSpeech = numberField(segment, "no_speech_prob").value_or(0.0);
        const double logprob = numberField(segment, "avg_logprob").value_or(0.0);
        // Tested first and followed by continue, so a segment that fails both tests gives one log
        // line, not two.
        if (noSpeech > noSpeechThreshold) {
            reply.logLines.append(u"[Murmo] Skipping low-confidence segment (no_speech=%1, threshold=%2): '%3'"_s
                                      .arg(format2(noSpeech), format2(noSpeechThreshold), text));
            continue;
        }
        if (logprob < logprobThreshold) {
            reply.logLines.append(u"[Murmo] Skipping low-logprob segment (avg_logprob=%1, threshold=%2): '%3'"_s
                                      .arg(format2(logprob), format2(logprobThreshold), text));
            continue;
        }
        // Empty segments must not reach the sum or the list, because the mean below divides by the
        // number of kept texts.
        if (text.isEmpty())
            continue;
        kept.append(text);
        logprobSum += logprob;
        // Uncertain texts stay in the transcript; this list only points them out. The limits are
        // the same for short and long clips.
        if (logprob < -0.5 || noSpeech > 0.3)
            uncertain.append(text);
    }
    // Kept segments at -0.2 and -0.6 give a mean of -0.4, and the second is listed as uncertain
    // because it lies below -0.5. The test for an empty list avoids a division by zero.
    reply.meta = TranscriptionMeta{kept.isEmpty() ? 0.0 : logprobSum / double(kept.size()), uncertain};
    // Empty when every segment was dropped; the reply's own "text" is not used then, as it could
    // bring the rejected words back.
    reply.transcript = kept.join(u' ').trimmed();
    return reply;
}

QString Transcriber::parseXAIReply(const QByteArray &body)
{
    const std::optional<nlohmann::json> document = parseObject(body);
    if (!document)
        throw TranscriberError::invalidResponse();
    // Only a body that is not a JSON object is an error here; an object without a "text" string
    // gives an empty transcript.
    return stringField(*document, "text").trimmed();
}

Transcriber::DeepgramReply Transcriber::parseDeepgramReply(const QByteArray &body)
{
    const std::optional<nlohmann::json> document = parseObject(body);
    if (!document)
        throw TranscriberError::invalidResponse();
    // The path followed is results, channels[0], alternatives[0]. Each step is checked before the
    // next because front() on an empty array and dereferencing end() are undefined, so the order
    // within these conditions matters.
    const auto results = document->find("results");
    if (results == document->end() || !results->is_object())
        throw TranscriberError::invalidResponse();
    const auto channels = results->find("channels");
    if (channels == results->end() || !channels->is_array() || channels->empty() || !channels->front().is_object())
        throw TranscriberError::invalidResponse();
    const auto alternatives = channels->front().find("alternatives");
    if (alternatives == channels->front().end() || !alternatives->is_array() || alternatives->empty()
        || !alternatives->front().is_object())
        throw TranscriberError::invalidResponse();
    const nlohmann::json &best = alternatives->front();

    const double confidence = numberField(best, "confidence").value_or(0.0);
    QStringList uncertainWords;
    if (const auto words = best.find("words"); words != best.end() && words->is_array()) {
        for (const nlohmann::json &word : *words) {
            if (!word.is_object())
                continue;
            const std::optional<double> wordConfidence = numberField(word, "confidence");
            // A word without a confidence is passed over rather than counted as doubtful, and one
            // at exactly 0.7 is not doubtful either.
            if (!wordConfidence || *wordConfidence >= kLowWordConfidence)
                continue;
            // The punctuated spelling is preferred; the bare word is used when that is missing or
            // not a string.
            if (const auto punctuated = word.find("punctuated_word"); punctuated != word.end() && punctuated->is_string())
                uncertainWords.append(QString::fromStdString(punctuated->get<std::string>()));
            else if (const auto plain = word.find("word"); plain != word.end() && plain->is_string())
                uncertainWords.append(QString::fromStdString(plain->get<std::string>()));
        }
    }

    DeepgramReply reply;
    reply.transcript = stringField(best, "transcript").trimmed();
    // The logarithm puts this on the same scale as Groq's log-probabilities: 0.95 becomes about
    // -0.05 and 0.5 about -0.69. A confidence of 0 cannot go through log(), which would give minus
    // infinity.
    reply.meta.avgConfidence = confidence > 0 ? std::log(confidence) : -2.0;
    // All doubtful words of the reply become one entry, "foo bar" for "foo" and "bar", whereas
    // Groq gives one entry per segment.
    if (!uncertainWords.isEmpty())
        reply.meta.lowConfidenceRanges = {uncertainWords.join(u' ')};
    return reply;
}

// --- Requests ---------------------------------------------------------------------------------

namespace {

// The caller makes sure that four bytes exist at `at`. Reading them as unsigned char stops values
// from 0x80 up turning negative, and widening to quint32 before the shift keeps the top byte out
// of the sign bit of an int.
quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

} // namespace

double Transcriber::wavSeconds(const QByteArray &wav)
{
    // 32,000 bytes per second is 16000 Hz mono 16-bit, the format of the upload copy. It serves
    // whenever the header does not give an answer: 64,000 bytes count as 2 s.
    const double fallback = double(wav.size()) / 32'000.0;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return fallback;
    quint32 byteRate = 0;
    std::optional<quint32> dataBytes;
    // Walks the chunks after the 12-byte RIFF header until both values are known, so "fmt " and
    // "data" may come in either order with others between them. The condition also guarantees the
    // 8 header bytes read below.
    for (qsizetype at = 12; at + 8 <= wav.size() && (!byteRate || !dataBytes);) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = littleEndian32(wav, at + 4);
        // The byte rate sits 8 bytes into the chunk's content, so 12 bytes of content must be both
        // declared and present.
        if (id == "fmt " && size >= 12 && at + 8 + 12 <= wav.size())
            byteRate = littleEndian32(wav, at + 8 + 8);
        else if (id == "data") // a streamed file's size may be unknown (0 or all ones): what is there
            dataBytes = std::min<quint64>(size ? size : quint64(wav.size()), quint64(wav.size() - at - 8));
        // Chunks are padded to an even length: one of size 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + qsizetype(size) + (size & 1);
        // Where qsizetype has 32 bits a huge declared size can make the position negative, which
        // the loop condition would accept.
        if (at < 0)
            break;
    }
    // A byte rate of 0 counts as not found, which also keeps the division below from dividing by
    // zero.
    if (!byteRate || !dataBytes)
        return fallback;
    return double(*dataBytes) / double(byteRate);
}

int Transcriber::requestBoundMs(const QByteArray &wav, int serviceLimitMs)
{
    // Ten seconds of audio add 20,000 ms to the margin. The minimum is taken in double, before the
    // conversion, so a very long recording cannot overflow the int.
    const double bound = requestMarginMs + 2'000.0 * wavSeconds(wav);
    return int(std::min(bound, double(serviceLimitMs)));
}

struct Transcriber::Reply {
    int status = 0;
    QByteArray body;
};

// Each request calls this once and uses the result for both the body and the Content-Type header;
// two calls would give two boundaries and a body the service cannot split.
QString Transcriber::newBoundary() const
{
    if (params_.newBoundary)
        return params_.newBoundary();
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

Transcriber::Reply Transcriber::send(const QString &servicePhrase, const QString &method, const QString &url,
                                     const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                                     int timeoutMs, const QString &apiKey, double startSecs) const
{
    HttpRequest request{.method = method.toLatin1(), .url = url, .timeoutMs = timeoutMs};
    request.headers = headers;
    request.body = body;
    const HttpResponse response = Http::perform(request);
    // Failures are told apart in order: no transport gives TransportError, no usable status gives
    // invalidResponse, and a status other than 200 gives networkError. Callers therefore see only
    // replies with status 200.
    if (!response.ok())
        throw TransportError(response.error.toStdString());
    if (response.status <= 0)
        throw TranscriberError::invalidResponse();

    // Logged before the status is judged, so refused requests show their time and status too.
    appLog(u"[Murmo] %1 responded in %2s (status %3)"_s
               .arg(servicePhrase, format2(monotonicSecs() - startSecs))
               .arg(response.status));
    if (response.status != 200) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() does its work only when the result is turned into a QString, so hasError() has
        // to be asked after this line. A body that is not valid UTF-8 is replaced as a whole.
        QString text = decoder.decode(response.body);
        if (decoder.hasError())
            text = u"unknown"_s;
        // Has to come before the key is searched for: a control character inside the quoted key
        // would hide it from replace(). The test for an empty key is needed too, since replacing
        // an empty string would insert the marker throughout the text.
        text = withoutControlCharacters(text);
        // A service may quote the key it rejected; it must not reach a log line.
        if (!apiKey.isEmpty())
            text.replace(apiKey, u"[redacted]"_s);
        // The service's text is filled in last, so a "%1" inside it is not taken for a
        // placeholder.
        throw TranscriberError::networkError(u"%1 API error %2: %3"_s.arg(servicePhrase).arg(response.status).arg(text));
    }
    return {response.status, response.body};
}

QString Transcriber::transcribeGroq(const QByteArray &audio, const QString &fileName, const QString &apiKey,
                                    const std::optional<QString> &prompt, const QString &appName, double duration)
{
    // Taken before the body is built, so the logged time covers preparation as well as the
    // network.
    const double start = monotonicSecs();
    const bool developerMode = isDeveloperApp(appName);
    const QString boundary = newBoundary();

    // Used for the log line only. It counts the pieces between commas, so "Qt, CMake." gives 2,
    // and commas in the prompt's trailing context add to the number.
    int termCount = 0;
    if (prompt) {
        for (const QString &piece : prompt->split(u','))
            termCount += piece.isEmpty() ? 0 : 1;
    }
    appLog(u"[Murmo] Uploading %1KB to Groq%2 with %3 prompt term(s)..."_s
               .arg(sizeKB(audio.size()), developerMode ? u" (dev mode)"_s : QString())
               .arg(termCount));

    const QByteArray body = groqRequestBody(audio, fileName, boundary, Config::shared().language(), prompt);
    // The time limit is worked out from the audio, not from the body: wavSeconds() needs the RIFF
    // header at offset 0, where a multipart body has its boundary.
    const Reply reply = send(u"Groq"_s, u"POST"_s, origin(Service::Groq) + u"/openai/v1/audio/transcriptions"_s,
                             {{"Authorization", "Bearer " + apiKey.toUtf8()},
                              {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}},
                             body, requestBoundMs(audio, kGroqTimeoutMs), apiKey, start);

    const GroqReply parsed = parseGroqReply(reply.body, duration);
    for (const QString &line : parsed.logLines)
        appLog(line);
    if (parsed.meta)
        setLastMeta(parsed.meta);
    return parsed.transcript;
}

QString Transcriber::transcribeXAI(const QString &path, const QString &apiKey, const QString &appName)
{
    const double start = monotonicSecs();
    const bool developerMode = isDeveloperApp(appName);
    const QString boundary = newBoundary();

    // May be `path` itself when no copy was made; deletePreparedAudio() recognises that case and
    // leaves the recording alone.
    const QString prepared = preprocessAudio(path);
    // The upload copy goes on every way out, failures included.
    struct DeleteCopy {
        // Held by reference, so `prepared` must be declared before the guard: locals are destroyed
        // in reverse order, and the string has to outlive the destructor that reads it.
        const QString &prepared, &input;
        ~DeleteCopy() { deletePreparedAudio(prepared, input); }
    } deleteCopy{prepared, path};

    const QByteArray audio = readAudioFile(prepared);
    appLog(u"[Murmo] Uploading %1KB to xAI Grok%2..."_s
               .arg(sizeKB(audio.size()), developerMode ? u" (dev mode)"_s : QString()));

    const QByteArray body = xaiRequestBody(audio, QFileInfo(prepared).fileName(), boundary, Config::shared().language());
    const Reply reply = send(u"Grok"_s, u"POST"_s, origin(Service::XAI) + u"/v1/stt"_s,
                             {{"Authorization", "Bearer " + apiKey.toUtf8()},
                              {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}},
                             body, requestBoundMs(audio, kXaiTimeoutMs), apiKey, start);
    const QString transcript = parseXAIReply(reply.body);
    // No certainty is read from this reply, so the values of an earlier transcription are cleared
    // instead of being taken for this one's. A request that throws does not get here and leaves
    // them as they were.
    setLastMeta(std::nullopt);
    return transcript;
}

QString Transcriber::transcribeDeepgram(const QString &path, const QString &apiKey, const QString &appName)
{
    const double start = monotonicSecs();
    const bool developerMode = isDeveloperApp(appName);
    const Config &config = Config::shared();
    // The options travel in the URL because the request body is the WAV file itself, without
    // multipart framing.
    const QString url = origin(Service::Deepgram) + u"/v1/listen?"_s
        + deepgramQuery(config.language(), developerMode, config.customVocabulary());

    const QByteArray audio = readAudioFile(path);
    appLog(u"[Murmo] Uploading %1KB to Deepgram%2..."_s
               .arg(sizeKB(audio.size()), developerMode ? u" (dev mode)"_s : QString()));

    const Reply reply = send(u"Deepgram"_s, u"POST"_s, url,
                             {{"Authorization", "Token " + apiKey.toUtf8()}, {"Content-Type", "audio/wav"}},
                             audio, requestBoundMs(audio, kDeepgramTimeoutMs), apiKey, start);
    const DeepgramReply parsed = parseDeepgramReply(reply.body);
    setLastMeta(parsed.meta);
    return parsed.transcript;
}
