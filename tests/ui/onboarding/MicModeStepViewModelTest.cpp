// The microphone choice step: the switch, what Continue stores and saves, and Back.
#include "MicModeStepViewModel.h"
#include "StepFakes.h"

#include "Config.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the microphone step at two depths. The table gives the model plain callbacks that write
// into local variables, so each row shows exactly what was stored, how often, and where the run
// went. The second test builds the model through create() on the shared Config and a real
// OnboardingState, then blocks the data folder to make the background save fail. That Config
// outlives the test, so its microphone mode is set before and put back after.
TEST(MicModeStepViewModelTest, ContinueAndBackTable)
{
    const struct {
        const char *name;
        QString stored;
        bool switchOn;
        bool back;
        QString storedAfter;
        std::vector<int> steps;
        // Decides whether the model gets a finishRun callback; an empty one means the full run,
        // where Back goes to step 4.
        bool voiceProfileOnly = false;
        bool finished = false;
    } rows[] = {
        {"airpods stored, switch left off", u"airpods"_s, false, false, u"studio"_s, {6}},
        {"switch on", u"studio"_s, true, false, u"airpods"_s, {6}},
        {"unchanged value still saves", u"airpods"_s, true, false, u"airpods"_s, {6}},
        {"back stores nothing", u"airpods"_s, false, true, u"airpods"_s, {4}},
        // The re-recording run is steps 5, 6 and 7: Back leaves it rather than going to step 4.
        {"back in the voice-profile run ends it", u"airpods"_s, false, true, u"airpods"_s, {}, true, true},
        {"continue in the voice-profile run", u"airpods"_s, false, false, u"studio"_s, {6}, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString stored = row.stored;
        int saves = 0;
        QStringList posted;
        std::vector<int> steps;
        bool finished = false;
        MicModeStepViewModel model({.goToStep = [&steps](int step) { steps.push_back(step); },
                                    .setMicMode = [&](const QString &mode) { stored = mode; ++saves; },
                                    .post = [&posted](const QString &name) { posted << name; },
                                    .finishRun = row.voiceProfileOnly ? std::function<void()>([&finished] { finished = true; })
                                                                      : std::function<void()>()});
        EXPECT_FALSE(model.useExternalMic()); // whatever is stored
        model.setUseExternalMic(row.switchOn);
        if (row.back)
            model.back();
        else
            model.saveAndContinue();
        EXPECT_EQ(stored, row.storedAfter);
        // Continue saves once even when the value stays the same, as in the third row; Back does
        // not save.
        EXPECT_EQ(saves, row.back ? 0 : 1);
        EXPECT_TRUE(posted.isEmpty()) << "the setting announces its own change";
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(finished, row.finished);
    }
}

// Continue with a settings file that does not take the choice: it holds for this run, is told,
// and the run goes on to the next step.
TEST(MicModeStepViewModelTest, AChoiceThatWasNotSavedIsToldAndKeptForTheRun)
{
    Config::shared().setMicMode(u"studio"_s);
    Config::shared().saveInBackground();
    // The starting value has to reach the disk before the folder is blocked, so that the failed
    // write is the one for the new choice.
    ASSERT_TRUE(Config::shared().flush());
    OnboardingServices services;
    services.config = []() -> Config & { return Config::shared(); };
    QStringList told;
    services.tell = [&](const QString &summary, const QString &body) { told << summary << body; };
    OnboardingState state({});
    state.setStep(5);
    // Declared after the state it points to, so it is destroyed first.
    std::unique_ptr<QObject> made(MicModeStepViewModel::create(services, &state));
    auto *model = qobject_cast<MicModeStepViewModel *>(made.get());
    ASSERT_TRUE(model);
    {
        // The folder stays blocked until the closing brace. The wait for the message belongs
        // inside, because the save runs in the background and could succeed once the folder is
        // free.
        TestEnvironment::BlockedDataFolder blocked;
        ASSERT_TRUE(blocked.blocked());
        model->setUseExternalMic(true);
        model->saveAndContinue();
        // Checked without waiting: the step does not depend on the outcome of the save.
        EXPECT_EQ(state.step(), 6);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }));
    }
    EXPECT_EQ(Config::shared().micMode(), u"airpods"_s);
    EXPECT_EQ(told, (QStringList{u"Could not save your microphone choice"_s,
                                 u"Orvella could not write its settings in ~/.murmo: the microphone you chose is used "
                                 u"only until Orvella quits."_s}));
    Config::shared().setMicMode(u"studio"_s);
    Config::shared().saveInBackground();
    ASSERT_TRUE(Config::shared().flush());
}

} // namespace
