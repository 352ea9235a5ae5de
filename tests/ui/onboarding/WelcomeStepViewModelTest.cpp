// The welcome step: the demonstration over time, the hotkey, and an installed application's icon.
#include "Config.h"
#include "OnboardingState.h"
#include "OnboardingTestBackend.h"
#include "TestEnvironment.h"
#include "WelcomeDemo.h"
#include "WelcomeStepViewModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using WelcomeDemo::Phase;

// Checks the welcome demonstration as a function of time, then the view model that shows it and
// moves on when the hotkey is pressed. WelcomeDemo::at() turns seconds into a frame with a cycle,
// a phase and a count of revealed characters, and showFrameAt() turns such a moment into an
// application name, text and icon. No timer is involved, so the tests jump to any moment directly.
// The hotkey comes from the shared Config, which outlives a single test.
TEST(WelcomeDemoTest, PhasesAndGraphemesOverTime)
{
    const int slack = 29; // "Hey can we move standup to 3?"
    // Typing starts at 0.8 s and reveals a character every 0.02 s; the caret goes once the text is
    // complete, and the text goes at 3.3 s. The first cycle lasts 3.6 s and later ones 4.6 s, with
    // typing 1.8 s in: 3.6 + 1.8 = 5.4. As doubles, 0.9 - 0.8 is just under 0.1, so plain
    // truncation of the quotient by 0.02 would give 4 characters instead of 5. `cycle` keeps
    // counting past the eighth entry.
    const struct { double t; int cycle; Phase phase; bool text; int chars; bool caret; } rows[] = {
        {0.0, 0, Phase::Listening, false, 0, false},
        {0.79, 0, Phase::Listening, false, 0, false},
        {0.8, 0, Phase::Typing, true, 0, true},
        {0.81, 0, Phase::Typing, true, 0, true},
        {0.82, 0, Phase::Typing, true, 1, true},
        {0.9, 0, Phase::Typing, true, 5, true},
        {0.8 + 0.02 * slack, 0, Phase::Typing, true, slack, false},
        {3.29, 0, Phase::Typing, true, slack, false},
        {3.3, 0, Phase::Typing, false, 0, false},
        // The second cycle: later delays.
        {3.6, 1, Phase::Idle, false, 0, false},
        {3.9, 1, Phase::Listening, false, 0, false},
        {5.4, 1, Phase::Typing, true, 0, true},
        {7.9, 1, Phase::Typing, false, 0, false},
        {8.2, 2, Phase::Idle, false, 0, false},
        // After the eighth the first again: cycle 8 starts at 3.6 + 7 × 4.6.
        {3.6 + 7 * 4.6 + 0.01, 8, Phase::Idle, false, 0, false},
    };
    for (const auto &row : rows) {
        const WelcomeDemo::Frame frame = WelcomeDemo::at(row.t);
        EXPECT_EQ(frame.cycle, row.cycle) << row.t;
        EXPECT_EQ(frame.phase, row.phase) << row.t;
        EXPECT_EQ(frame.showText, row.text) << row.t;
        EXPECT_EQ(frame.revealedCharacters, row.chars) << row.t;
        EXPECT_EQ(frame.caretVisible, row.caret) << row.t;
    }
}

TEST(WelcomeStepViewModelTest, TheDemoWrapsAfterEightAndTypesGraphemes)
{
    OnboardingTestBackend backend;
    const OnboardingServices services = backend.services();
    OnboardingState state({});
    WelcomeStepViewModel model(&state, services);
    // Start of cycle 8, plus 1.8 s to the typing, plus five characters: the first entry's text cut
    // to "Hey c".
    model.showFrameAt(3.6 + 7 * 4.6 + 1.8 + 0.02 * 5);
    EXPECT_EQ(model.appName(), u"Slack"_s); // entry 1 again
    EXPECT_EQ(model.typedText(), u"Hey c"_s);
    // Time for 40 characters in a text of 32: the count stops at the full text, and the caret is
    // gone.
    model.showFrameAt(3.6 + 6 * 4.6 + 1.8 + 0.02 * 40);
    EXPECT_EQ(model.appName(), u"Terminal"_s);
    EXPECT_EQ(model.typedText(), u"git commit -m fix login redirect"_s);
    EXPECT_FALSE(model.caretVisible());
}

TEST(WelcomeStepViewModelTest, TheHotkeyEitherSideMovesOnAndNothingElseDoes)
{
    const struct { const char *hotkey; std::vector<int> keys; bool moves; } rows[] = {
        {"ctrl_l", {Qt::Key_Control}, true},
        {"ctrl_l", {Qt::Key_Shift, Qt::Key_Control}, true},
        {"ctrl_l", {Qt::Key_Shift}, false},
        {"ctrl_l", {Qt::Key_A, Qt::Key_Alt}, false},
        {"fn", {Qt::Key_Control}, true},
        {"shift_l", {Qt::Key_Shift}, true},
        {"shift_l", {Qt::Key_Control}, false},
        {"cmd_r", {Qt::Key_Super_L}, true},
        {"cmd_l", {Qt::Key_Meta}, true},
        {"option_r", {Qt::Key_Alt}, true},
        {"option_r", {Qt::Key_AltGr}, true},
    };
    for (const auto &row : rows) {
        OnboardingTestBackend backend;
        const OnboardingServices services = backend.services();
        // Set before the model is made and its keys are pressed. Config is shared by the whole
        // process, so ctrl_l is put back after the loop for the tests that follow.
        Config::shared().setHotkey(QString::fromLatin1(row.hotkey));
        OnboardingState state({});
        state.setStep(1);
        WelcomeStepViewModel model(&state, services);
        for (int key : row.keys)
            model.keyPressed(key);
        // Exactly one step further, or still at 1 when no key in the row matches. A different key
        // pressed first does not spoil a match.
        EXPECT_EQ(state.step(), row.moves ? 2 : 1) << row.hotkey << row.keys.back();
    }
    Config::shared().setHotkey(u"ctrl_l"_s);
    EXPECT_EQ(WelcomeStepViewModel::subtitleFor(u"ctrl_l"_s),
              u"Hold control, say it, let go. Your words show up wherever you’re typing."_s);
}

TEST(WelcomeStepViewModelTest, AnInstalledApplicationShowsItsDesktopIcon)
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The second Icon line belongs to another group of the file; a reader that ignores group
    // headers could return "other".
    TestEnvironment::writeFile(dataHome + u"/applications/slack.desktop"_s,
                               "[Desktop Entry]\nType=Application\nName=Slack\nIcon=slack-fixture\n"
                               "[Desktop Action x]\nIcon=other\n");
    EXPECT_EQ(WelcomeDemo::desktopIcon(u"slack"_s), u"slack-fixture"_s);
    EXPECT_EQ(WelcomeDemo::desktopIcon(u"no-such-app"_s), QString());

    OnboardingTestBackend backend;
    const OnboardingServices services = backend.services();
    OnboardingState state({});
    WelcomeStepViewModel model(&state, services);
    // The model shows the first entry before any frame is asked for. The desktop file has to exist
    // by then, so it is written before the model is made.
    EXPECT_EQ(model.appIcon(), u"image://callicon/slack-fixture"_s);
    model.showFrameAt(3.6 + 1.0); // VS Code, not installed: the symbol
    EXPECT_EQ(model.appIcon(), QString());
    EXPECT_EQ(model.appSymbol(), u"chevron.left.forwardslash.chevron.right"_s);
}

} // namespace
