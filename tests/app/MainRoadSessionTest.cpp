// The whole program in the test session, nothing replaced inside it: the hotkey held with
// xdotool, speech played into the session's microphone, the text pasted into a real
// window. The services it talks to are fake HTTP servers named through the environment.
#include "AlertWatch.h"
#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "LocalTranscriber.h"
#include "MissingKeyText.h"
#include "NotificationDaemon.h"
#include "PersonKeys.h"
#include "PillGeometry.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SignalPower.h"
#include "SinkMonitorRecorder.h"
#include "Sounds.h"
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
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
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

// What the program's log tells of its last recording: the samples the recorder collected and
// their rate, which is what a dictation uploads.
std::optional<double> lastRecordingSeconds(const QString &log)
{
    static const QRegularExpression rateLine(uR"(\[Murmo\] Recording at ([0-9.]+)Hz)"_s);
    static const QRegularExpression stopLine(uR"(\[Murmo\] Stop: (\d+) samples collected in )"_s);
    QRegularExpressionMatch rate, stop;
    for (auto it = rateLine.globalMatch(log); it.hasNext();)
        rate = it.next();
    for (auto it = stopLine.globalMatch(log); it.hasNext();)
        stop = it.next();
    if (!rate.hasMatch() || !stop.hasMatch() || rate.captured(1).toDouble() <= 0)
        return std::nullopt;
    return stop.captured(1).toDouble() / rate.captured(1).toDouble();
}

class MainRoadSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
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

    // Starts `orvella` with every service origin pointing at the fakes and waits for set-up;
    // on the accessibility bus from its start with `accessibility`, as under a screen reader.
    void start(const std::optional<QString> &groqKey, const std::map<QString, QString> &extra = {},
               bool accessibility = false)
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment(accessibility);
        RunningProgram::pointServicesAt(env, groq, backend);
        if (groqKey)
            env.insert(u"GROQ_API_KEY"_s, *groqKey);
        for (const auto &[name, value] : extra)
            env.insert(name, value);
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Audio engine prepared"_s)) << program.log().toStdString();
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
        const int before = program.logCount(u"[Murmo] Recording at"_s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keydown"_s, u"Control_L"_s}));
        const bool recording = TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > before; });
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
        ASSERT_TRUE(runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s}));
        ASSERT_TRUE(recording) << program.log().toStdString();
        ASSERT_TRUE(played);
    }

    // `text` spoken into a WAV file of the test's folder.
    QString speech(const QString &name, const QString &text)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(runTool(u"espeak-ng"_s, {u"-w"_s, path, text}));
        return path;
    }

    // Starts playing `path` into the microphone and returns at once; the player ends by itself.
    std::unique_ptr<QProcess> startPlaying(const QString &path)
    {
        auto player = std::make_unique<QProcess>();
        player->start(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, path});
        EXPECT_TRUE(player->waitForStarted());
        return player;
    }

    static bool waitUntilDone(QProcess &player)
    {
        return TestEnvironment::waitFor([&] { return player.state() == QProcess::NotRunning; }, 30s)
               && player.exitCode() == 0;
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
    RunningProgram program;
};

TEST_F(MainRoadSessionTest, HeldHotkeyTypesTheFormattedSpeechAndGivesTheClipboardBack)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(dictate());

    const QString expected = u"The quick brown fox jumps over the lazy dog!"_s;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == expected; }))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();

    // One upload: a 16 kHz WAV of what the recorder collected while the key was held, the
    // speech among it. How long the hold lasted is the machine's to decide (on a busy one the
    // player and the key's release start late: 6.5 s held for 2.8 s of speech), so the upload is
    // measured against the recording the log tells of, not against the speech.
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
    const std::optional<double> recorded = lastRecordingSeconds(program.log());
    ASSERT_TRUE(recorded) << program.log().toStdString();
    EXPECT_NEAR(sent->seconds, *recorded, 0.02) << "the upload is not the recording, resampled";

    // The rewrite got the transcript as the program cleaned it.
    const auto rewrites = groq.requests("POST", kGroqChat);
    ASSERT_EQ(rewrites.size(), 1u);
    EXPECT_NE(rewrites[0].body.find("The quick brown fox jumps over the lazy dog"), std::string::npos);

    // The user's clipboard comes back, and the words are counted.
    EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; })) << xclipGet().toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return totalWords() == 9; })) << totalWords();
}

