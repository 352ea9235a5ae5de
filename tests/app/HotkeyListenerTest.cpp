// The hold-to-talk state machine fed with raw key events.
#include "HotkeyListener.h"
#include "LogTail.h"
#include "XInputKeys.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace XKeysym;

struct Key
{
    quint32 keysym;
    bool down;
    int button = 0; // a pointer button going down instead of a key (4 to 7: the wheel)
};
Key dn(quint32 keysym) { return {keysym, true}; }
Key up(quint32 keysym) { return {keysym, false}; }
Key click(int button) { return {0, true, button}; }

// Records the callbacks as words: "press", "release", "command", "commandRelease", "chord".
void record(HotkeyListener &listener, QStringList &calls)
{
    listener.onPress = [&] { calls << QStringLiteral("press"); };
    listener.onRelease = [&] { calls << QStringLiteral("release"); };
    listener.onCommandActivated = [&] { calls << QStringLiteral("command"); };
    listener.onCommandRelease = [&] { calls << QStringLiteral("commandRelease"); };
    listener.onChordDetected = [&] { calls << QStringLiteral("chord"); };
}

struct Sequence
{
    const char *name;
    const char *hotkey;
    std::vector<Key> keys;
    const char *calls;
};

} // namespace

// First in the file: "fn" is reported once per process, at its first lookup.
TEST(HotkeyListenerTest, NamesAndLogLines)
{
    // The keys' Linux names, as the settings' picker shows them.
    const std::pair<const char *, const char *> names[] = {
        {"ctrl_l", "Left Control"}, {"shift_l", "Left Shift"}, {"cmd_l", "Left Super"},
        {"option_r", "Right Alt"}, {"fn", "Fn (works as Left Control)"}, {"cmd_r", "cmd_r"}, {"", ""}};
    for (const auto &[name, label] : names)
        EXPECT_EQ(HotkeyListener::displayName(QString::fromLatin1(name)), QString::fromUtf8(label));

    LogTail log;
    HotkeyListener first(QStringLiteral("fn"));
    HotkeyListener second(QStringLiteral("fn"));
    EXPECT_EQ(first.target, HotkeyListener::targetFor(QStringLiteral("ctrl_l")));
    for (HotkeyListener *listener : {&first, &second}) {
        listener->handleRawKey(ControlL, true);
        listener->handleRawKey(Space, true);
        listener->handleRawKey(ControlL, false);
        listener->handleRawKey(ControlL, true);
        listener->handleRawKey(A, true);
        listener->handleRawKey(ControlL, false);
    }
    EXPECT_EQ(log.count(QStringLiteral("Left Control")), 1) << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] Command mode activated (Space pressed)\n")), 2);
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] Chord detected (hotkey + key), cancelling recording\n")), 2);
}

TEST(HotkeyListenerTest, KeySequencesGiveTheirCallbacks)
{
    const Sequence sequences[] = {
        {"right control alone", "ctrl_l", {dn(ControlR), up(ControlR)}, ""},
        {"plain hold", "ctrl_l", {dn(ControlL), up(ControlL)}, "press release"},
        {"both controls, left released last", "ctrl_l",
         {dn(ControlL), dn(ControlR), up(ControlR), up(ControlL)}, "press release"},
        {"both controls, right released last", "ctrl_l",
         {dn(ControlL), dn(ControlR), up(ControlL), up(ControlR)}, "press release"},
        {"right control first", "ctrl_l",
         {dn(ControlR), dn(ControlL), up(ControlR), up(ControlL)}, "press release"},
        {"space then c", "ctrl_l",
         {dn(ControlL), dn(Space), up(Space), dn(C), up(C), up(ControlL)},
         "press command commandRelease"},
        {"c then space, next hold clean", "ctrl_l",
         {dn(ControlL), dn(C), dn(Space), up(C), up(Space), up(ControlL), dn(ControlL), up(ControlL)},
         "press chord press release"},
        {"shift while holding control is no chord", "ctrl_l",
         {dn(ControlL), dn(ShiftL), dn(CapsLock), up(CapsLock), up(ShiftL), up(ControlL)},
         "press release"},
        {"autorepeat of the hotkey and of space", "ctrl_l",
         {dn(ControlL), dn(ControlL), dn(ControlL), dn(Space), dn(Space), dn(Space), up(Space),
          up(ControlL)},
         "press command commandRelease"},
        {"key releases alone change nothing", "ctrl_l",
         {up(C), dn(ControlL), up(Space), up(ControlL)}, "press release"},
        {"right option as AltGr", "option_r", {dn(IsoLevel3Shift), up(IsoLevel3Shift)}, "press release"},
        {"left alt is not right option", "option_r", {dn(AltL), dn(C), up(C), up(AltL)}, ""},
        {"left command", "cmd_l", {dn(SuperL), dn(A), up(SuperL)}, "press chord"},
        {"left shift with a letter is a chord", "shift_l", {dn(ShiftL), dn(A), up(ShiftL)}, "press chord"},
        {"fn listens to left control", "fn", {dn(ControlL), up(ControlL)}, "press release"},
        {"cmd_r is not in the table", "cmd_r", {dn(SuperR), dn(Space), up(SuperR)}, ""},
        {"unknown name is inert", "f6", {dn(ControlL), up(ControlL)}, ""},
        // Control is held for Ctrl+click and Ctrl+wheel too: a button or a notch is a chord.
        {"a click during the hold is a chord", "ctrl_l", {dn(ControlL), click(1), click(1), up(ControlL)}, "press chord"},
        {"a wheel notch during the hold is a chord", "ctrl_l", {dn(ControlL), click(5), click(5), up(ControlL)},
         "press chord"},
        {"a click before the hold is nothing", "ctrl_l", {click(1), dn(ControlL), up(ControlL)}, "press release"},
        {"a click after space keeps the command", "ctrl_l", {dn(ControlL), dn(Space), click(1), up(ControlL)},
         "press command commandRelease"},
    };
    for (const Sequence &sequence : sequences) {
        HotkeyListener listener(QString::fromLatin1(sequence.hotkey));
        QStringList calls;
        record(listener, calls);
        for (const Key &key : sequence.keys) {
            if (key.button)
                listener.handleButtonDown(key.button);
            else
                listener.handleRawKey(key.keysym, key.down);
        }
        EXPECT_EQ(calls.join(u' ').toStdString(), sequence.calls) << sequence.name;
        EXPECT_FALSE(listener.pressed) << sequence.name;
    }
}

TEST(HotkeyListenerTest, RekeyingWhileHeldForgetsTheOldKey)
{
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    QStringList calls;
    record(listener, calls);
    listener.handleRawKey(ControlL, true);
    // What the delegate does when the hotkey setting changes.
    listener.keyName = QStringLiteral("shift_l");
    listener.target = HotkeyListener::targetFor(listener.keyName);
    listener.pressed = false;
    listener.handleRawKey(ControlL, false);
    listener.handleRawKey(ShiftL, true);
    listener.handleRawKey(Space, true);
    listener.handleRawKey(ShiftL, false);
    EXPECT_EQ(calls.join(u' '), QStringLiteral("press press command commandRelease"));
}

