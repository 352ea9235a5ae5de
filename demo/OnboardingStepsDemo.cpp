// orvella-onboarding-steps-demo: the permissions, microphone, practice and voice-profile steps
// in each of their states, over stand-in services (no microphone, transcriber or desktop
// settings are touched), for looking at them.
//   orvella-onboarding-steps-demo --step 4|5|6|7 [--state NAME] [--voice-profile-only]
//                                 [--screenshot FILE] [--settle-ms N]
// States: step 4 none|mic|both; step 5 off|on; step 6 idle|recording|processing|success|
// too-short|failed|no-key; step 7 0s|4s|10s|short|saving|done|failed.
#include "DemoMain.h"
#include "MicModeStepViewModel.h"
#include "Config.h"
#include "NotificationCenter.h"
#include "OnboardingWindowController.h"
#include "SceneGraphChoice.h"
#include "PracticeStepViewModel.h"
#include "StepRecorder.h"
#include "VoiceProfileStepViewModel.h"

#include "DataFolder.h"
#include "WavFile.h"

#include <QApplication>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Two seconds of a tone per press; `silent` returns nothing, as the recorder does for a press
// too short or too quiet.
class DemoRecorder final : public StepRecorder
{
public:
    explicit DemoRecorder(bool silent) : silent_(silent) { last = this; }
    ~DemoRecorder() override { if (last == this) last = nullptr; }
    MicrophoneError start() override { return MicrophoneError::None; }
    QStringList stop() override
    {
        if (silent_)
            return {};
        std::vector<float> samples(32000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * float(std::sin(2 * M_PI * 180 * double(i) / 16000));
        const QString path = DataFolder::privateTempDir() + u"/demo-"_s
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".wav"_s;
        WavFile::writeMonoFloat(samples, path, 16000);
        return {path};
    }
    float currentRMS() const override { return rms; }
    float rms = 0.5f;
    static inline DemoRecorder *last = nullptr;

private:
    bool silent_;
};

} // namespace

int main(int argc, char **argv)
{
    // The renderer and render loop the program picks on this display: the pictures show what
    // users see.
    SceneGraphChoice::chooseRenderLoop();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-onboarding-steps-demo"_s);
    SceneGraphChoice::apply();
    const DemoMain demo(app, {.description = u"The onboarding's permissions, microphone, practice and voice-profile steps."_s,
                              .defaultSettleMs = 1500,
                              .options = {{u"step"_s, u"The step: 4, 5, 6 or 7."_s, u"N"_s, u"4"_s},
                                          {u"state"_s, u"The state to show (see the source)."_s, u"NAME"_s, QString()},
                                          {u"voice-profile-only"_s, u"Run only the voice-profile part."_s}}});
    const int step = demo.value(u"step"_s).toInt();
    const QString state = demo.value(u"state"_s);

    OnboardingWindowController::Params params;
    params.services.config = []() -> Config & { return Config::shared(); };
    params.services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
    OnboardingStepPorts &ports = params.services.steps;
    ports.microphonePresence = [state] {
        return state == u"mic"_s || state == u"both"_s ? MicrophonePresence::Present : MicrophonePresence::Absent;
    };
    ports.accessibilityEnabled = [state] { return state == u"both"_s; };
    ports.x11Session = [] { return true; };
    ports.openSoundSettings = [] { return false; };
    ports.practiceSentence = [] { return u"The quick brown fox jumps over the lazy dog near the riverbank"_s; };
    const bool silent = state == u"too-short"_s;
    ports.makeRecorder = [silent] { return std::make_shared<DemoRecorder>(silent); };
    ports.transcribe = [state](const QString &) -> StepTranscript {
        if (state == u"processing"_s)
            QThread::sleep(4);
        if (state == u"failed"_s)
            return StepTranscript(StepTranscript::Failure::Network);
        if (state == u"no-key"_s)
            return StepTranscript(StepTranscript::Failure::NoKey);
        return StepTranscript(u"The quick brown fox jumps over the lazy dog near the riverbank."_s);
    };
    ports.createProfile = [state](const QString &) {
        if (state == u"saving"_s)
            QThread::sleep(4);
        return state != u"failed"_s;
    };
    ports.playEndSound = [] {};

    OnboardingWindowController controller(params);
    controller.show(step, demo.parser().isSet(u"voice-profile-only"_s), true, {}, [] { QCoreApplication::quit(); });
    QQuickWindow *window = controller.window();
    if (!window)
        return 1;

    // Drive the step into its state once it is on screen.
    QTimer::singleShot(300, window, [window, step, state] {
        auto press = [](auto *model) { model->keyEvent(Qt::Key_Control, 37, true, false); };
        auto release = [](auto *model) { model->keyEvent(Qt::Key_Control, 37, false, false); };
        if (step == 5) {
            if (auto *model = window->findChild<MicModeStepViewModel *>())
                model->setUseExternalMic(state == u"on"_s);
        } else if (step == 6) {
            auto *model = window->findChild<PracticeStepViewModel *>();
            if (!model || state.isEmpty() || state == u"idle"_s)
                return;
            press(model);
            if (state != u"recording"_s)
                release(model);
        } else if (step == 7) {
            auto *model = window->findChild<VoiceProfileStepViewModel *>();
            if (!model || state.isEmpty() || state == u"0s"_s)
                return;
            const int ticks = state == u"4s"_s ? 120 : state == u"10s"_s ? 300 : state == u"short"_s ? 90 : 200;
            press(model);
            for (int i = 0; i < ticks; ++i)
                model->tick();
            // Silence from here on: the picture shows the count reached, not the settling time.
            if (DemoRecorder::last)
                DemoRecorder::last->rms = 0;
            if (state != u"4s"_s && state != u"10s"_s)
                release(model);
        }
    });
    if (demo.screenshot())
        demo.grabAfterSettle(window);
    return app.exec();
}
