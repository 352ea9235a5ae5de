#pragma once

#include "StoreLoad.h"
#include "TranscriberError.h"
#include "TranscriptionMeta.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The cloud speech-to-text service of the program: one shared actor that turns a recorded
// chunk into text through Groq, xAI or Deepgram, keeps the statistics of the user's dictated
// terms and warms the service connections when a dictation starts.
//
// Threads: every operation may be called from any thread except the main thread; the network
// requests and file work block. Each request is bounded as a whole, reply included (a reply
// that trickles in ends there as a time-out): a transcription by requestBoundMs() (its audio's
// length with a margin, within the service's own limit: Groq 600 s, xAI 120 s, Deepgram
// 30 s), the warm-up by 5 s. The state below is guarded by one mutex held only around state
// access, never across a request or a file read, so concurrent transcriptions interleave and
// share lastMeta (the last writer wins). The term statistics are written under a second lock
// so that saves never overtake each other.
//
// Errors: the requests throw TranscriberError (status other than 200, malformed reply),
// TransportError (no connection, time-out) and AudioFileError (the audio cannot be read).
// A key given to a request travels only in its Authorization header: it never reaches a URL,
// a log line or an error text (a reply body that repeats it is redacted).
//
// Origins: $ORVELLA_GROQ_URL, $ORVELLA_XAI_URL, $ORVELLA_DEEPGRAM_URL and $ORVELLA_GEMINI_URL
// replace the public API hosts (read at every request).
class BackendClient;
class LocalTranscriber;

class Transcriber final
{
public:
    struct Params {
        // The term statistics file; empty: "term_frequency.json" in the data folder.
        QString termFrequencyPath;
        // Monotonic seconds; only differences matter (the warm-up interval). Empty: steady clock.
        std::function<double()> nowSecs;
        // The multipart boundary of each request. Empty: a new upper-case UUID.
        std::function<QString()> newBoundary;
        // The on-device recogniser of offline mode and of the fallback. Empty: the shared one.
        std::shared_ptr<LocalTranscriber> local;
        // Whether its model file is on disk. Empty: LocalTranscriber::isModelDownloaded().
        std::function<bool()> isModelDownloaded;
        // Source of the backend configuration (keys, provider). Empty: BackendClient::shared().
        std::shared_ptr<BackendClient> backend;
        // Keyring look-up of an item. Empty: KeychainHelper::load.
        std::function<std::optional<QString>(const QString &item)> loadKeychain;
    };

    enum class Service { Groq, XAI, Deepgram, Gemini };

    // The program's instance. It reads the term statistics file (which grows with the user's
    // vocabulary) on a task, so that its first naming, at launch, reads nothing on the main
    // thread; whoever needs the counts first off the main thread waits for that read, and the
    // main thread sees none until it has ended (StoreLoad).
    static Transcriber &shared();

    // An instance of its own (tests, tools); unset members of `params` take their defaults.
    // Reads the term statistics file at once.
    explicit Transcriber(Params params = {});

    Transcriber(const Transcriber &) = delete;
    Transcriber &operator=(const Transcriber &) = delete;

    // --- Transcription --------------------------------------------------------------------
    // The cleaned transcript of a 16000 Hz WAV file, or "" for a detected hallucination.
    // Offline mode with the on-device model loaded: on the device only, its error thrown
    // unchanged. Otherwise the cloud service that the settings choose (Config's sttEngine
    // "stt81": xAI; provider "deepgram": Deepgram; else Groq with a prompt of ranked terms and
    // the context); a cloud failure (no key included) falls back to the on-device model when it
    // is downloaded, loading it when needed, else the cloud error is thrown. A key that the
    // service rejects (401, 403) is looked up afresh once and the request repeated once with a
    // new key. `appName` may be empty; `speechRatio` is 0 to 1; `duration` in seconds. Blocks.
    // `filtered`, when given, receives the transcript judged a hallucination (else nothing).
    QString transcribe(const QString &path, const QString &appName, const std::optional<QString> &contextText,
                       const QStringList &contextTerms, float speechRatio, double duration,
                       QString *filtered = nullptr);
    // Reads the backend configuration (provider, Deepgram key) and the Groq key; never throws.
    void configure();
    // The key loaders; the first non-empty value wins. Groq and Deepgram: environment, backend
    // configuration, keyring (Deepgram also takes the backend's provider with its key). xAI:
    // environment, keyring, backend configuration, the setting $ORVELLA_XAI_FALLBACK_KEY.
    std::optional<QString> loadGroqKey();
    std::optional<QString> loadDeepgramKey();
    std::optional<QString> loadXAIKey();

