// The whole program in the test session, nothing replaced inside it: the hotkey held with
// xdotool, speech played into the sound server's monitor source, the text pasted into a real
// window. The services it talks to are fake HTTP servers named through the environment.
#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "LocalTranscriber.h"
#include "LogTail.h"
#include "PillGeometry.h"
#include "SessionClipboard.h"
#include "Stats.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "TestWindow.h"
#include "TinyWhisperModel.h"
#include "WavFile.h"
#include "WhisperPipeline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kGroqTranscription = "/openai/v1/audio/transcriptions";
const std::string kGroqChat = "/openai/v1/chat/completions";
const QString kSpoken = u"The quick brown fox jumps over the lazy dog"_s;

// The format of a WAV file: sample rate, and the length of its samples in seconds.
struct WavInfo {
    quint32 sampleRate = 0;
    double seconds = 0;
};

std::optional<WavInfo> wavInfo(const QString &path)
{
    const std::optional<WavFile::Audio> audio = WavFile::read(path);
    if (!audio || audio->sampleRate <= 0)
        return std::nullopt;
    return WavInfo{quint32(audio->sampleRate), double(audio->samples.size()) / audio->sampleRate};
}

class MainRoadSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
        // A guest who finished onboarding and saw the rename note: set-up runs at once.
        for (const char *marker : {".onboarded", ".guest", ".renamed_to_orv_v1"})
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
        Config::shared().setPlaySounds(false); // the sounds would play into the recording
        Config::shared().saveInBackground();
        Config::shared().flush();

        speechPath = dir.filePath(u"speech.wav"_s);
        ASSERT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, speechPath, kSpoken}));
        const std::optional<WavInfo> speech = wavInfo(speechPath);
        ASSERT_TRUE(speech && speech->seconds > 1.0);
        speechSeconds = speech->seconds;

        ASSERT_TRUE(window.start()) << window.error().toStdString();
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            ::kill(pid_t(program.processId()), SIGTERM);
            if (!TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; }, 10s))
                program.kill();
            program.waitForFinished();
        }
    }

    // Starts `orvella` with every service origin pointing at the fakes and waits for set-up.
    void start(const std::optional<QString> &groqKey, const std::map<QString, QString> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString groqOrigin = QString::fromStdString(groq.origin());
        for (const char *name : {"ORVELLA_GROQ_URL", "ORVELLA_GEMINI_URL", "ORVELLA_XAI_URL", "ORVELLA_DEEPGRAM_URL"})
            env.insert(QString::fromLatin1(name), groqOrigin);
        for (const char *name : {"ORVELLA_BACKEND_URL", "ORVELLA_MODEL_URL", "ORVELLA_UPDATE_FEED_URL"})
            env.insert(QString::fromLatin1(name), QString::fromStdString(backend.origin()));
        for (const char *name : {"GROQ_API_KEY", "GEMINI_API_KEY", "XAI_API_KEY", "DEEPGRAM_API_KEY"})
            env.remove(QString::fromLatin1(name));
        if (groqKey)
            env.insert(u"GROQ_API_KEY"_s, *groqKey);
        for (const auto &[name, value] : extra)
            env.insert(name, value);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(ORVELLA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Ready.\n"_s); }, 20s))
            << log.text().toStdString();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Audio engine prepared"_s); }, 10s))
            << log.text().toStdString();
        // The welcome-back card comes to the front; without a tray the main window opens in
        // its place and takes the focus once it is mapped. The user goes back to their window.
        QByteArray shown;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^(Welcome back|Orvella)$"_s}, &shown)
                   && !shown.trimmed().isEmpty();
        }));
        ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    }

    // Holds the hotkey while the speech plays into the microphone.
    void dictate()
    {
        const int before = log.count(u"[Murmo] Recording at"_s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s}));
        const bool recording = TestEnvironment::waitFor([&] { return log.count(u"[Murmo] Recording at"_s) > before; }, 10s);
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s}));
        ASSERT_TRUE(recording) << log.text().toStdString();
        ASSERT_TRUE(played);
    }

    qint64 totalWords() const
    {
        const nlohmann::json stats = nlohmann::json::parse(TestEnvironment::readFile(Stats::filePath()).toStdString(),
                                                           nullptr, false);
        return stats.is_object() && stats.contains("total_words") ? stats["total_words"].get<qint64>() : -1;
    }

    QTemporaryDir dir;
    QString speechPath;
    double speechSeconds = 0;
    TestWindow window;
    FakeHttpServer backend;
    FakeHttpServer groq;
    LogTail log;
    QProcess program;
};

