/*
 * Checks how LocalTranscriber prepares its recogniser, turns scripted results into text and
 * detects a model on disk, without loading a real model. A test hands over a factory in
 * Options::createPipeline; setup() calls it, and the pipeline it returns answers the later
 * transcribe() calls, so the test decides results, timing and failures. Progress comes through a
 * callback set on the class rather than on an instance, so ProgressRecorder has to exist before
 * the set-up it observes. The model folder tests need no transcriber object: they arrange files on
 * disk and ask the static check.
 */
#include "LocalTranscriber.h"

#include "LogTail.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Report = std::pair<QString, double>;

// Records every progress report while it lives.
class ProgressRecorder
{
public:
    ProgressRecorder()
    {
        // The callback holds a bare pointer to this recorder, so the destructor has to take it out
        // again. That destructor sets an empty callback whatever is installed, so recorders should
        // not overlap.
        LocalTranscriber::setOnProgress([this](const QString &status, double fraction) {
            std::lock_guard lock(mutex_);
            reports_.emplace_back(status, fraction);
        });
    }
    ~ProgressRecorder() { LocalTranscriber::setOnProgress({}); }
    std::vector<Report> reports() const
    {
        // Hands out a copy made under the lock, so a test can keep a snapshot from the middle of a
        // set-up and compare it after more reports have come in.
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A recogniser that returns scripted results and remembers the options it was given.
class ScriptedPipeline final : public SpeechPipeline
{
public:
    explicit ScriptedPipeline(QList<WhisperResult> results = {}) : results_(std::move(results)) {}
    QList<WhisperResult> transcribe(const QString &, const DecodingOptions &options) override
    {
        std::lock_guard lock(mutex_);
        // One entry is added per call, in call order, so a test can match each entry to the
        // transcribe() call that caused it.
        options_.push_back(options);
        return results_;
    }
    std::vector<DecodingOptions> options() const
    {
        std::lock_guard lock(mutex_);
        return options_;
    }

private:
    mutable std::mutex mutex_;
    QList<WhisperResult> results_;
    std::vector<DecodingOptions> options_;
};

// The factory ignores its configuration and gives out the same pipeline each time. The test keeps
// its own pointer to that object and can read the recorded options afterwards. A counter passed in
// is held by address and must outlive the factory.
LocalTranscriber::Options scripted(std::shared_ptr<SpeechPipeline> pipeline, std::atomic<int> *created = nullptr)
{
    LocalTranscriber::Options options;
    options.modelFolder = TestEnvironment::home() + u"/scripted-models"_s;
    options.createPipeline = [pipeline, created](const WhisperPipelineConfig &) {
        if (created)
            ++*created;
        return pipeline;
    };
    return options;
}

WhisperSegment segment(const QString &text, float avgLogprob)
{
    return {text, avgLogprob};
}

} // namespace

TEST(LocalTranscriberSetup, SecondCallWhileRunningReturnsAtOnceAndOnlyOnePipelineIsMade)
{
    // The two promises fix the order of the threads without sleeping: "entered" tells the test
    // that the factory is running, "release" lets the factory finish. A second run of the factory
    // would throw at entered.set_value(), as a promise takes its value once.
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<int> created{0};
    auto pipeline = std::make_shared<ScriptedPipeline>();

    LocalTranscriber::Options options;
    options.modelFolder = TestEnvironment::home() + u"/models-once"_s;
    options.createPipeline = [&](const WhisperPipelineConfig &) -> std::shared_ptr<SpeechPipeline> {
        ++created;
        entered.set_value();
        releaseFuture.wait();
        return pipeline;
    };
    LocalTranscriber transcriber(options);

    std::thread first([&] { transcriber.setup(); });
    // Without this wait the main thread could call setup() first and block in the factory itself,
    // with nobody left to release it.
    entered.get_future().wait();
    EXPECT_TRUE(transcriber.isSettingUp());

    // Returns while the first set-up is still blocked inside the recogniser.
    transcriber.setup();
    // Still null, which shows that the second call came back before the first had finished, not
    // after waiting for it.
    EXPECT_EQ(transcriber.pipeline(), nullptr);
    EXPECT_THROW(transcriber.transcribe(u"any.wav"_s, u"en"_s), LocalTranscriberError);

    // Must come before the join: the first thread sits in the factory until this value is set.
    release.set_value();
    first.join();
    EXPECT_EQ(transcriber.pipeline(), pipeline);
    EXPECT_FALSE(transcriber.isSettingUp());

    // Once loaded, set-up returns at once and reports nothing.
    ProgressRecorder progress;
    // The recorder was installed after the first set-up ended, so a report in it could come from
    // this call alone.
    transcriber.setup();
    EXPECT_EQ(created.load(), 1);
    EXPECT_TRUE(progress.reports().empty());
}

TEST(LocalTranscriberSetup, ReportsProgressAndLogsOnSuccess)
{
    ProgressRecorder progress;
    LogTail log;
    const QString folder = TestEnvironment::home() + u"/models-order/deeper"_s;
    auto pipeline = std::make_shared<ScriptedPipeline>();
    std::vector<Report> reportsAtCreation;
    bool folderAtCreation = false;
    LocalTranscriber transcriber({.modelFolder = folder, .createPipeline = [&](const WhisperPipelineConfig &) {
                                      // Taken inside the factory, this snapshot separates what was
                                      // reported before the pipeline existed from what followed;
                                      // the full list at the end could not show that order.
                                      reportsAtCreation = progress.reports();
                                      folderAtCreation = QDir(folder).exists();
                                      return std::shared_ptr<SpeechPipeline>(pipeline);
                                  }});
    transcriber.setup();

    const std::vector<Report> beforeCreation{{u"Preparing..."_s, 0.1}, {u"Setting up offline mode..."_s, 0.2}};
    EXPECT_EQ(reportsAtCreation, beforeCreation);
    EXPECT_TRUE(folderAtCreation) << "model folder and its parents created before the recogniser starts";
    // Private as every folder of the user's data, parents included.
    for (const QString &made : {folder, QFileInfo(folder).absolutePath()})
        EXPECT_EQ(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                  QFile::Permissions()) << made.toStdString();
    const std::vector<Report> expected{{u"Preparing..."_s, 0.1}, {u"Setting up offline mode..."_s, 0.2}, {u"Ready"_s, 1.0}};
    EXPECT_EQ(progress.reports(), expected);
    // Both lines are searched for as one string, so they must stand next to each other in the log,
    // with nothing logged in between.
    EXPECT_EQ(log.count(u"[Murmo] LocalTranscriber: Setting up...\n[Murmo] LocalTranscriber: Ready (small)\n"_s), 1)
        << qPrintable(log.text());
}

// The recogniser's warm-up run takes longer than loading the model: it comes after "Ready", on a
// task of its own, so neither the settings' set-up nor the launch waits for it.
TEST(LocalTranscriberSetup, TheWarmUpRunsAfterReadyWithoutHoldingTheSetUp)
{
    class WarmingPipeline final : public SpeechPipeline
    {
    public:
        QList<WhisperResult> transcribe(const QString &, const DecodingOptions &) override { return {}; }
        bool prewarm() override
        {
            ++runs;
            // Blocks until the test sets "release". If setup() ran the warm-up itself or waited
            // for it, the test would hang here instead of reaching its checks.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
        std::atomic<int> runs{0};
        std::atomic<bool> release{false};
    };
    auto pipeline = std::make_shared<WarmingPipeline>();
    ProgressRecorder progress;
    LocalTranscriber transcriber(scripted(pipeline));
    transcriber.setup();
    ASSERT_FALSE(progress.reports().empty());
    EXPECT_EQ(progress.reports().back(), Report(u"Ready"_s, 1.0));
    EXPECT_EQ(transcriber.pipeline(), pipeline);
    EXPECT_FALSE(transcriber.isSettingUp());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return pipeline->runs == 1; })) << "warmed up once set up";
    // Has to be set before waiting for the tasks, or the warm-up would never end. The count is
    // checked again afterwards to catch a second run.
    pipeline->release = true;
    Tasks::waitForAll();
    EXPECT_EQ(pipeline->runs, 1);
}