// An AI command answered with 1 MB of text, asked where no text field has the focus, shows the
// answer card; a dictation begun as soon as the command is done, while the card comes up, shows
// its pill while the user speaks and types the speech: the card lays out only what it shows, and the hotkey
// never waits for it (laid out whole, the answer held the program for 12 s: no pill, and the
// recording ran on until the program came back).
TEST_F(MainRoadSessionTest, ADictationRightAfterAMegabyteAnswerTypesItsText)
{
    const std::string answer = "The answer begins here." + QByteArray(" word").repeated(200'000).toStdString();
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"what do the numbers say"})"});
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", answer}}}}}}}.dump()});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));

    // Nothing has the keyboard: the answer goes to the card.
    for (const QString &name : {u"Orvella test window"_s, u"Orvella"_s, u"Welcome back"_s}) {
        runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + name + u"$"_s, u"windowminimize"_s,
                                u"%@"_s});
    }
    auto hold = [&](bool command) {
        const int before = program.logCount(u"[Murmo] Recording at"_s);
        ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
        const bool recording = TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > before; });
        if (recording && command)
            PersonKeys::tap(u"space"_s);
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
        // The words are said: the pill has been showing them being heard.
        const bool pill = RunningProgram::waitForWindow(u"Orvella pill"_s, 2s);
        ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
        ASSERT_TRUE(recording) << program.log().toStdString();
        ASSERT_TRUE(played);
        EXPECT_TRUE(pill) << "no pill while the hotkey was held";
    };
    ASSERT_NO_FATAL_FAILURE(hold(true));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] AICommand:"_s)) << program.log().toStdString();
    // The command's last step is its history entry; then the hotkey is free again (a press
    // while a dictation is processed is ignored), and the card comes up meanwhile.
    ASSERT_TRUE(TestEnvironment::waitFor([] { return TestEnvironment::readFile(Stats::filePath()).contains("The answer begins here"); }))
        << program.log().toStdString();

    // At once, as the card comes up: back to the field, and the next dictation.
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(hold(false));
    const QString expected = u"The quick brown fox jumps over the lazy dog!"_s;
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == expected; }))
        << "field: " << window.text(TestWindow::Line).left(200).toStdString() << "\n" << program.log().toStdString();
    EXPECT_EQ(groq.requests("POST", kGroqChat).size(), 2u);
    EXPECT_TRUE(program.stop(30s));
}

// A microphone that gives nothing when the program starts (a suspended source) holds neither
// the set-up nor the first dictation: the engine comes up on a task, and a dictation once the
// source wakes records the speech.
TEST_F(MainRoadSessionTest, ASuspendedMicrophoneHoldsNeitherTheSetUpNorTheFirstDictation)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_TRUE(runTool(u"pactl"_s, {u"suspend-source"_s, u"orvella_mic"_s, u"1"_s}));
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_TRUE(runTool(u"pactl"_s, {u"suspend-source"_s, u"orvella_mic"_s, u"0"_s}));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"The quick brown fox jumps over the lazy dog!"_s; }))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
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

    EXPECT_TRUE(program.waitForLog(
        u"[Murmo] ERROR: Not pasted: the focus moved from orvella-test-window to orvella-other-window"_s))
        << program.log().toStdString();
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
    const bool recording = program.waitForLog(u"[Murmo] Recording at"_s);
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
    ASSERT_TRUE(recording && played) << program.log().toStdString();

    const bool clean = program.stop();
    runTool(u"xdotool"_s, {u"keyup"_s, u"Control_L"_s});
    ASSERT_TRUE(clean) << "ended normally with status 0\n" << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(u"[Murmo] Quitting during a recording — keeping its audio in failed_recordings"_s));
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
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return groq.requests("POST", kGroqTranscription).size() == 1; }));

    // The pill, centred at the top of the screen, offers "tap to stop" after a few seconds of
    // processing; until then it lets clicks through.
    QByteArray screen;
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"getdisplaygeometry"_s}, &screen));
    const QString x = QString::number(screen.split(' ').value(0).trimmed().toInt() / 2);
    const QString y = QString::number(int(PillGeometry::topMargin + PillGeometry::height / 2));
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        runTool(u"xdotool"_s, {u"mousemove"_s, x, y, u"click"_s, u"1"_s});
        return TestEnvironment::waitFor([&] { return program.log().contains(u"[Murmo] Cancelled by user"_s); }, 500ms);
    }, 30s)) << program.log().toStdString();
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();

    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"The second dictation."_s; }))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    EXPECT_EQ(groq.requests("POST", kGroqTranscription).size(), 2u);
    EXPECT_TRUE(program.waitForLog(u"[Murmo] Discarding result (cancelled)"_s));
    EXPECT_FALSE(program.log().contains(u"falling back to local model"_s));
    EXPECT_EQ(QDir(DataFolder::filePath(u"failed_recordings"_s)).entryList({u"*.wav"_s}, QDir::Files).size(), 1)
        << "the cancelled audio is kept";
}

