// The microphone choice step: the switch, what Continue stores and saves, and Back.
#include "MicModeStepViewModel.h"
#include "StepFakes.h"

#include "Config.h"

#include <QFile>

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
        int changes;   // announced by the setting itself
        std::vector<int> steps;
    } rows[] = {
        {"airpods stored, switch left off", u"airpods"_s, false, false, u"studio"_s, 1, {6}},
        {"switch on", u"studio"_s, true, false, u"airpods"_s, 1, {6}},
        {"unchanged value still saves", u"airpods"_s, true, false, u"airpods"_s, 0, {6}},
        {"back stores nothing", u"airpods"_s, false, true, u"airpods"_s, 0, {4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Config &config = Config::shared();
        config.setMicMode(row.stored);
        config.saveInBackground();
        config.flush();
        QFile::remove(DataFolder::filePath(u"config.json"_s));
        QObject context;
        int changes = 0;
        QObject::connect(&config, &Config::micModeChanged, &context, [&changes] { ++changes; });
        std::vector<int> steps;
        MicModeStepViewModel model({.goToStep = [&steps](int step) { steps.push_back(step); }});
        EXPECT_FALSE(model.useExternalMic()); // whatever is stored
        model.setUseExternalMic(row.switchOn);
        if (row.back)
            model.back();
        else
            model.saveAndContinue();
        EXPECT_EQ(config.micMode(), row.storedAfter);
        config.flush();
        EXPECT_EQ(QFile::exists(DataFolder::filePath(u"config.json"_s)), !row.back);
        EXPECT_EQ(changes, row.changes);
        EXPECT_EQ(steps, row.steps);
    }
}

} // namespace