TEST(LocalTranscriberSetup, FailureReportsRethrowsUnchangedAndAllowsRetry)
{
    ProgressRecorder progress;
    LogTail log;
    int attempts = 0;
    LocalTranscriber::Options options;
    options.modelFolder = TestEnvironment::home() + u"/models-fail"_s;
    // The checks on the configuration run at each attempt, so the retry below must ask for the
    // same model and folder as the first set-up. The lambda refers to "options", which is declared
    // before the transcriber and so outlives it.
    options.createPipeline = [&](const WhisperPipelineConfig &config) -> std::shared_ptr<SpeechPipeline> {
        ++attempts;
        EXPECT_EQ(config.model, u"small"_s);
        EXPECT_EQ(config.downloadBase, options.modelFolder);
        EXPECT_TRUE(config.download);
        EXPECT_FALSE(config.prewarm) << "the warm-up runs after the set-up";
        throw WhisperError("model download failed: HTTP 503");
    };
    LocalTranscriber transcriber(options);

    try {
        transcriber.setup();
        FAIL() << "setup did not throw";
    } catch (const WhisperError &error) {
        // The message must arrive with nothing added; the prefix "LocalTranscriber setup failed"
        // belongs to the log line alone.
        EXPECT_STREQ(error.what(), "model download failed: HTTP 503");
    }
    const std::vector<Report> expected{{u"Preparing..."_s, 0.1}, {u"Setting up offline mode..."_s, 0.2}, {u"Setup failed"_s, 0.0}};
    EXPECT_EQ(progress.reports(), expected);
    EXPECT_TRUE(log.text().contains(u"[Murmo] ERROR: LocalTranscriber setup failed: model download failed: HTTP 503\n"_s));
    EXPECT_FALSE(transcriber.isSettingUp());
    EXPECT_EQ(transcriber.pipeline(), nullptr);
    EXPECT_EQ(transcriber.lastSetupError(), u"model download failed: HTTP 503"_s) << "the settings say why";

    EXPECT_THROW(transcriber.setup(), WhisperError);
    // Two attempts mean that the retry ran the factory again and did not just repeat the stored
    // error.
    EXPECT_EQ(attempts, 2) << "a failed set-up does not block the next one";
}