TEST_F(MainRoadSessionTest, HeldHotkeyTypesTheFormattedSpeechAndGivesTheClipboardBack)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(dictate());

    const QString expected = u"The quick brown fox jumps over the lazy dog!"_s;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == expected; }, 20s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << log.text().toStdString();

    // One upload: a 16 kHz WAV as long as the hold, which is the speech and a little more.
    const auto uploads = groq.requests("POST", kGroqTranscription);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].bearer(), "test-groq-key");
    const FakeHttpServer::Part *file = uploads[0].part("file");
    ASSERT_TRUE(file);
    const QString sentPath = dir.filePath(u"sent.wav"_s);
    TestEnvironment::writeFile(sentPath, QByteArray::fromStdString(file->body));
    const std::optional<WavInfo> sent = wavInfo(sentPath);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sampleRate, 16000u);
    EXPECT_GT(sent->seconds, speechSeconds - 0.5);
    EXPECT_LT(sent->seconds, speechSeconds + 3.0);

    // The rewrite got the transcript as the program cleaned it.
    const auto rewrites = groq.requests("POST", kGroqChat);
    ASSERT_EQ(rewrites.size(), 1u);
    EXPECT_NE(rewrites[0].body.find("The quick brown fox jumps over the lazy dog"), std::string::npos);

    // The user's clipboard comes back, and the words are counted.
    EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; }, 5s)) << xclipGet().toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return totalWords() == 9; }, 5s)) << totalWords();
}

// A microphone that gives nothing when the program starts (a suspended source) holds neither
// the set-up nor the first dictation: the engine comes up on a task, and a dictation once the
// source wakes records the speech.
TEST_F(MainRoadSessionTest, ASuspendedMicrophoneHoldsNeitherTheSetUpNorTheFirstDictation)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    // The default source is the sink's monitor: suspending the sink suspends it.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"suspend-sink"_s, u"orvella_sink"_s, u"1"_s}));
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_TRUE(runTool(u"pactl"_s, {u"suspend-sink"_s, u"orvella_sink"_s, u"0"_s}));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"The quick brown fox jumps over the lazy dog!"_s; }, 20s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << log.text().toStdString();
    const auto uploads = groq.requests("POST", kGroqTranscription);
    ASSERT_EQ(uploads.size(), 1u);
}

// The user goes on to another application while the transcription hangs: the text is not typed
// there, it waits on the clipboard, and the log says why.
TEST_F(MainRoadSessionTest, TextIsNotPastedIntoTheApplicationTheFocusMovedTo)
{
    groq.reply("POST", kGroqTranscription,
               {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})", .delay = 3s});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    TestWindow other({.title = u"Orvella other window"_s, .wmClass = u"orvella-other-window"_s});
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(other.focus(TestWindow::Line)) << other.error().toStdString();
    ASSERT_TRUE(groq.requests("POST", kGroqChat).empty()) << "the transcription answered before the focus moved";

    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return log.contains(u"[Murmo] ERROR: Not pasted: the focus moved from orvella-test-window to orvella-other-window"_s); },
        20s)) << log.text().toStdString();
    EXPECT_EQ(other.text(TestWindow::Line), QString());
    EXPECT_EQ(window.text(TestWindow::Line), QString());
    EXPECT_EQ(xclipGet(), "The quick brown fox jumps over the lazy dog!");
}

