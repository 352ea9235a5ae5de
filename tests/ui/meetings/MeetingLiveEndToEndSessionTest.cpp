// A meeting from the microphone to the e-mail, through the meetings tab's live and review
// screens, in the test session: espeak-ng speech played into the sound server's source, the
// program's meeting controller with the cloud transcriber, a fake server standing in for Groq,
// Gemini and the backend, and the tab's QML read through AT-SPI.
#include "Config.h"
#include "ControllerMeetingEngine.h"
#include "EngineServices.h"
#include "NotificationCenter.h"
#include "WindowServices.h"
#include "MeetingModeController.h"
#include "MeetingModeControllerAdapters.h"
#include "MeetingTabViewModel.h"

#include "AudioRecorder.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "UiEngine.h"
#include "RealSoundServer.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList accessibleTree(const QString &needle)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STATES), QCoreApplication::applicationName(), needle, u"--states"_s, u"checked,focused"_s});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, 40s);
    return QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

std::string geminiAnswer(const std::string &text)
{
    return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

} // namespace

TEST(MeetingLiveEndToEndSession, SpeechToLiveLinesToReviewedNotesToEmail)
{
    ORVELLA_REQUIRE_SESSION();
    run(u"pactl"_s, {u"load-module"_s, u"module-null-sink"_s, u"sink_name=mic_sink"_s});
    // The microphone is a source of its own hearing that sink: a monitor is never recorded as one.
    run(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"source_name=meeting_mic"_s, u"master=mic_sink.monitor"_s});
    run(u"pactl"_s, {u"set-default-source"_s, u"meeting_mic"_s});

    FakeHttpServer server;
    qputenv("ORVELLA_GROQ_URL", server.origin().c_str());
    qputenv("ORVELLA_GEMINI_URL", server.origin().c_str());
    qputenv("ORVELLA_BACKEND_URL", server.origin().c_str());
    qputenv("GROQ_API_KEY", "groq-key");
    qputenv("GEMINI_API_KEY", "gemini-key");
    KeychainHelper::save(u"google_user_email"_s, u"me@example.com"_s);
    KeychainHelper::save(u"backend_token"_s, u"token"_s);
    Config::shared().setOfflineMode(false);
    Config::shared().setSttEngine(u"stt80"_s);
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        server.reply("POST", "/openai/v1/audio/transcriptions",
                     {.body = R"({"text":"budget line )" + n + R"( for the quarter"})"});
    }
    server.reply("POST", "/v1beta/models/gemini-2.0-flash:generateContent",
                 {.body = geminiAnswer("TITLE: Quarter budget\nSUMMARY: The budget was agreed.\n"
                                       "ACTION ITEMS:\n- Send the numbers\n")});
    // The automatic e-mail is taken; the manual one after it meets a server error.
    server.reply("POST", "/api/v1/meeting/email", {.status = 200, .body = R"({"ok":true})"});
    server.reply("POST", "/api/v1/meeting/email", {.status = 500, .body = R"({"error":"down"})"});

    const QString speech = TestEnvironment::home() + u"/speech.wav"_s;
    run(u"espeak-ng"_s, {u"-v"_s, u"en"_s, u"-w"_s, speech,
                         u"Good morning everyone. Let us go through the budget for the next quarter, "
                         u"and then decide who sends the numbers to finance."_s});

    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    ASSERT_TRUE(recorder.hasEngine());
    MeetingModeController &controller = EngineServices::meetingController();
    controller.setRecordFrom(MeetingSource::inPerson());
    controller.setMeetingMode(MeetingMode::meeting);

    ControllerMeetingEngine engine(WindowServices::meetingEngineParts(Config::shared(), NotificationCenter::shared()));
    const QString exportPath = TestEnvironment::home() + u"/exported notes.md"_s;
    MeetingTabServices services;
    services.engine = &engine;
    services.startMeeting = [&] {
        controller.start(std::make_shared<RecorderMicrophone>(recorder));
        return controller.isActive();
    };
    services.stopMeeting = [&] { controller.stop(); };
    services.accountEmail = [] { return std::optional<QString>(u"me@example.com"_s); };
    services.chooseExportFile = [&](const QString &, std::function<void(const QString &)> done) { done(exportPath); };
    MeetingTabViewModel tab(services);
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->resize(760, 900);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto find = [&](const QString &name) {
        auto *loader = view->rootObject()->findChild<QQuickItem *>(u"meetingScreen"_s);
        return findItem(loader ? loader->property("item").value<QQuickItem *>() : nullptr, name);
    };
    auto click = [&](QQuickItem *item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };

    // Live: the spoken words come back as lines that a screen reader reads.
    ASSERT_TRUE(services.startMeeting());
    QProcess mic;
    mic.start(u"paplay"_s, {u"-d"_s, u"mic_sink"_s, speech});
    ASSERT_TRUE(mic.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !controller.segments().empty(); }, 40s));
    const QStringList live = accessibleTree(u"Live transcript"_s);
    EXPECT_FALSE(live.filter(u"for the quarter"_s).isEmpty()) << qPrintable(live.join(u'\n'));
    TestEnvironment::waitFor([&] { return mic.state() == QProcess::NotRunning; }, 30s);

    // Stop: the review with the notes that the fake Gemini wrote.
    controller.stop();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return find(u"screenTitle"_s) && find(u"screenTitle"_s)->property("text").toString() == u"Quarter budget"_s; },
        40s));
    EXPECT_TRUE(find(u"countdownText"_s) && find(u"countdownText"_s)->isVisible());

    // Export writes the notes document where the save dialog says.
    click(find(u"exportButton"_s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFile::exists(exportPath); }));
    QFile exported(exportPath);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(exported.readAll()).startsWith(u"# Quarter budget"_s));

    // The countdown runs out: the notes go to the backend by themselves.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !server.requests("POST", "/api/v1/meeting/email").empty(); }, 90s));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return find(u"notesEmailed"_s) && find(u"notesEmailed"_s)->isVisible(); }));

    // Email by hand: the backend fails now, and the button says so.
    click(find(u"emailButton"_s));
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return find(u"emailButton"_s)->property("title").toString() == u"Try again"_s; }, 10s));

    controller.reset();
    KeychainHelper::remove(u"google_user_email"_s);
    KeychainHelper::remove(u"backend_token"_s);
    for (const char *name : {"ORVELLA_GROQ_URL", "ORVELLA_GEMINI_URL", "ORVELLA_BACKEND_URL", "GROQ_API_KEY", "GEMINI_API_KEY"})
        qunsetenv(name);
}