TEST(LocalTranscriberTranscribe, BeforeSetupThrowsNotReady)
{
    LocalTranscriber transcriber(scripted(std::make_shared<ScriptedPipeline>()));
    try {
        transcriber.transcribe(u"chunk.wav"_s, u"auto"_s);
        FAIL() << "transcribe did not throw";
    } catch (LocalTranscriberError error) {
        EXPECT_EQ(error, LocalTranscriberError::notReady);
    }
}

TEST(LocalTranscriberTranscribe, DropsSegmentsBelowThresholdAndJoinsTheRestInOrder)
{
    // Characters are what a reader sees: the 40th is a thumb with a skin tone (four UTF-16
    // units), which a cut by code units would split.
    const QString dropHead = u" this dropped segment has more than fo \U0001F44D\U0001F3FD"_s;
    const QString longText = dropHead + u"rty characters in it"_s;
    // The scores surround the limit: -1.5 is kept while -1.6 and -2.0 are dropped, so a segment
    // exactly on the limit counts as good. Kept segments come from both results, which shows that
    // the joining runs across results as well as within one.
    auto pipeline = std::make_shared<ScriptedPipeline>(QList<WhisperResult>{
        {{segment(u" First."_s, -0.3f), segment(longText, -1.6f)}, u"en"_s},
        {{segment(u" Exactly at the line."_s, -1.5f), segment(u" Short drop"_s, -2.0f),
          segment(u" Last, and long enough to be cut in the log.\n"_s, 0.0f)}, u"en"_s},
    });
    LocalTranscriber transcriber(scripted(pipeline));
    transcriber.setup();

    LogTail log;
    const QString text = transcriber.transcribe(u"chunk.wav"_s, u"en"_s);

    // Segment texts keep their own leading spaces; one space joins them and the ends are trimmed.
    const QString expected = u"First.  Exactly at the line.  Last, and long enough to be cut in the log."_s;
    EXPECT_EQ(text, expected);
    const QString lines = log.text();
    EXPECT_EQ(log.count(u"[Murmo] LocalTranscriber: Dropped segment (avgLogprob=-1.60): '"_s + dropHead + u"'\n"_s), 1) << qPrintable(lines);
    EXPECT_EQ(log.count(u"[Murmo] LocalTranscriber: Dropped segment (avgLogprob=-2.00): ' Short drop'\n"_s), 1) << qPrintable(lines);
    // Two in total: a line for the segment at -1.5 would make it three.
    EXPECT_EQ(log.count(u"Dropped segment"_s), 2);
    // The result is logged cut to its first 60 characters.
    const QRegularExpression done(u"\\[Murmo\\] LocalTranscriber: \\d+\\.\\d\\ds \u2014 '(.*)'\n"_s);
    // The expected text has 73 characters, so the log loses the last 13. It is plain ASCII, where
    // left(60) counts the same as visible characters. Without a match the capture is empty and the
    // check fails too.
    EXPECT_EQ(done.match(lines).captured(1), expected.left(60)) << qPrintable(lines);
}