// Started by hand on a desktop without a tray, the program shows its main window at the
// desktop's first answer, never after a login's wait for a panel (here as long as it would ever
// be), and the window leaves the keyboard where the user works: a dictation begun at once lands
// in the user's field, not in the program's window.
TEST_F(MainRoadSessionTest, AStartByHandWithoutATrayShowsItsWindowAtOnceAndLeavesTheKeyboard)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    QProcessEnvironment env = RunningProgram::sessionEnvironment(false);
    RunningProgram::pointServicesAt(env, groq, backend);
    env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
    env.insert(u"ORVELLA_TRAY_WAIT_MS"_s, u"180000"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Audio engine prepared"_s)) << program.log().toStdString();

    // The user dictates into their field at once; the program's window comes up meanwhile.
    const int before = program.logCount(u"[Murmo] Recording at"_s);
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = program.waitForLog(u"[Murmo] Recording at"_s) && program.logCount(u"[Murmo] Recording at"_s) > before;
    const bool shown = RunningProgram::waitForWindow(u"Orvella"_s, 30s);
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording) << program.log().toStdString();
    ASSERT_TRUE(played);
    EXPECT_TRUE(shown) << "no main window in place of the tray\n" << program.log().toStdString();
    EXPECT_EQ(program.logCount(u"[Murmo] No system tray on this desktop"_s), 1);

    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"The quick brown fox jumps over the lazy dog!"_s; }))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    QByteArray active;
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"getactivewindow"_s, u"getwindowname"_s}, &active));
    EXPECT_NE(active.trimmed(), "Orvella") << "the program's window took the keyboard";
}

// Every engine the settings offer names the key it needs when there is none: "Algo 8.1"
// transcribes with xAI and asks for xAI's key, whatever other key is set.
TEST_F(MainRoadSessionTest, EachEngineNamesTheKeyItNeeds)
{
    const struct {
        const char *engine;
        SpeechKey key;
        const char *otherKey; // set, and of no use to this engine
    } rows[] = {
        {"stt80", SpeechKey::Groq, "XAI_API_KEY"},
        {"stt81", SpeechKey::XAI, "GROQ_API_KEY"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.engine);
        Config::shared().setSttEngine(QString::fromLatin1(row.engine));
        Config::shared().saveInBackground();
        Config::shared().flush();
        ASSERT_NO_FATAL_FAILURE(start(std::nullopt, {{QString::fromLatin1(row.otherKey), u"not-this-one"_s},
                                                     {u"ORVELLA_XAI_FALLBACK_KEY"_s, QString()}}));
        ASSERT_NO_FATAL_FAILURE(dictate());
        const QString text = missingSpeechKeyText(row.key);
        EXPECT_TRUE(program.waitForLog(u"[Murmo] ERROR: "_s + text + u"\n"_s)) << program.log().toStdString();
        EXPECT_EQ(program.logCount(u"API key in the keyring"_s), 1) << "only the engine's own key is named\n"
                                                                   << program.log().toStdString();
        EXPECT_EQ(window.text(TestWindow::Line), QString());
        EXPECT_TRUE(program.stop());
    }
    Config::shared().setSttEngine(u"stt80"_s);
    Config::shared().saveInBackground();
    Config::shared().flush();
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
    ASSERT_TRUE(program.waitForLog(u"[Murmo] LocalTranscriber: Ready (small)"_s))
        << program.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(dictate());

    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"Offline"_s; }, 30s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    EXPECT_TRUE(program.log().contains(u"[Murmo] LocalTranscriber: "_s));
    // Nothing was sent to the cloud: the only requests are the connection warm-ups (HEAD)
    // made when a recording starts.
    for (const FakeHttpServer::Request &request : groq.requests())
        EXPECT_EQ(request.method, "HEAD") << request.method << ' ' << request.path;
    EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet() == "the user's text"; }));
}

