// The record card over the real call detector on the session's sound server: a program named
// "zoom" that records and plays makes the card offer "Record Zoom call" once the call is
// confirmed, and pressing it records that call (the pill's chip reads "Zoom") with the pill's
// bars following a tone played into the microphone.
#include "AudioRecorder.h"
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "EngineServices.h"
#include "IcsEventStore.h"
#include "CalendarMeetingWatcher.h"
#include "CallDetector.h"
#include "ControllerMeetingEngine.h"
#include "MeetingFakes.h"
#include "MeetingModeControllerAdapters.h"
#include "MeetingTabViewModel.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "UiEngine.h"
#include "RealSoundServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20'000);
}

// `seconds` of a 440 Hz tone at a tenth of full scale, as raw 16-bit mono samples at 16 kHz.
QByteArray toneSamples(int seconds)
{
    QByteArray bytes;
    for (int i = 0; i < seconds * 16000; ++i) {
        const auto sample = qint16(3277 * std::sin(2 * M_PI * 440 * i / 16000.0));
        bytes.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    return bytes;
}

std::unique_ptr<QProcess> startNamed(const QString &program, const QString &binary, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary="_s + binary);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

TEST(MeetingTabCallSession, ZoomCallIsOfferedAndRecorded)
{
    if (!TestEnvironment::inSession())
        GTEST_SKIP() << "needs tests/support/test-session";
    QDateTime now = QDateTime::fromSecsSinceEpoch(1772445600);
    CallDetector::Environment environment = EngineServices::callDetectorEnvironment(); // the running system
    environment.now = [&] { return now; };
    environment.callDetectionEnabled = [] { return true; };
    CallDetector detector(environment);

    // The microphone hears a sink that the test plays a tone into: a source of its own, since a
    // monitor is never recorded as one.
    run(u"pactl"_s, {u"load-module"_s, u"module-null-sink"_s, u"sink_name=mic_sink"_s});
    run(u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"source_name=meeting_mic"_s, u"master=mic_sink.monitor"_s});
    run(u"pactl"_s, {u"set-default-source"_s, u"meeting_mic"_s});
    AudioRecorder microphone({.devices = SoundServer::backend()->inputDevices()});
    microphone.prepareEngine();
    ASSERT_TRUE(microphone.hasEngine());

    MeetingHarness meeting;
    ControllerMeetingEngine engine(
        {.controller = meeting.controller.get(), .calendar = &EngineServices::calendarWatcher(), .calls = &detector});
    MeetingTabServices services;
    services.engine = &engine;
    services.startMeeting = [&] {
        meeting.controller->start(std::make_shared<RecorderMicrophone>(microphone));
        return meeting.controller->isActive();
    };
    services.stopMeeting = [&] { meeting.controller->stop(); };
    MeetingTabViewModel tab(services);
    EXPECT_EQ(tab.recordButtonText(), u"Record meeting"_s);
    std::unique_ptr<QQuickView> view(UiEngine::shared().createView());
    view->setInitialProperties({{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                {u"page"_s, QVariant::fromValue(static_cast<QObject *>(&tab))}});
    view->setSource(UiEngine::qmlUrl(u"meetings/MeetingTab.qml"_s));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->resize(760, 640);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    auto recorder = startNamed(u"parec"_s, u"zoom"_s, {u"--raw"_s, u"/dev/null"_s});
    auto player = startNamed(u"paplay"_s, u"zoom"_s, {u"--raw"_s, u"/dev/zero"_s});
    // Polls 2.5 s apart on the detector's clock until the call is confirmed.
    bool confirmed = false;
    for (int i = 0; i < 40 && !confirmed; ++i) {
        now = now.addMSecs(2500);
        detector.poll();
        QElapsedTimer timer;
        timer.start();
        while (detector.pollInFlight() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        confirmed = tab.hasLiveCall();
        if (!confirmed)
            TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(tab.recordTitle(), u"Record this call"_s);
    EXPECT_EQ(tab.recordButtonText(), u"Record Zoom call"_s);
    EXPECT_EQ(tab.liveCallName(), u"Zoom"_s);

    tab.record();
    EXPECT_EQ(tab.screen(), MeetingScreens::Screen::Live);
    EXPECT_EQ(meeting.controller->wantedApp(), CallApp::zoom);
    EXPECT_EQ(tab.pillSourceName(), u"Zoom"_s);
    EXPECT_TRUE(tab.waveform()->isRunning());

    // The bars move with the tone: a picture of them some frames later differs from the first.
    const QString tone = TestEnvironment::home() + u"/tone.raw"_s;
    QFile toneFile(tone);
    ASSERT_TRUE(toneFile.open(QIODevice::WriteOnly));
    toneFile.write(toneSamples(60));
    toneFile.close();
    QProcess mic;
    mic.start(u"paplay"_s, {u"--raw"_s, u"--format=s16le"_s, u"--rate=16000"_s, u"--channels=1"_s,
                            u"-d"_s, u"mic_sink"_s, tone});
    ASSERT_TRUE(mic.waitForStarted());
    auto *loader = view->rootObject()->findChild<QQuickItem *>(u"meetingScreen"_s);
    QQuickItem *bars = findItem(loader ? loader->property("item").value<QQuickItem *>() : nullptr, u"pillWaveform"_s);
    ASSERT_TRUE(bars);
    auto grabBars = [&] {
        const QRect area = bars->mapRectToScene(QRectF(0, 0, bars->width(), bars->height())).toAlignedRect();
        return view->grabWindow().copy(area);
    };
    const QImage first = grabBars();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] {
            if (meeting.controller->isActive() && meeting.clock->tickFn)
                meeting.clock->tickFn(); // the controller reads the microphone's level on its tick
            return grabBars() != first;
        },
        40s));
    EXPECT_GT(meeting.controller->audioLevel(), 0.0f);
    tab.stop();
    mic.kill();
    mic.waitForFinished(5000);
    recorder->kill();
    player->kill();
    recorder->waitForFinished(5000);
    player->waitForFinished(5000);
}

} // namespace

