// The real recogniser: model download through the HTTP layer, whisper.cpp loading and running
// a model that the test generates.
#include "LocalTranscriber.h"
#include "ModelDownloader.h"
#include "TinyWhisperModel.h"
#include "WhisperPipeline.h"

#include "FakeHttpServer.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Appended to the fake server's origin to form the full address; its last part is also the file
// name expected in the model folder.
const std::string kModelPath = "/ggerganov/whisper.cpp/resolve/main/ggml-small.bin";

// A binary body as the model hub serves it (the fake server would otherwise call it JSON and
// compress it on the fly, which is slow for megabytes).
FakeHttpServer::Reply modelReply(int status, const QByteArray &body)
{
    return {.status = status, .headers = {{"Content-Type", "application/octet-stream"}}, .body = body.toStdString()};
}

// Lowercase hex text, the form in which the tests pass expectedSha1.
QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// The generated model, made once per process (a few megabytes).
const QByteArray &tinyModel()
{
    // Served bodies, files on disk and expected checksums all derive from this one array, so they
    // agree. The reference stays valid until the process ends.
    static const QByteArray bytes = TinyWhisperModel{}.bytes();
    return bytes;
}

QString freshFolder(const QString &name)
{
    // Removes the folder but does not create it again, so each test starts without files of an
    // earlier run and the code under test may have to make the folder itself.
    const QString folder = TestEnvironment::home() + u"/"_s + name;
    QDir(folder).removeRecursively();
    return folder;
}

QString writeTestWav(double seconds)
{
    // One shared path: a later call replaces the earlier recording, whatever its length.
    const QString path = TestEnvironment::home() + u"/chunk.wav"_s;
    TestEnvironment::writeFile(path, makeWav(testSignal(seconds)));
    return path;
}

// Collects set-up's progress reports through the one callback LocalTranscriber holds. The callback
// captures this object, so the destructor must unregister it, and a second log alive at the same
// time would take the reports away from the first.
class ProgressLog
{
public:
    ProgressLog()
    {
        LocalTranscriber::setOnProgress([this](const QString &status, double fraction) {
            std::lock_guard lock(mutex);
            reports.emplace_back(status, fraction);
        });
    }
    ~ProgressLog() { LocalTranscriber::setOnProgress({}); }
    // Guards reports while the callback appends. The tests read reports without it, after setup()
    // has returned or thrown.
    std::mutex mutex;
    std::vector<std::pair<QString, double>> reports;
};

} // namespace

TEST(WhisperModelDownload, DownloadsVerifiesLoadsAndTranscribesThroughSetup)
{
    FakeHttpServer hub;
    hub.reply("GET", kModelPath, modelReply(200, tinyModel()));
    // This transcriber gets no modelOrigin, so the environment variable must name the fake server
    // before setup() runs. The later transcriber in this test names its origin in the options
    // instead.
    qputenv("ORVELLA_MODEL_URL", hub.origin().c_str());
    const QString folder = freshFolder(u"models-download"_s);

    ProgressLog progress;
    LocalTranscriber transcriber({.modelFolder = folder, .expectedSha1 = sha1(tinyModel())});
    transcriber.setup();
    qunsetenv("ORVELLA_MODEL_URL");

    ASSERT_NE(transcriber.pipeline(), nullptr);
    EXPECT_TRUE(LocalTranscriber::isModelDownloaded(folder));
    // Hidden files are listed too, because partial downloads have names starting with a dot and
    // would otherwise go unnoticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u".checked.json"_s, u"ggml-small.bin"_s}))
        << "no partial file left";
    EXPECT_EQ(sha1(TestEnvironment::readFile(folder + u"/ggml-small.bin"_s)), sha1(tinyModel()));
    // Masking keeps just the read and enter bits of group and others; a single one left set makes
    // the result differ from the empty set.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup),
              QFile::Permissions()) << "the models' folder is private";
    ASSERT_EQ(hub.requests("GET", kModelPath).size(), 1u);

    // The receiver sees set-up's own steps only, however long the download takes.
    const std::vector<std::pair<QString, double>> expected{
        {u"Preparing..."_s, 0.1}, {u"Setting up offline mode..."_s, 0.2}, {u"Ready"_s, 1.0}};
    // The comparison covers order, count and exact fractions, so a download progress value leaking
    // into the callback would fail it.
    EXPECT_EQ(progress.reports, expected);

    // whisper.cpp really runs the generated model on a recording chunk.
    EXPECT_NO_THROW(transcriber.transcribe(writeTestWav(1.5), u"en"_s));

    // The next run finds the file and does not download it again.
    LocalTranscriber later({.modelFolder = folder, .modelOrigin = QString::fromStdString(hub.origin()),
                            .expectedSha1 = sha1(tinyModel())});
    later.setup();
    EXPECT_NE(later.pipeline(), nullptr);
    // Still one request in total, counting the first set-up's: the file on disk was enough
    // although an origin was given.
    EXPECT_EQ(hub.requests("GET", kModelPath).size(), 1u);
}