    // --- Shared state ---------------------------------------------------------------------
    std::optional<QString> groqKey() const;
    void setGroqKey(const std::optional<QString> &key);
    std::optional<QString> deepgramKey() const;
    void setDeepgramKey(const std::optional<QString> &key);
    std::optional<QString> xaiKey() const;
    void setXaiKey(const std::optional<QString> &key);
    // "groq" until the backend configuration names another; only "deepgram" changes the path.
    QString transcriptionProvider() const;
    void setTranscriptionProvider(const QString &provider);
    // The confidence summary of the last Groq or Deepgram transcription.
    std::optional<TranscriptionMeta> lastMeta() const;
    void setLastMeta(const std::optional<TranscriptionMeta> &meta);
    // The last texts given to updateTermFrequency, oldest first, at most maxRecentTranscriptions.
    QStringList recentTranscriptions() const;
    QHash<QString, qint64> termFrequency() const;

    static constexpr int maxRecentTranscriptions = 3;

    // --- Term statistics --------------------------------------------------------------------
    // Counts each term of Config's custom and profession vocabularies that occurs in `text`
    // (case ignored: a term with a space as a substring, any other as a whole piece between
    // white space) and, when one did, rewrites the statistics file atomically. A term listed
    // twice counts twice. Without the data folder the write fails (logged) and the counts
    // stay in memory.
    void updateTermFrequency(const QString &text);
    // `terms` ordered by their count, highest first (never-dictated terms keep their order
    // behind), at most `limit` of them.
    QStringList rankTerms(const QStringList &terms, int limit) const;

    // --- Upload preparation -----------------------------------------------------------------
    // A 16000 Hz mono 16-bit copy of the WAV file at `path` in the private temporary folder
    // ("murmo_pre_<UUID>.wav", mode 0600), or in the folder a CopiesIn of the calling thread
    // names; recordings of 15 s or more lose the silence before the first and after the last
    // speech frame (300 ms of margin kept). Never fails: when no copy can be made, the input
    // path comes back (and a failure is logged).
    static QString preprocessAudio(const QString &path);
    // While it lives, the upload copies made on the calling thread go into `folder` (made 0700
    // when missing): a meeting keeps the copies of its audio apart from a dictation's, so that
    // what a program that ended without quitting left is told apart (LeftRecordings).
    class CopiesIn final
    {
    public:
        explicit CopiesIn(QString folder);
        ~CopiesIn();
        CopiesIn(const CopiesIn &) = delete;
        CopiesIn &operator=(const CopiesIn &) = delete;

    private:
        QString previous_;
    };
    // Deletes `prepared` when it is not `input`; never deletes the input file.
    static void deletePreparedAudio(const QString &prepared, const QString &input);
    // The whole file; throws AudioFileError when it cannot be read.
    static QByteArray readAudioFile(const QString &path);

    // --- Requests (each blocks; see the header comment for errors) --------------------------
    // POST <groq>/openai/v1/audio/transcriptions, multipart. `audio` is the WAV file's bytes,
    // `fileName` the name sent with them; `prompt` is left out when missing or empty;
    // `duration` (seconds) picks the segment thresholds. Sets lastMeta when the reply has
    // segments. Returns the trimmed transcript, possibly empty.
    QString transcribeGroq(const QByteArray &audio, const QString &fileName, const QString &apiKey,
                           const std::optional<QString> &prompt, const QString &appName, double duration);
    // POST <xai>/v1/stt with the upload copy of `path` (made and deleted here). Clears lastMeta
    // on success.
    QString transcribeXAI(const QString &path, const QString &apiKey, const QString &appName);
    // POST <deepgram>/v1/listen with the file at `path` as it is. Sets lastMeta on success.
    QString transcribeDeepgram(const QString &path, const QString &apiKey, const QString &appName);

    // --- Filters ----------------------------------------------------------------------------
    // True for a recogniser hallucination (a known phrase, runaway repetition, a video outro)
    // of a recording whose speech ratio is at most 0.4.
    static bool isHallucination(const QString &text, float speechRatio);
    // The 46 known hallucinated transcripts, normalised (lower case, no edge punctuation).
    static const QSet<QString> &hallucinations();
    // Collapses a phrase of 2 to 5 words said three or more times in a row to one copy (logged).
    static QString removeRepeats(const QString &text);
    // Removes recogniser tokens and doubled spaces, collapses repeats, drops the final "."
    // before a rewrite, writes command lines for developer applications and capitalises the
    // first letter (Config's smartRewrite, outputMode and autoCapitalize).
    static QString cleanTranscript(const QString &text, bool isDeveloperApp);