// A dictation's statistics are on disk by the time its text is pasted, whatever the length of
// the history: a SIGKILL right after the paste (a crash, a session torn down) loses none of them.
// With a long history a whole-file save would still be writing then.
TEST_F(MainRoadSessionTest, ADictationsStatisticsSurviveAKillRightAfterThePaste)
{
    constexpr int earlier = 50'000;
    QByteArray history;
    history.reserve(qsizetype(earlier) * 420);
    for (int i = 0; i < earlier; ++i) {
        history += i ? ",\n        {" : "\n        {";
        history += "\"duration\": 2.0, \"entry_id\": \"" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1()
            + "\", \"full_text\": \"an earlier dictation about the quarterly numbers, number " + QByteArray::number(i)
            + "\", \"synced\": true, \"text_preview\": \"an earlier dictation\", \"ts\": \"2025-02-01T09:00:00Z\", "
              "\"words\": 9, \"wpm\": 270.0}";
    }
    const QString journal = Stats::filePath() + u".journal"_s;
    QFile::remove(journal);
    TestEnvironment::writeFile(Stats::filePath(), "{\n    \"history\": [" + history + "\n    ],\n    \"total_sessions\": "
                                                      + QByteArray::number(earlier) + "\n}\n");
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));

    // Held as a person holds it: the server repeats the key meanwhile.
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = program.waitForLog(u"[Murmo] Recording at"_s);
    const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, speechPath}, nullptr, 30s);
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording && played) << program.log().toStdString();
    const QString expected = u"The quick brown fox jumps over the lazy dog!"_s;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == expected; }, 30s))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    ASSERT_TRUE(program.signal(SIGKILL));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !program.running(); }));

    // What the next start reads: the file and its journal.
    EXPECT_EQ(Stats::summary().totalSessions, earlier + 1);
    const std::vector<HistoryEntry> newest = Stats::history(1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].fullText, expected);
    QFile::remove(Stats::filePath());
    QFile::remove(journal);
}

// A person waits for the start sound, says a short reply and lets go, at once or a few seconds
// later. The session's microphone hears true silence between words, as a headset's noise gate
// or a noise-suppression filter gives it: the silence before the words and after them does not
// count against them, and the reply is typed, not taken for noise. (With the silence before
// counted, "Thank you." held under 40 % speech and was dropped; with the silence after, "Yes."
// and the key held 3 s more held 12 %, and went without a sign.)
TEST_F(MainRoadSessionTest, AShortReplyAfterTheStartSoundIsTyped)
{
    const struct {
        const char *name;
        QString words;
        std::chrono::milliseconds heldOn; // after the words
    } cases[] = {
        {"let go at once", u"Thank you."_s, 0ms},
        {"the key held three seconds more", u"Yes."_s, 3s},
    };
    for (const auto &c : cases) {
        groq.reply("POST", kGroqTranscription, {.body = nlohmann::json{{"text", c.words.toStdString()}}.dump()});
        groq.reply("POST", kGroqChat,
                   {.body = nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", c.words.toStdString()}}}}}}}.dump()});
    }
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));

    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString reply = speech(u"reply-%1.wav"_s.arg(++row), c.words);
        ASSERT_TRUE(window.setText(TestWindow::Line, QString())) << window.error().toStdString();
        const int before = program.logCount(u"[Murmo] Recording at"_s);
        ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
        const bool recording = TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > before; });
        PersonKeys::rest(1s); // the start sound comes 0.6 s after the press; the person waits for it
        const bool played = recording && runTool(u"paplay"_s, {u"-d"_s, u"orvella_sink"_s, reply}, nullptr, 30s);
        PersonKeys::rest(c.heldOn);
        ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
        ASSERT_TRUE(recording && played) << program.log().toStdString();

        EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == c.words; }))
            << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    }
    EXPECT_FALSE(program.log().contains(u"Filtered hallucination"_s)) << program.log().toStdString();
    EXPECT_FALSE(program.log().contains(u"speech frames, skipping"_s)) << program.log().toStdString();
}

