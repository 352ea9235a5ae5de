// The microphone choice step: the switch, what Continue stores and posts, and Back.
#include "MicModeStepViewModel.h"
#include "StepFakes.h"

#include "Config.h"
#include "Notifications.h"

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
        int notifications;
        std::vector<int> steps;
    } rows[] = {
        {"airpods stored, switch left off", u"airpods"_s, false, false, u"studio"_s, 1, {6}},
        {"switch on", u"studio"_s, true, false, u"airpods"_s, 1, {6}},
        {"unchanged value still saves and posts", u"airpods"_s, true, false, u"airpods"_s, 1, {6}},
        {"back stores and posts nothing", u"airpods"_s, false, true, u"airpods"_s, 0, {4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Config &config = Config::shared();
        config.setMicMode(row.stored);
        config.save();
        QFile::remove(DataFolder::filePath(u"config.json"_s));
        NotificationLog log({Notifications::micModeChanged});
        std::vector<int> steps;
        MicModeStepViewModel model({.goToStep = [&steps](int step) { steps.push_back(step); }});
        EXPECT_FALSE(model.useExternalMic()); // whatever is stored
        model.setUseExternalMic(row.switchOn);
        if (row.back)
            model.back();
        else
            model.saveAndContinue();
        EXPECT_EQ(config.micMode(), row.storedAfter);
        EXPECT_EQ(QFile::exists(DataFolder::filePath(u"config.json"_s)), !row.back);
        EXPECT_EQ(log.count(Notifications::micModeChanged), row.notifications);
        EXPECT_EQ(steps, row.steps);
    }
}

} // namespace