TEST(WhisperModelDownload, FailedDownloadsLeaveNothingThatCountsAsDownloaded)
{
    const QByteArray model = tinyModel();
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        QByteArray expectedSha1;
        const char *errorPart;
    };
    // Each row breaks one thing. The first serves a complete model but expects the hash of other
    // bytes; the last serves a third of the model and expects the hash of the whole.
    const Case cases[] = {
        {"checksum differs", modelReply(200, model), sha1("another file"), "SHA-1"},
        {"not found", modelReply(404, "Entry not found"), sha1(model), "HTTP 404"},
        // The fake server sends the length of what it has, so a cut-off body arrives as a
        // shorter file: the checksum catches it.
        {"truncated body", modelReply(200, model.left(model.size() / 3)), sha1(model), "SHA-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so no reply or request is carried over from the row before.
        FakeHttpServer hub;
        hub.reply("GET", kModelPath, c.reply);
        const QString folder = freshFolder(u"models-failed"_s);
        // Leftover of an interrupted earlier run: removed by the next download.
        TestEnvironment::writeFile(folder + u"/.incoming-0123abcd.part"_s, "stale");

        ProgressLog progress;
        LocalTranscriber transcriber({.modelFolder = folder, .modelOrigin = QString::fromStdString(hub.origin()),
                                      .expectedSha1 = c.expectedSha1});
        // The try block is used instead of EXPECT_THROW because the message matters too: it must
        // name the cause that the row set up.
        try {
            transcriber.setup();
            ADD_FAILURE() << "setup did not throw";
        } catch (const WhisperError &error) {
            EXPECT_NE(std::string(error.what()).find(c.errorPart), std::string::npos) << error.what();
        }
        EXPECT_EQ(transcriber.pipeline(), nullptr);
        EXPECT_FALSE(LocalTranscriber::isModelDownloaded(folder));
        // Covers three things at once: no model, no new partial file, and the stale part file
        // written above is gone as well.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Asserted, since back() on an empty vector is undefined.
        ASSERT_FALSE(progress.reports.empty());
        EXPECT_EQ(progress.reports.back(), std::make_pair(u"Setup failed"_s, 0.0));
    }
}