// The first press after the microphone closed (its idle window, shortened here from a minute):
// a short hold while speaking is counted from the press, so the moment the microphone takes
// to open does not make it too short, and the words are typed.
TEST_F(MainRoadSessionTest, AShortHoldAfterTheMicrophoneClosedIsTyped)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"Yes."})"});
    groq.reply("POST", kGroqChat, {.body = R"({"choices":[{"message":{"role":"assistant","content":"Yes."}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s, {{u"ORVELLA_MICROPHONE_IDLE_MS"_s, u"1000"_s}}));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Idle window elapsed — engine stopped, microphone released"_s))
        << program.log().toStdString();

    // The person speaks as the key goes down and lets go 0.37 s later (the microphone took
    // 0.1 s to open here, 0.2 s on a laptop: counted from then, the hold was too short).
    const std::unique_ptr<QProcess> player = startPlaying(speechPath);
    ASSERT_TRUE(PersonKeys::hold(u"Control_L"_s, 370ms));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == u"Yes."_s; }))
        << "field: " << window.text(TestWindow::Line).toStdString() << "\n" << program.log().toStdString();
    EXPECT_FALSE(program.log().contains(u"Recording too short"_s)) << program.log().toStdString();
    waitUntilDone(*player);
}

// The speech service fails both tries. With sounds off (as here), and with the recording pill
// switched off as well, the user still sees it on the card, with where the audio is kept; a
// screen reader hears the card as an alert; and the keyboard reaches its Copy and its Close in
// the desktop's notification list, while the field keeps the focus.
TEST_F(MainRoadSessionTest, AFailedTranscriptionIsToldWithSoundsAndThePillOff)
{
    NotificationDaemon daemon;
    ASSERT_TRUE(daemon.started()) << "python3-dbusmock is installed by scripts/install-deps";
    groq.reply("POST", kGroqTranscription, {.status = 500, .body = R"({"error":"internal"})"});
    for (const bool pill : {true, false}) {
        SCOPED_TRACE(pill ? "pill on" : "pill off");
        QDir(DataFolder::filePath(u"failed_recordings"_s)).removeRecursively(); // the tests share a home
        Config::shared().setShowOverlay(pill);
        Config::shared().saveInBackground();
        Config::shared().flush();
        const std::size_t requests = groq.requests("POST", kGroqTranscription).size();
        const std::size_t notified = daemon.notifyCalls().size();
        ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s, {}, true)); // as under a screen reader
        AlertWatch alerts;
        ASSERT_TRUE(alerts.start());
        ASSERT_NO_FATAL_FAILURE(dictate());

        ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Transcription error:"_s)) << program.log().toStdString();
        EXPECT_EQ(groq.requests("POST", kGroqTranscription).size(), requests + 2) << "tried twice";
        EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s, 10s)) << "no card\n" << program.log().toStdString();
        const QList<RunningProgram::Element> tree = RunningProgram::tree(u"Transcription failed"_s);
        EXPECT_TRUE(RunningProgram::find(tree, u"heading"_s, u"Transcription failed"_s)) << RunningProgram::describe(tree).toStdString();
        // The reason, and where the audio waits.
        const QString shown = RunningProgram::describe(tree);
        EXPECT_TRUE(shown.contains(u"Groq API error 500"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"the recording is kept in ~/.murmo/failed_recordings"_s)) << shown.toStdString();
        EXPECT_EQ(QDir(DataFolder::filePath(u"failed_recordings"_s)).entryList({u"*.wav"_s}, QDir::Files).size(), 1);
        EXPECT_EQ(window.text(TestWindow::Line), QString());

        // Heard as a screen reader hears it: the heading and the reason at once.
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            const QStringList heard = alerts.alerts();
            return std::any_of(heard.cbegin(), heard.cend(), [](const QString &alert) {
                return alert.startsWith(u"Transcription failed: "_s) && alert.contains(u"Groq API error 500"_s);
            });
        }, 60s)) << alerts.alerts().join(u'\n').toStdString();
        // The card never took the keyboard from the field the text was meant for.
        QByteArray focused;
        EXPECT_TRUE(runTool(u"xdotool"_s, {u"getactivewindow"_s}, &focused));
        EXPECT_EQ(QString::fromLatin1(focused.trimmed()), window.windowId());

        // The same failure in the desktop's notification list, with the card's Copy.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return daemon.notifyCalls().size() > notified; }))
            << program.log().toStdString();
        const NotificationDaemon::NotifyCall call = daemon.notifyCalls().back();
        EXPECT_EQ(call.summary, u"Transcription failed"_s);
        EXPECT_TRUE(call.body.contains(u"Groq API error 500"_s)) << call.body.toStdString();
        EXPECT_EQ(call.actions, (QStringList{u"copy"_s, u"Copy"_s}));
        EXPECT_EQ(call.hints.value(u"urgency"_s).toInt(), 0) << "no banner over the card";
        // Its Copy copies what the card's does (here the folder the audio is kept in); its
        // dismissal closes the card.
        const uint id = uint(daemon.notifyCalls().size()); // the daemon numbers them from 1
        ASSERT_TRUE(daemon.invoke(id, u"copy"_s));
        EXPECT_TRUE(TestEnvironment::waitFor([] { return xclipGet().endsWith("/.murmo/failed_recordings"); }))
            << xclipGet().toStdString();
        ASSERT_TRUE(daemon.dismiss(id));
        EXPECT_TRUE(TestEnvironment::waitFor([] {
            QByteArray shown;
            return !runTool(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Orvella answer$"_s}, &shown)
                   || shown.trimmed().isEmpty();
        })) << "the card stayed";
        EXPECT_TRUE(program.stop());
    }
    Config::shared().setShowOverlay(true);
    Config::shared().saveInBackground();
    Config::shared().flush();
}