namespace {

// An .ics event that started a few minutes ago, read by the real calendar watcher: the idle
// screen shows "Now" with its end time and offers "Record", which records under its title.
TEST(MeetingTabCallSession, CalendarEventUnderWayShowsNowAndRecord)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"calendars"_s);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-300);
    const QString stamp = u"yyyyMMdd'T'HHmmss'Z'"_s;
    QFile file(dir.filePath(u"calendars/work.ics"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvella tests//EN\r\nBEGIN:VEVENT\r\nUID:review-1@example.com\r\n"
                "SUMMARY:Design review\r\nDTSTART:"_s + start.toString(stamp) + u"\r\nDTEND:"_s
                + start.addSecs(3600).toString(stamp)
                + u"\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s)
                   .toUtf8());
    file.close();

    IcsEventStore::Environment storeEnvironment;
    storeEnvironment.folders = {dir.filePath(u"calendars"_s)};
    storeEnvironment.userEmails = [] { return QStringList{u"me@example.com"_s}; };
    CalendarMeetingWatcher::Environment environment;
    environment.store = std::make_shared<IcsEventStore>(storeEnvironment);
    environment.isMeetingActive = [] { return false; };
    environment.detectionEnabled = [] { return true; };
    environment.autoStart = [] { return false; };
    CalendarMeetingWatcher watcher(environment);

    MeetingHarness meeting;
    ControllerMeetingEngine engine({.controller = meeting.controller.get(),
                                    .calendar = &watcher,
                                    .calls = &EngineServices::callDetector(),
                                    .calendarDetection = [] { return true; }});
    MeetingTabServices services;
    services.engine = &engine;
    services.startMeeting = [&] {
        meeting.controller->start(meeting.mic);
        return meeting.controller->isActive();
    };
    MeetingTabViewModel tab(services);
    watcher.start();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return tab.showUpcoming(); }, std::chrono::seconds(60)));
    EXPECT_EQ(tab.upcomingTitle(), u"Design review"_s);
    EXPECT_EQ(tab.upcomingLabel(), u"Now"_s);
    EXPECT_TRUE(tab.upcomingInProgress());
    EXPECT_TRUE(tab.upcomingTime().startsWith(u"until "_s)) << qPrintable(tab.upcomingTime());
    tab.recordUpcoming();
    EXPECT_TRUE(meeting.controller->isActive());
    EXPECT_EQ(meeting.controller->subject(), u"Design review"_s);
    meeting.controller->stop();
}

} // namespace
