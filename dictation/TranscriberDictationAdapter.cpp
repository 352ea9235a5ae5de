/*
 * Forwards the dictation port's calls to one Transcriber held by reference, which must outlive the
 * adapter; voice isolation goes to a free function instead. The adapter keeps no state of its own,
 * so what lastMeta() gives is whatever the transcriber holds at that moment. Only transcribe()
 * catches: an exception there becomes a returned Failure without a text, while the other
 * operations let theirs through to the caller.
 */
#include "TranscriberDictationAdapter.h"

#include "LocalTranscriber.h"
#include "Transcriber.h"
#include "TranscriberError.h"
#include "VoiceIsolation.h"
#include "WhisperPipeline.h"

using namespace Qt::StringLiterals;

namespace {

using Failure = DictationTranscriber::Failure;

// Fills only the first three members; the handlers set told, timedOut and missingKey afterwards
// where they apply.
Failure failure(Failure::Kind kind, QString text, const QString &type, int code = 0)
{
    return {kind, std::move(text), type + u':' + QString::number(code)};
}

// What the user reads of a service's refusal: its status line, never its whole answer.
QString toldOf(const TranscriberError &error)
{
    switch (error.kind()) {
    case TranscriberError::Kind::networkError: {
        // Keeps what stands before the first colon, so "HTTP 503: body" gives "HTTP 503"; a
        // message without a colon stays whole, and the cut to 80 characters below bounds it.
        const QString status = error.message().section(u':', 0, 0).trimmed();
        return u"The speech service answered with an error (%1)."_s.arg(status.left(80));
    }
    case TranscriberError::Kind::invalidResponse:
        return u"The speech service's answer could not be read."_s;
    case TranscriberError::Kind::noAPIKey:
        break;
    }
    // A missing key gives an empty text here; the failure carries missingKey for that case.
    return {};
}

Failure::Kind kindOf(TranscriberError::Kind kind)
{
    // With no default label, a compiler can warn when a new kind is left out; such a value would
    // end as Other.
    switch (kind) {
    case TranscriberError::Kind::networkError:
        return Failure::Kind::NetworkError;
    case TranscriberError::Kind::noAPIKey:
        return Failure::Kind::NoAPIKey;
    case TranscriberError::Kind::invalidResponse:
        return Failure::Kind::InvalidResponse;
    }
    return Failure::Kind::Other;
}

} // namespace

TranscriberDictationAdapter::TranscriberDictationAdapter(Transcriber &transcriber) : transcriber_(transcriber) {}

void TranscriberDictationAdapter::preconnect() { transcriber_.preconnect(); }

DictationTranscriber::Result TranscriberDictationAdapter::transcribe(const Request &request)
{
    using Kind = Failure::Kind;
    try {
        Result result;
        // An absent application name and an empty one look the same to the transcriber. If the
        // call throws, this result is dropped, with anything already written to filtered.
        result.text = transcriber_.transcribe(request.audioPath, request.appName.value_or(QString()),
                                              request.contextText, request.contextTerms, request.speechRatio,
                                              request.durationSeconds, &result.filtered);
        return result;
    } catch (const TranscriberError &error) {
        // The number is the enumerator's value, so reordering TranscriberError::Kind changes the
        // reported reasons.
        Failure failed = failure(kindOf(error.kind()), error.describe(), u"TranscriberError"_s, int(error.kind()));
        failed.missingKey = error.missingKey();
        failed.told = toldOf(error);
        return {std::nullopt, failed};
    } catch (const TransportError &error) {
        Failure transport = failure(Kind::Other, describeError(error), u"TransportError"_s);
        // A timeout is told apart only by the message's first word, in lower case; rewording it
        // where it is thrown would turn it into "could not be reached".
        transport.timedOut = QString::fromUtf8(error.what()).startsWith(u"timeout"_s);
        transport.told = transport.timedOut ? u"The speech service did not answer in time."_s
                                            : u"The speech service could not be reached."_s;
        return {std::nullopt, transport};
    } catch (const AudioFileError &error) {
        Failure file = failure(Kind::Other, describeError(error), u"AudioFileError"_s);
        file.told = u"The recording could not be read."_s;
        return {std::nullopt, file};
    } catch (const WhisperError &error) {
        Failure local = failure(Kind::Other, describeError(error), u"WhisperError"_s);
        local.told = u"The on-device recogniser failed."_s;
        return {std::nullopt, local};
    } catch (const std::exception &error) {
        // Handlers are tried in order, so this general one must stay below the specific ones or it
        // would take any of them that derive from std::exception.
        return {std::nullopt, failure(Kind::Other, describeError(error), u"Error"_s)};
    } catch (LocalTranscriberError) {
        return {std::nullopt, failure(Kind::Other, u"notReady"_s, u"LocalTranscriberError"_s)};
    } catch (...) {
        return {std::nullopt, failure(Kind::Other, u"unknown error"_s, u"Error"_s)};
    }
}

QString TranscriberDictationAdapter::isolateVoice(const QString &chunkPath)
{
    return VoiceIsolation::apply(chunkPath);
}

std::optional<DictationTranscriptionMeta> TranscriberDictationAdapter::lastMeta()
{
    const std::optional<TranscriptionMeta> meta = transcriber_.lastMeta();
    if (!meta)
        return std::nullopt;
    return DictationTranscriptionMeta{meta->avgConfidence, meta->lowConfidenceRanges};
}

void TranscriberDictationAdapter::updateTermFrequency(const QString &text)
{
    transcriber_.updateTermFrequency(text);
}