// A lone tap of the hotkey (to find the pointer, or a mind changed) within a minute of the
// last use, the microphone still open, over a built-in microphone's noise floor: no sound. The
// same tap while a voice is heard is words let go of too soon: the error sound, once. (The
// error sound came at every tap when it was given to anything louder than true silence.)
TEST_F(MainRoadSessionTest, ALoneTapOverANoiseFloorMakesNoSound)
{
    Config::shared().setPlaySounds(true);
    Config::shared().saveInBackground();
    Config::shared().flush();
    const auto quiet = qScopeGuard([] {
        Config::shared().setPlaySounds(false);
        Config::shared().saveInBackground();
        Config::shared().flush();
    });
    constexpr int rate = 48000;
    // The noise floor (0.002 RMS) and, for the second tap, a voice's level in a tone at a voice's
    // pitch, far from the error sound's 880 Hz.
    std::vector<float> noise(std::size_t(rate) * 30);
    std::uint32_t state = 7;
    for (float &sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = 0.002f * std::sqrt(3.0f) * (float(state >> 8) / float(1u << 23) - 1.0f);
    }
    std::vector<float> voice(std::size_t(rate) * 8);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = 0.1f * float(std::sin(2 * M_PI * 200.0 * double(i) / rate));
    const QString noisePath = dir.filePath(u"noise.wav"_s), voicePath = dir.filePath(u"voice.wav"_s);
    ASSERT_EQ(WavFile::writeMonoFloat(noise, noisePath, rate), QString());
    ASSERT_EQ(WavFile::writeMonoFloat(voice, voicePath, rate), QString());
    // What the speakers play, in windows of 50 ms: the power at a frequency in each.
    constexpr int listenRate = SinkMonitorRecorder::rate;
    constexpr std::size_t window = listenRate / 20;
    const auto windowEnergies = [](const std::vector<float> &samples, double hz) {
        std::vector<double> out;
        for (std::size_t at = 0; at + window <= samples.size(); at += window / 2)
            out.push_back(powerAt(std::vector<float>(samples.begin() + std::ptrdiff_t(at),
                                                     samples.begin() + std::ptrdiff_t(at + window)), hz, listenRate)
                          * double(window));
        return out;
    };
    const std::vector<float> errorSound =
        Sounds::synthesize({{880, 0.08, ToneNote::WaveType::round}, {660, 0.12, ToneNote::WaveType::round}}, 0.03, 0.25f);
    const std::vector<double> alone = windowEnergies(errorSound, 880);
    const double errorPeak = *std::max_element(alone.begin(), alone.end());
    // How many times the error sound played: runs of windows with its first note, apart.
    const auto errorSounds = [&](const std::vector<float> &samples) {
        int count = 0;
        std::size_t last = 0;
        const std::vector<double> energies = windowEnergies(samples, 880);
        for (std::size_t i = 0; i < energies.size(); ++i) {
            if (energies[i] < 0.3 * errorPeak)
                continue;
            if (count == 0 || i > last + 10) // 0.25 s apart
                ++count;
            last = i;
        }
        return count;
    };
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    SinkMonitorRecorder speakers(u"taps"_s);
    ASSERT_TRUE(speakers.started());
    // The last second the speakers played comes to hold `holds`.
    const auto lastSecond = [&](const std::function<bool(const std::vector<float> &)> &holds) {
        return TestEnvironment::waitFor([&] {
            const std::vector<float> samples = speakers.samples();
            return samples.size() >= std::size_t(listenRate)
                   && holds(std::vector<float>(samples.end() - listenRate, samples.end()));
        });
    };
    const auto tap = [&] {
        const int tooShort = program.logCount(u"[Murmo] Recording too short"_s);
        ASSERT_TRUE(PersonKeys::hold(u"Control_L"_s, 120ms));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording too short"_s) > tooShort; }))
            << program.log().toStdString();
    };

    const std::unique_ptr<QProcess> floor = startPlaying(noisePath);
    ASSERT_TRUE(lastSecond([](const std::vector<float> &s) {
        double sum = 0;
        for (float x : s)
            sum += double(x) * x;
        return std::sqrt(sum / double(s.size())) > 0.0015;
    })) << "the noise floor is not heard";
    ASSERT_NO_FATAL_FAILURE(tap());
    const std::unique_ptr<QProcess> talker = startPlaying(voicePath);
    std::vector<float> voiceHeard(listenRate); // a second of the voice as the speakers play it
    for (std::size_t i = 0; i < voiceHeard.size(); ++i)
        voiceHeard[i] = 0.1f * float(std::sin(2 * M_PI * 200.0 * double(i) / listenRate));
    const double voiceSecond = powerAt(voiceHeard, 200, listenRate) * double(listenRate);
    ASSERT_TRUE(lastSecond([&](const std::vector<float> &s) {
        return powerAt(s, 200, listenRate) * double(s.size()) > 0.3 * voiceSecond;
    })) << "the voice is not heard";
    ASSERT_NO_FATAL_FAILURE(tap());
    // The second tap's error sound; a first one, of the silent tap, would have come before it.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return errorSounds(speakers.samples()) >= 1; }))
        << program.log().toStdString();
    ASSERT_TRUE(speakers.recordFor(0.3));
    EXPECT_EQ(errorSounds(speakers.stop()), 1) << "the silent tap sounded too";
    EXPECT_TRUE(groq.requests("POST", kGroqTranscription).empty()) << "nothing was sent";
    floor->kill();
    talker->kill();
    floor->waitForFinished();
    talker->waitForFinished();
}