// Log-out or shut-down while the hotkey is held: the program ends cleanly, with the pill up,
// and the recording so far is kept for the user.
TEST_F(MainRoadSessionTest, TerminationDuringARecordingKeepsItsAudio)
{
    QDir(DataFolder::filePath(u"failed_recordings"_s)).removeRecursively(); // the tests share a home
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s}));
    const bool recording = TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Recording at"_s); }, 10s);
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
    ASSERT_TRUE(recording && played) << log.text().toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = TestEnvironment::waitFor([&] { return program.state() == QProcess::NotRunning; }, 20s);
    runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s});
    ASSERT_TRUE(ended) << log.text().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no crash";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(log.contains(u"[Murmo] Quitting during a recording — keeping its audio in failed_recordings"_s));
    const QStringList kept = QDir(DataFolder::filePath(u"failed_recordings"_s)).entryList({u"*.wav"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    const std::optional<WavInfo> audio = wavInfo(DataFolder::filePath(u"failed_recordings/"_s + kept.first()));
    ASSERT_TRUE(audio);
    EXPECT_GT(audio->seconds, speechSeconds - 0.5);
    EXPECT_TRUE(groq.requests("POST", kGroqTranscription).empty()) << "nothing was sent";
}

// "Tap to stop" while the service hangs: the request is given up, and the next hold records
// and delivers at once instead of waiting for the service's time-out.
TEST_F(MainRoadSessionTest, TapToStopDuringAHangingRequestFreesTheHotkey)
{
    QDir(DataFolder::filePath(u"failed_recordings"_s)).removeRecursively(); // the tests share a home
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"never typed"})", .delay = 120s});
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the second dictation"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The second dictation."}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return groq.requests("POST", kGroqTranscription).size() == 1; }, 20s));

    // The pill, centred at the top of the screen, offers "tap to stop" after a few seconds of
    // processing; until then it lets clicks through.
    QByteArray screen;
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"getdisplaygeometry"_s}, &screen));
    const QString x = QString::number(screen.split(' ').value(0).trimmed().toInt() / 2);
    const QString y = QString::number(int(PillGeometry::topMargin + PillGeometry::height / 2));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        runTool(u"xdotool"_s, {u"mousemove"_s, x, y, u"click"_s, u"1"_s});
        return TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Cancelled by user"_s); }, 500ms);
    }, 30s)) << log.text().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();

    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"The second dictation."_s; }, 20s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << log.text().toStdString();
    EXPECT_EQ(groq.requests("POST", kGroqTranscription).size(), 2u);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] Discarding result (cancelled)"_s); }, 10s));
    EXPECT_FALSE(log.contains(u"falling back to local model"_s));
    EXPECT_EQ(QDir(DataFolder::filePath(u"failed_recordings"_s)).entryList({u"*.wav"_s}, QDir::Files).size(), 1)
        << "the cancelled audio is kept";
}

TEST_F(MainRoadSessionTest, OfflineModeRecognisesOnTheDeviceWithoutTheCloud)
{
    // The generated model where the program keeps its model, and its checksum as the one the
    // program expects.
    TinyWhisperModel model;
    model.steerToLanguage = u"en"_s;
    model.steerToWord = u" offline"_s;
    const QString modelPath = WhisperPipeline::modelPath(LocalTranscriber::modelFolder(), u"small"_s);
    model.write(modelPath);
    const QByteArray sha1 =
        QCryptographicHash::hash(TestEnvironment::readFile(modelPath), QCryptographicHash::Sha1).toHex();
    Config::shared().setOfflineMode(true);
    Config::shared().saveInBackground();
    Config::shared().flush();

    ASSERT_NO_FATAL_FAILURE(start(std::nullopt, {{u"ORVELLA_MODEL_SHA1"_s, QString::fromLatin1(sha1)}}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(u"[Murmo] LocalTranscriber: Ready (small)"_s); }, 20s))
        << log.text().toStdString();
    ASSERT_NO_FATAL_FAILURE(dictate());

    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"Offline"_s; }, 30s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << log.text().toStdString();
    EXPECT_TRUE(log.contains(u"[Murmo] LocalTranscriber: "_s));
    // Nothing was sent to the cloud: the only requests are the connection warm-ups (HEAD)
    // made when a recording starts.
    for (const FakeHttpServer::Request &request : groq.requests())
        EXPECT_EQ(request.method, "HEAD") << request.method << ' ' << request.path;
    EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; }, 5s));
}

} // namespace
