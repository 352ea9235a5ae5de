// The microphone choice step: the switch, what Continue stores and saves, and Back.
#include "MicModeStepViewModel.h"
#include "StepFakes.h"


#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MicModeStepViewModelTest, ContinueAndBackTable)
{
    const struct {
        const char *name;
        QString stored;
        bool switchOn;
        bool back;
        QString storedAfter;
        std::vector<int> steps;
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
        EXPECT_EQ(saves, row.back ? 0 : 1);
        EXPECT_TRUE(posted.isEmpty()) << "the setting announces its own change";
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(finished, row.finished);
    }
}

} // namespace