// The focused window never takes the paste (a picture viewer): with sounds off (as here) the
// user still sees it, on the card, with where the text waits.
TEST_F(MainRoadSessionTest, APasteTheWindowNeverTakesIsShownWithSoundsOff)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"Words for nobody."})"});
    groq.reply("POST", kGroqChat, {.body = R"({"choices":[{"message":{"role":"assistant","content":"Words for nobody."}}]})"});
    ASSERT_TRUE(window.ignorePaste());
    // No fetch ever comes: a short bound is enough. The card is read on the accessibility bus.
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s, {{u"ORVELLA_PASTE_FETCH_BOUND_MS"_s, u"2000"_s},
                                                      {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s}}));
    ASSERT_NO_FATAL_FAILURE(dictate());

    ASSERT_TRUE(program.waitForLog(u"[Murmo] ERROR: Paste not taken: orvella-test-window did not fetch the text"_s))
        << program.log().toStdString();
    EXPECT_TRUE(RunningProgram::waitForWindow(u"Orvella answer"_s, 10s)) << "no card\n" << program.log().toStdString();
    const QList<RunningProgram::Element> tree = RunningProgram::tree(u"Not typed"_s);
    EXPECT_TRUE(RunningProgram::find(tree, u"heading"_s, u"Not typed"_s)) << RunningProgram::describe(tree).toStdString();
    const QString shown = RunningProgram::describe(tree);
    EXPECT_TRUE(shown.contains(u"The text is on your clipboard, Ctrl+V pastes it."_s)) << shown.toStdString();
    EXPECT_EQ(xclipGet(), "Words for nobody.");
    EXPECT_EQ(window.text(TestWindow::Line), QString());
}