TEST(WhisperModelDownload, PartialFileNeverCountsAndTheFractionIsReported)
{
    FakeHttpServer hub;
    hub.reply("GET", kModelPath, modelReply(200, tinyModel()));
    const QString folder = freshFolder(u"models-fraction"_s);
    std::vector<double> fractions;
    QStringList seenWhileDownloading;
    bool countedWhileDownloading = false;
    // The returned pipeline is dropped at once; what counts is what the callback saw. It captures
    // local variables by reference, which works because they outlive the call to create().
    WhisperPipeline::create({.downloadBase = folder, .prewarm = false, .modelOrigin = QString::fromStdString(hub.origin()),
                             .expectedSha1 = sha1(tinyModel()), .onDownloadProgress = [&](double fraction) {
                                 fractions.push_back(fraction);
                                 seenWhileDownloading += QDir(folder).entryList(QDir::Files | QDir::Hidden);
                                 // Or-ing makes the flag stick: one report at which the unfinished
                                 // file counted as a model is enough to fail the test.
                                 countedWhileDownloading |= LocalTranscriber::isModelDownloaded(folder);
                             }});
    EXPECT_FALSE(seenWhileDownloading.isEmpty()) << "the body goes to a file beside the model";
    EXPECT_FALSE(countedWhileDownloading) << qPrintable(seenWhileDownloading.join(u' '));
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours are allowed, a step backwards is not. The final value must be exactly 1.0,
    // not merely close to it.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GE(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(WhisperModelDownload, StalledTransferIsGivenUp)
{
    FakeHttpServer hub;
    hub.reply("GET", kModelPath, {.status = 200, .body = "late", .delay = std::chrono::seconds(20)});
    const QString folder = freshFolder(u"models-stalled"_s);
    try {
        // The checksum is that of the delayed body, so waiting the 20 seconds out would succeed
        // and reach ADD_FAILURE. Only giving up on the silent connection passes.
        ModelDownloader::download(QString::fromStdString(hub.origin() + kModelPath), folder + u"/ggml-small.bin"_s,
                                  sha1("late"), {}, 300);
        ADD_FAILURE() << "a stalled download finished";
    } catch (const WhisperError &error) {
        EXPECT_NE(std::string(error.what()).find("nothing received"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(WhisperModelDownload, RefusedConnectionFails)
{
    const QString folder = freshFolder(u"models-refused"_s);
    QString origin;
    {
        // The server lives just for this block. Its origin is copied out first, so afterwards the
        // address is well formed but nothing listens there.
        FakeHttpServer closed;
        origin = QString::fromStdString(closed.origin());
    }
    LocalTranscriber refused({.modelFolder = folder, .modelOrigin = origin, .expectedSha1 = sha1(tinyModel())});
    EXPECT_THROW(refused.setup(), WhisperError);
    EXPECT_FALSE(LocalTranscriber::isModelDownloaded(folder));
}

TEST(WhisperPipelineRun, AutoDetectsTheLanguageAndAGivenLanguageIsKept)
{
    const QString folder = freshFolder(u"models-steered"_s);
    TinyWhisperModel steered;
    // The generated model now favours French, which gives detection a predictable answer. Its
    // bytes differ from tinyModel(), hence the separate checksum below.
    steered.steerToLanguage = u"fr"_s;
    const QByteArray model = steered.bytes();
    TestEnvironment::writeFile(WhisperPipeline::modelPath(folder, u"small"_s), model);

    // With download off, the model has to be at the path modelPath() gives, as no server is there
    // to supply it.
    auto pipeline = WhisperPipeline::create({.downloadBase = folder, .download = false, .expectedSha1 = sha1(model)});
    const QString wav = writeTestWav(2.0);

    const QList<WhisperResult> detected = pipeline->transcribe(wav, LocalTranscriber::decodingOptions(u"auto"_s));
    ASSERT_EQ(detected.size(), 1);
    EXPECT_EQ(detected[0].language, u"fr"_s);

    // Same recording and same pipeline as before: since the model leans to French, "de" in the
    // result shows that the request was kept and that the earlier detection left nothing behind.
    const QList<WhisperResult> german = pipeline->transcribe(wav, LocalTranscriber::decodingOptions(u"de"_s));
    ASSERT_EQ(german.size(), 1);
    EXPECT_EQ(german[0].language, u"de"_s);
}

TEST(WhisperPipelineRun, SegmentsCarryTextAndTheMeanTokenLogProbability)
{
    const QString folder = freshFolder(u"models-plain"_s);
    TestEnvironment::writeFile(WhisperPipeline::modelPath(folder, u"small"_s), tinyModel());

    auto pipeline = WhisperPipeline::create({.downloadBase = folder, .download = false, .expectedSha1 = sha1(tinyModel())});
    const QList<WhisperResult> results = pipeline->transcribe(writeTestWav(1.0), LocalTranscriber::decodingOptions(u"en"_s));
    ASSERT_EQ(results.size(), 1);
    // Without this the loop below would pass on an empty list and check nothing.
    ASSERT_FALSE(results[0].segments.isEmpty()) << "random weights decode to random tokens";
    for (const WhisperSegment &segment : results[0].segments) {
        // whisper.cpp writes its special tokens in this form, for example [_BEG_], so the prefix
        // reveals one that slipped into the text.
        EXPECT_FALSE(segment.text.contains(u"[_"_s)) << "special tokens skipped: " << qPrintable(segment.text);
        // The logarithm of a probability below 1 is negative, and so is the mean of such values;
        // exactly 0 would suggest a field that was never filled.
        EXPECT_LT(segment.avgLogprob, 0.0f);
    }
}

TEST(WhisperPipelineRun, MissingOrDamagedModelAndBadInputAreErrors)
{
    const QString folder = freshFolder(u"models-broken"_s);
    const QString path = WhisperPipeline::modelPath(folder, u"small"_s);
    const WhisperPipelineConfig offline{.downloadBase = folder, .download = false, .expectedSha1 = sha1(tinyModel())};
    // The folder was just removed and download is off, so there is no model to load and no way to
    // get one.
    EXPECT_THROW(WhisperPipeline::create(offline), WhisperError);

    // whisper.cpp itself would load a cut-off file as a model without weights.
    TestEnvironment::writeFile(path, tinyModel().left(100'000));
    try {
        WhisperPipeline::create(offline);
        ADD_FAILURE() << "a damaged model loaded";
    } catch (const WhisperError &error) {
        EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    }
    EXPECT_EQ(TestEnvironment::readFile(path).size(), 100'000) << "kept until a good copy replaces it";

    TestEnvironment::writeFile(path, tinyModel());
    auto pipeline = WhisperPipeline::create({.downloadBase = folder, .download = false, .prewarm = false,
                                             .expectedSha1 = sha1(tinyModel())});
    const QString notWav = TestEnvironment::home() + u"/not.wav"_s;
    TestEnvironment::writeFile(notWav, "this is not audio");
    // The two failures are kept apart: first a file that is no recording with default options,
    // then a proper recording with a language code the recogniser does not know.
    EXPECT_THROW(pipeline->transcribe(notWav, {}), WhisperError);
    EXPECT_THROW(pipeline->transcribe(writeTestWav(0.5), {.language = u"xx"_s}), WhisperError);
}

TEST(WhisperModelDownload, DamagedModelIsReplacedByAVerifiedDownload)
{
    FakeHttpServer hub;
    hub.reply("GET", kModelPath, modelReply(200, tinyModel()));
    const QString folder = freshFolder(u"models-damaged"_s);
    const QString path = WhisperPipeline::modelPath(folder, u"small"_s);
    // The cut-off file sits at the final path, so its mere presence must not stop set-up from
    // fetching. Unlike the offline configuration in the test above, this transcriber may download.
    TestEnvironment::writeFile(path, tinyModel().left(100'000));

    LocalTranscriber transcriber({.modelFolder = folder, .modelOrigin = QString::fromStdString(hub.origin()),
                                  .expectedSha1 = sha1(tinyModel())});
    transcriber.setup();
    EXPECT_NE(transcriber.pipeline(), nullptr);
    EXPECT_EQ(hub.requests("GET", kModelPath).size(), 1u);
    EXPECT_EQ(sha1(TestEnvironment::readFile(path)), sha1(tinyModel()));
}

namespace {

// Bytes this process has read so far (read calls of every thread).
qint64 bytesRead()
{
    // rchar counts what read calls return, even when it comes from the page cache, so a second
    // pass over a cached file still shows. Memory-mapped access would not.
    const QByteArray io = TestEnvironment::readFile(u"/proc/self/io"_s);
    const qsizetype at = io.indexOf("rchar: ");
    // Takes the digits between the 7-character label and the line's end: in "rchar: 1234" the
    // newline is at 11, and 11 - 0 - 7 = 4 digits. Without the label the result is -1.
    return at < 0 ? -1 : io.mid(at + 7, io.indexOf('\n', at) - at - 7).toLongLong();
}

} // namespace

// A model's SHA-1 is checked once, not at every set-up: the record beside it (private) keeps
// the size, modification time and inode the file had, and a file changed since is checked again.
TEST(WhisperModelDownload, AVerifiedModelIsNotReadAgainAtSetUp)
{
    const QString folder = freshFolder(u"models-checked"_s);
    const QString path = WhisperPipeline::modelPath(folder, u"small"_s);
    TestEnvironment::writeFile(path, tinyModel());
    // No origin is given: the model is already in place and matches its checksum, so set-up has
    // nothing to fetch.
    const LocalTranscriber::Options options{.modelFolder = folder, .expectedSha1 = sha1(tinyModel())};

    LocalTranscriber first(options);
    first.setup();
    ASSERT_NE(first.pipeline(), nullptr);
    Tasks::waitForAll(); // the warm-up
    const QString record = folder + u"/.checked.json"_s;
    ASSERT_TRUE(QFile::exists(record));
    EXPECT_EQ(QFile::permissions(record) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_FALSE(LocalTranscriber::isModelDownloaded(folder + u"/none"_s));

    // Loading reads the file once; a check would read it a second time.
    const qint64 before = bytesRead();
    // The starting count is taken after the first warm-up has ended, because the counter covers
    // every thread and late reads would be charged to this set-up.
    LocalTranscriber second(options);
    second.setup();
    ASSERT_NE(second.pipeline(), nullptr);
    Tasks::waitForAll();
    // One load is about one model size, a load plus a check about two. The limit of one and a half
    // separates them: for 4 MB it is 6 MB, leaving 2 MB for unrelated reads.
    EXPECT_LT(bytesRead() - before, tinyModel().size() * 3 / 2);

    // Changed in place since (same size, a new modification time): checked, and found damaged.
    QByteArray changed = tinyModel();
    // Inverting all bits guarantees a different byte while the length stays the same, so comparing
    // sizes alone could not reveal the change.
    changed[changed.size() / 2] = char(~changed[changed.size() / 2]);
    TestEnvironment::writeFile(path, changed);
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    try {
        // Download is off, so the damage has to surface as an error instead of being repaired by a
        // new copy.
        WhisperPipeline::create({.downloadBase = folder, .download = false, .prewarm = false, .expectedSha1 = sha1(tinyModel())});
        ADD_FAILURE() << "a changed model loaded unchecked";
    } catch (const WhisperError &error) {
        EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    }
}