TEST(LocalTranscriberTranscribe, EverySegmentDroppedGivesEmptyText)
{
    auto pipeline = std::make_shared<ScriptedPipeline>(QList<WhisperResult>{{{segment(u" noise"_s, -3.0f)}, u"en"_s}});
    LocalTranscriber transcriber(scripted(pipeline));
    transcriber.setup();
    // Nothing left to join is a normal result, not an error. QString compares null and empty as
    // equal, so either passes.
    EXPECT_EQ(transcriber.transcribe(u"chunk.wav"_s, u"en"_s), QString());
}

TEST(LocalTranscriberTranscribe, PassesTheDecodingSettings)
{
    auto pipeline = std::make_shared<ScriptedPipeline>();
    LocalTranscriber transcriber(scripted(pipeline));
    transcriber.setup();
    transcriber.transcribe(u"chunk.wav"_s, u"auto"_s);
    transcriber.transcribe(u"chunk.wav"_s, u"de"_s);

    const auto options = pipeline->options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_TRUE(options[0].language.isEmpty()) << "\"auto\" leaves the language to detection";
    EXPECT_EQ(options[1].language, u"de"_s);
    // Both calls must carry the same values: the language is the one setting here that follows the
    // argument.
    for (const DecodingOptions &o : options) {
        EXPECT_EQ(o.temperature, 0.0f);
        EXPECT_TRUE(o.skipSpecialTokens);
        EXPECT_TRUE(o.suppressBlank);
        EXPECT_FLOAT_EQ(o.logProbThreshold, -1.2f);
        EXPECT_FLOAT_EQ(o.noSpeechThreshold, 0.6f);
        // More repetition is tolerated than whisper.cpp's default allows.
        EXPECT_LT(o.entropyThreshold, DecodingOptions{}.entropyThreshold);
    }
}

TEST(LocalTranscriberModelFolder, IsModelDownloadedLooksOnlyAtTheFolderItself)
{
    struct Case {
        const char *name;
        QStringList files;     // relative paths created inside the folder
        bool createFolder;
        bool expected;
    };
    // The names directly inside the folder decide. "openai_whisper-small" counts although it is a
    // folder, while "whisper/ggml-small.bin" does not, because the entry seen at the top is just
    // "whisper".
    const Case cases[] = {
        {"missing folder", {}, false, false},
        {"empty folder", {}, true, false},
        {"model file", {u"ggml-small.bin"_s}, true, true},
        {"capital S", {u"ggml-Small.bin"_s}, true, true},
        {"entry that is a folder", {u"openai_whisper-small/config.json"_s}, true, true},
        {"only deeper down", {u"whisper/ggml-small.bin"_s}, true, false},
        {"other model only", {u"ggml-base.bin"_s}, true, false},
        {"partial download", {u".incoming-3fa9c2.part"_s}, true, false},
    };
    for (const Case &c : cases) {
        const QString folder = LocalTranscriber::modelFolder();
        // Each case starts from no folder at all, so a file from the case before cannot make the
        // next one pass.
        QDir(folder).removeRecursively();
        if (c.createFolder)
            QDir().mkpath(folder);
        for (const QString &file : c.files)
            TestEnvironment::writeFile(folder + u'/' + file, "x");
        EXPECT_EQ(LocalTranscriber::isModelDownloaded(), c.expected) << c.name;
    }
    QDir(LocalTranscriber::modelFolder()).removeRecursively();
}