// Killed while the upload waits (a crash, a session torn down): the next start keeps what the
// killed program left in its temporary folder in failed_recordings, and says so once.
TEST_F(MainRoadSessionTest, ACrashesRecordingIsInFailedRecordingsAtTheNextStart)
{
    const QDir failed(DataFolder::filePath(u"failed_recordings"_s));
    QDir(failed.path()).removeRecursively(); // the tests share a home
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"never typed"})", .delay = 120s});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return groq.requests("POST", kGroqTranscription).size() == 1; }))
        << program.log().toStdString();
    ASSERT_TRUE(program.signal(SIGKILL));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !program.running(); }));
    const QDir temporary(DataFolder::privateTempDir());
    const QStringList left = temporary.entryList({u"*.wav"_s}, QDir::Files);
    ASSERT_FALSE(left.isEmpty()) << "the killed program left no recording";
    const auto allKept = [&] {
        const QStringList kept = failed.entryList({u"*.wav"_s}, QDir::Files);
        return std::all_of(left.cbegin(), left.cend(), [&](const QString &name) { return kept.contains(name); });
    };
    EXPECT_FALSE(allKept());

    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    EXPECT_TRUE(TestEnvironment::waitFor(allKept)) << failed.entryList().join(u' ').toStdString() << "\n"
                                                   << program.log().toStdString();
    EXPECT_TRUE(temporary.entryList({u"*.wav"_s}, QDir::Files).isEmpty());
    const QString recording = failed.filePath(left.filter(QRegularExpression(u"^[0-9A-F-]+\\.wav$"_s)).value(0));
    const std::optional<WavInfo> audio = wavInfo(recording);
    ASSERT_TRUE(audio) << recording.toStdString();
    EXPECT_GT(audio->seconds, speechSeconds - 0.5);
    EXPECT_EQ(program.logCount(u"left by a program that ended without quitting"_s), 1) << program.log().toStdString();
    EXPECT_TRUE(program.stop());
}

// Control held for a click or a wheel turn while someone in the room speaks: a chord, the
// recording cancelled silently, nothing sent and nothing typed.
TEST_F(MainRoadSessionTest, AControlClickOrWheelDuringSpeechTypesNothing)
{
    groq.reply("POST", kGroqTranscription, {.body = R"({"text":"the quick brown fox jumps over the lazy dog"})"});
    groq.reply("POST", kGroqChat,
               {.body = R"({"choices":[{"message":{"role":"assistant","content":"The quick brown fox jumps over the lazy dog!"}}]})"});
    ASSERT_NO_FATAL_FAILURE(start(u"test-groq-key"_s));
    ASSERT_TRUE(runTool(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, window.windowId(), u"20"_s, u"20"_s}));
    const struct {
        const char *name;
        QString step, button; // the key tool's step: a click, or a notch of the wheel
        std::chrono::milliseconds before, after; // the hold around the button
    } cases[] = {{"Ctrl+click", u"click"_s, u"1"_s, 200ms, 250ms}, {"Ctrl+wheel", u"wheel"_s, u"5"_s, 400ms, 1100ms}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int cancelled = program.logCount(u"[Murmo] Recording cancelled, its audio dropped"_s);
        const int before = program.logCount(u"[Murmo] Recording at"_s);
        const std::unique_ptr<QProcess> player = startPlaying(speechPath);
        // The press, the button and the release in one call, timed by the X server as a
        // person's hand is: on a busy machine a button sent after the test saw the recording
        // start came later in the hold than any Ctrl+click does.
        ASSERT_TRUE(PersonKeys::run({u"down"_s, u"Control_L"_s, u"wait"_s, PersonKeys::ms(c.before), c.step, c.button,
                                     u"wait"_s, PersonKeys::ms(c.after), u"up"_s, u"Control_L"_s},
                                    c.before + c.after));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Recording at"_s) > before; }))
            << program.log().toStdString();
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return program.logCount(u"[Murmo] Recording cancelled, its audio dropped"_s) > cancelled;
        })) << program.log().toStdString();
        waitUntilDone(*player);
    }
    EXPECT_TRUE(groq.requests("POST", kGroqTranscription).empty()) << "nothing was sent";
    EXPECT_EQ(window.text(TestWindow::Line), QString());
}

} // namespace