    // --- Warm-up ----------------------------------------------------------------------------
    // At most once every 30 s: sends a HEAD request (5 s time-out) to each service the coming
    // dictation will use, from tasks of their own; returns at once. Replies are ignored.
    void preconnect();
    static constexpr double preconnectIntervalSecs = 30.0;

    // Scheme and host of a service: its environment variable, else the public API host.
    static QString origin(Service service);

    // --- The pieces of the requests, pure (tests and fuzzing call them directly) ------------
    // The bound on the whole exchange of one transcription request sending `wav` (a WAV
    // file's bytes): requestMarginMs plus twice the audio's length, at most `serviceLimitMs`.
    // Twice: an upload of the 16 kHz 16-bit audio (256 kbit/s) still finishes over an uplink
    // half that fast, a weak mobile link. The margin is the service's own work, a second or
    // two for most recordings and seldom over ten at its busiest.
    static int requestBoundMs(const QByteArray &wav, int serviceLimitMs);
    static constexpr int requestMarginMs = 15'000;
    // The length in seconds of a WAV file's audio, read from its header (`fmt ` and `data`
    // chunks); for bytes that are no such file, their size at 32,000 bytes a second (16 kHz
    // 16-bit mono, the upload's format).
    static double wavSeconds(const QByteArray &wav);

    struct GroqReply {
        QString transcript;
        std::optional<TranscriptionMeta> meta;   // set when the reply had segments
        QStringList logLines;                    // the skipped-segment lines, in order
    };
    struct DeepgramReply {
        QString transcript;
        TranscriptionMeta meta;
    };

    // The multipart body of the Groq request.
    static QByteArray groqRequestBody(const QByteArray &audio, const QString &fileName, const QString &boundary,
                                      const QString &language, const std::optional<QString> &prompt);
    // The multipart body of the xAI request.
    static QByteArray xaiRequestBody(const QByteArray &audio, const QString &fileName, const QString &boundary,
                                     const QString &language);
    // The query of the Deepgram request (without "?"), every value escaped.
    static QString deepgramQuery(const QString &language, bool developerMode, const QStringList &vocabulary);
    // One text field of a multipart body.
    static void appendMultipartField(QByteArray &body, const QString &boundary, const QString &name,
                                     const QString &value);
    // A 200 body of each service; throw TranscriberError::invalidResponse when it is not the
    // expected JSON. Missing or ill-typed inner fields take their defaults.
    static GroqReply parseGroqReply(const QByteArray &body, double duration);
    static QString parseXAIReply(const QByteArray &body);
    static DeepgramReply parseDeepgramReply(const QByteArray &body);

    // The 25 language codes that the xAI request names.
    static const QSet<QString> &xaiLanguages();

private:
    Transcriber(Params params, bool loadInBackground);
    struct Reply;
    double now() const;
    QString newBoundary() const;
    Reply send(const QString &servicePhrase, const QString &method, const QString &url,
               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, int timeoutMs,
               const QString &apiKey, double startSecs) const;
    void loadTermFrequency();

    // Transcription steps (TranscriberDispatch.cpp).
    QString transcribeCloud(const QString &path, const QString &appName, const std::optional<QString> &contextText,
                            const QStringList &contextTerms, double duration);
    QString transcribeGroqFile(const QString &path, const QString &key, const QString &appName,
                               const std::optional<QString> &contextText, const QStringList &contextTerms,
                               double duration);
    QString finish(const QString &transcript, const QString &appName, float speechRatio, bool onDevice,
                   QString *filtered) const;
    QString withKey(Service service, const std::function<QString(const QString &key)> &request);
    std::optional<QString> cachedKey(Service service) const;
    void storeKey(Service service, const std::optional<QString> &key);
    std::optional<QString> loadKey(Service service);
    static QString serviceName(Service service);
    static SpeechKey speechKeyOf(Service service);
    LocalTranscriber &localTranscriber() const;
    BackendClient &backend() const;
    std::optional<QString> keychainValue(const QString &item) const;
    bool modelDownloaded() const;

    const Params params_;
    const QString termFrequencyPath_;

    mutable std::mutex mutex_;
    std::optional<QString> groqKey_;
    std::optional<QString> deepgramKey_;
    std::optional<QString> xaiKey_;
    QString transcriptionProvider_ = QStringLiteral("groq");
    QStringList recentTranscriptions_;
    QHash<QString, qint64> termFrequency_;
    std::optional<double> lastPreconnect_;   // nothing: the distant past
    std::optional<TranscriptionMeta> lastMeta_;

    std::mutex saveMutex_;   // orders the statistics writes
    // Last: a load under way on a task uses the members above.
    mutable StoreLoad termsLoad_{[this] { loadTermFrequency(); }};
};
