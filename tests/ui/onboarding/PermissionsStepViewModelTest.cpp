// The permissions step: the live state of both permissions, the Continue button, "Turn on" and
// the poll's life.
#include "PermissionsStepViewModel.h"
#include "MicrophoneError.h"
#include "StepFakes.h"
#include "StepTexts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

class PermissionsStepViewModelTest : public ::testing::Test {
protected:
    PermissionsStepViewModel::Environment env()
    {
        PermissionsStepViewModel::Environment env;
        env.goToStep = [this](int step) { steps.push_back(step); };
        env.microphonePresence = [this] {
            ++micReads;
            return serverSilent ? MicrophonePresence::ServerSilent
                   : mic.load() ? MicrophonePresence::Present
                                : MicrophonePresence::Absent;
        };
        env.accessibilityEnabled = [this] { ++axReads; return ax.load(); };
        env.enableAccessibility = [this] { ax = true; ++enables; return true; };
        env.x11Session = [this] { return x11; };
        env.openSoundSettings = [this] { ++soundSettings; return soundPanel; };
        return env;
    }

    std::atomic<bool> mic{false}, ax{false}, serverSilent{false};
    std::atomic<int> micReads{0}, axReads{0}, enables{0};
    bool x11 = true, soundPanel = true;
    int soundSettings = 0;
    std::vector<int> steps;
};

TEST_F(PermissionsStepViewModelTest, FlagsGiveTheButtonAndCards)
{
    const struct {
        const char *name;
        bool mic, ax;
        bool canContinue;
        QString title, symbol, micCard, axCard;
    } rows[] = {
        {"none", false, false, false, StepTexts::turnOnAccessibility, {}, u"Microphone, off"_s, u"Accessibility, off"_s},
        {"microphone only", true, false, false, StepTexts::turnOnAccessibility, {}, u"Microphone, on"_s, u"Accessibility, off"_s},
        // No microphone yet (the default source is a monitor): the user can still go on.
        {"accessibility only", false, true, true, StepTexts::continueWithoutMicrophone, u"arrow.right"_s,
         u"Microphone, off"_s, u"Accessibility, on"_s},
        {"both", true, true, true, u"Continue"_s, u"arrow.right"_s, u"Microphone, on"_s, u"Accessibility, on"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PermissionsStepViewModel model(env());
        model.applyState(row.mic, row.ax);
        EXPECT_EQ(model.canContinue(), row.canContinue);
        EXPECT_EQ(model.continueTitle(), row.title);
        EXPECT_EQ(model.continueSymbol(), row.symbol);
        PermissionListModel *cards = model.cards();
        EXPECT_EQ(cards->data(cards->index(0), PermissionListModel::AccessibleNameRole).toString(), row.micCard);
        EXPECT_EQ(cards->data(cards->index(1), PermissionListModel::AccessibleNameRole).toString(), row.axCard);
        // The card says what the read found.
        EXPECT_EQ(cards->data(cards->index(0), PermissionListModel::NoteRole).toString(),
                  row.mic ? QString() : StepTexts::noMicrophoneYet);
        // A sound server that did not answer says nothing of a microphone.
        model.applyState(row.mic, row.ax, /*serverSilent=*/true);
        EXPECT_EQ(cards->data(cards->index(0), PermissionListModel::NoteRole).toString(),
                  row.mic ? QString() : soundServerSilentText());
        EXPECT_EQ(model.canContinue(), row.canContinue);
        model.continueToPractice();
        EXPECT_EQ(steps, row.canContinue ? std::vector<int>{6} : std::vector<int>{});
        steps.clear();
    }
}

TEST_F(PermissionsStepViewModelTest, PollReadsAtOnceAndFollowsChangesUntilLeft)
{
    PermissionsStepViewModel model(env());
    QSignalSpy changes(&model, &PermissionsStepViewModel::grantsChanged);
    mic = true;
    model.requestAndPoll();
    EXPECT_TRUE(model.polling());
    settleTasks();
    EXPECT_TRUE(model.micGranted()); // the first read runs at once, not after a second
    EXPECT_FALSE(model.accessibilityGranted());

    ax = true;
    model.refresh();
    settleTasks();
    EXPECT_TRUE(model.canContinue());
    // A microphone unplugged turns its card back; Accessibility still lets the user go on.
    mic = false;
    model.refresh();
    settleTasks();
    EXPECT_FALSE(model.micGranted());
    EXPECT_TRUE(model.canContinue());
    EXPECT_EQ(model.continueTitle(), StepTexts::continueWithoutMicrophone);
    // Accessibility switched off elsewhere disables Continue again.
    ax = false;
    model.refresh();
    settleTasks();
    EXPECT_FALSE(model.canContinue());
    EXPECT_EQ(changes.count(), 4);

    // Granted or not, the step never moves on by itself.
    EXPECT_TRUE(steps.empty());

    model.stopPolling();
    EXPECT_FALSE(model.polling());
    mic = true;
    model.refresh();
    model.stopPolling(); // leaving drops a read under way
    settleTasks();
    EXPECT_FALSE(model.micGranted());
}

TEST_F(PermissionsStepViewModelTest, LeavingAndReturningRunsOnePoll)
{
    PermissionsStepViewModel model(env());
    model.requestAndPoll();
    model.stopPolling();
    model.requestAndPoll();
    EXPECT_EQ(model.findChildren<QTimer *>().size(), 1);
    EXPECT_TRUE(model.polling());
    settleTasks();
    // One read per start, and a read under way makes the next tick wait.
    micReads = 0;
    model.refresh();
    model.refresh();
    settleTasks();
    EXPECT_EQ(micReads.load(), 1);

    // A stopped sound server is asked once a read too (each question waits out its bound),
    // and the card says the server did not answer.
    serverSilent = true;
    micReads = 0;
    model.refresh();
    settleTasks();
    EXPECT_EQ(micReads.load(), 1);
    EXPECT_EQ(model.cards()->data(model.cards()->index(0), PermissionListModel::NoteRole).toString(),
              soundServerSilentText());
}

TEST_F(PermissionsStepViewModelTest, TurnOn)
{
    PermissionsStepViewModel model(env());
    PermissionListModel *cards = model.cards();
    auto note = [cards](int row) { return cards->data(cards->index(row), PermissionListModel::NoteRole).toString(); };
    model.requestAndPoll();
    settleTasks();

    // Accessibility on X11: the bus is switched on and the card follows at once.
    model.turnOn(PermissionListModel::AccessibilityRow);
    settleTasks();
    EXPECT_EQ(enables.load(), 1);
    EXPECT_TRUE(model.accessibilityGranted());
    EXPECT_EQ(note(1), QString());

    // No accessibility bus to switch on: the card says why nothing changed.
    ax = false;
    model.refresh();
    settleTasks();
    auto e = env();
    e.enableAccessibility = [this] { ++enables; return false; };
    PermissionsStepViewModel noBus(e);
    noBus.requestAndPoll();
    settleTasks();
    noBus.turnOn(PermissionListModel::AccessibilityRow);
    settleTasks();
    EXPECT_FALSE(noBus.accessibilityGranted());
    EXPECT_EQ(noBus.cards()->data(noBus.cards()->index(1), PermissionListModel::NoteRole).toString(),
              StepTexts::noAccessibilityBus);
    enables = 1;

    // Outside X11 nothing can be switched on: the card says what is needed.
    ax = false;
    x11 = false;
    model.refresh();
    settleTasks();
    model.turnOn(PermissionListModel::AccessibilityRow);
    settleTasks();
    EXPECT_EQ(enables.load(), 1);
    EXPECT_EQ(note(1), StepTexts::needsX11);

    // Microphone: the sound settings open; with or without them, the card says what is missing.
    model.turnOn(PermissionListModel::MicrophoneRow);
    EXPECT_EQ(soundSettings, 1);
    EXPECT_EQ(note(0), StepTexts::noMicrophoneYet);
    soundPanel = false;
    model.turnOn(PermissionListModel::MicrophoneRow);
    EXPECT_EQ(note(0), StepTexts::noMicrophoneYet);
    // A microphone plugged in clears it.
    mic = true;
    model.refresh();
    settleTasks();
    EXPECT_EQ(note(0), QString());
}

TEST_F(PermissionsStepViewModelTest, MissingProbesCountAsNotGranted)
{
    PermissionsStepViewModel model({});
    model.requestAndPoll();
    model.turnOn(0);
    model.turnOn(1);
    model.continueToPractice();
    settleTasks();
    EXPECT_FALSE(model.micGranted());
    EXPECT_FALSE(model.accessibilityGranted());
}

} // namespace
