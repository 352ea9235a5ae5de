// The hold-to-talk state machine fed with raw key events.
#include "HotkeyListener.h"
#include "LogTail.h"
#include "XInputKeys.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace XKeysym;

// One input event for the state machine, a key or a pointer button. The button field decides
// which: 0 makes it a key event, and anything else sends it to the button handler, where keysym
// plays no part.
struct Key
{
    quint32 keysym;
    bool down;
    int button = 0;    // a pointer button instead of a key (4 to 7: the wheel)
    quint32 time = 0;  // the X server's time of the event, in milliseconds
};
// The time defaults to 0, so a sequence written without times has all its events at the same
// instant. That suits rows with keys alone, whose outcome rests on order; rows with buttons need
// real times.
Key dn(quint32 keysym, quint32 time = 0) { return {keysym, true, 0, time}; }
Key up(quint32 keysym, quint32 time = 0) { return {keysym, false, 0, time}; }
// Button events carry keysym 0, which keeps them apart from the placeholder keysym 1 that the
// pointer test swaps for the real hotkey.
Key buttonDown(int button, quint32 time = 0) { return {0, true, button, time}; }
Key buttonUp(int button, quint32 time = 0) { return {0, false, button, time}; }

// Hands the events straight to the listener's handlers in order. The listener is never started in
// these tests, so no X server takes part, and the callbacks have to run inside the handler calls:
// the tests compare the words right after feeding, without an event loop.
void feed(HotkeyListener &listener, const std::vector<Key> &keys)
{
    for (const Key &key : keys) {
        if (key.button)
            listener.handleButton(key.button, key.down, key.time);
        else
            listener.handleRawKey(key.keysym, key.down, key.time);
    }
}

// Records the callbacks as words: "press", "release", "command", "commandRelease", "chord".
void record(HotkeyListener &listener, QStringList &calls)
{
    // The lambdas hold a reference to the caller's list, not a copy, so the list has to stay alive
    // for as long as events are fed to this listener.
    listener.onPress = [&] { calls << QStringLiteral("press"); };
    listener.onRelease = [&] { calls << QStringLiteral("release"); };
    listener.onCommandActivated = [&] { calls << QStringLiteral("command"); };
    listener.onCommandRelease = [&] { calls << QStringLiteral("commandRelease"); };
    listener.onChordDetected = [&] { calls << QStringLiteral("chord"); };
}

// A row of the key table. The expected callbacks are words joined by single spaces, in order; an
// empty string means that no callback may come.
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
    // A name without a label of its own, such as "cmd_r" or the empty one, comes back unchanged.
    for (const auto &[name, label] : names)
        EXPECT_EQ(HotkeyListener::displayName(QString::fromLatin1(name)), QString::fromUtf8(label));

    LogTail log;
    // Two listeners on purpose: the report about "fn" belongs to the process, not to the object,
    // so the second one must add no line to the log.
    HotkeyListener first(QStringLiteral("fn"));
    HotkeyListener second(QStringLiteral("fn"));
    EXPECT_EQ(first.target, HotkeyListener::targetFor(QStringLiteral("ctrl_l")));
    for (HotkeyListener *listener : {&first, &second}) {
        // Two holds for each listener: the first turns into a command with Space, the second into
        // a chord with A. Over two listeners that gives two log lines of each kind, and the second
        // hold also shows that command mode does not outlast its release.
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
    // The first key that matters settles a hold. After Space, a C is no chord; after a C, Space
    // starts no command and letting go gives no "release". Modifiers and Caps Lock settle nothing,
    // and repeated downs of the hotkey or of Space count once. Names without a target give no
    // callbacks at all.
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
    };
    for (const Sequence &sequence : sequences) {
        HotkeyListener listener(QString::fromLatin1(sequence.hotkey));
        QStringList calls;
        record(listener, calls);
        feed(listener, sequence.keys);
        // Comparing the joined words checks order and number at once: a doubled "press" from
        // autorepeat would fail as surely as a missing "release".
        EXPECT_EQ(calls.join(u' ').toStdString(), sequence.calls) << sequence.name;
        // Each row ends with its keys up, so a listener still pressed here has missed the end of a
        // hold, even one that a chord had already cancelled.
        EXPECT_FALSE(listener.pressed) << sequence.name;
    }
}

// Pointer buttons with every hotkey of the picker: Ctrl+click, Ctrl+wheel and Control pressed
// during a drag are shortcuts; a click into a field or a notch of the wheel once the hold has
// shown itself (HotkeyHold::confirmationMs, 600 ms, by the server's clock) is not. K stands for
// the hotkey; times are the server's, in milliseconds.
TEST(HotkeyListenerTest, PointerButtonsAreChordsOnlyAtTheStartOfAHold)
{
    constexpr quint32 K = 1; // replaced by the hotkey's keysym
    // The limit is exclusive: pressed at 1000, a button at 1599 is 599 ms in and a chord, at 1600
    // it is 600 ms in and not. The difference is taken in unsigned 32 bits, so 0xffffff00 to 0x100
    // is 512 ms and to 0xa00 is 2816 ms, despite the wrap. A release whose press came before the
    // hold is a chord however late, as at 3000.
    const struct {
        const char *name;
        std::vector<Key> keys;
        const char *calls;
    } sequences[] = {
        {"a click within the delay", {dn(K, 1000), buttonDown(1, 1300), buttonUp(1, 1380), up(K, 2000)}, "press chord"},
        {"a wheel notch within the delay", {dn(K, 1000), buttonDown(5, 1400), buttonUp(5, 1400), up(K, 2000)},
         "press chord"},
        {"a click just within the delay", {dn(K, 1000), buttonDown(3, 1599), buttonUp(3, 1650), up(K, 2000)},
         "press chord"},
        {"a click as the delay ends", {dn(K, 1000), buttonDown(1, 1600), buttonUp(1, 1680), up(K, 2000)},
         "press release"},
        {"a click 2.5 s into the hold", {dn(K, 1000), buttonDown(1, 3500), buttonUp(1, 3580), up(K, 5000)},
         "press release"},
        {"notches of the wheel 2.5 s into the hold",
         {dn(K, 1000), buttonDown(5, 3500), buttonUp(5, 3500), buttonDown(4, 3600), buttonUp(4, 3600), up(K, 5000)},
         "press release"},
        {"a late click, then a key", {dn(K, 1000), buttonDown(1, 3500), buttonUp(1, 3580), dn(C, 4000), up(K, 5000)},
         "press chord"},
        {"a late click, then space", {dn(K, 1000), buttonDown(1, 3500), buttonUp(1, 3580), dn(Space, 4000), up(K, 5000)},
         "press command commandRelease"},
        {"a click after space", {dn(K, 1000), dn(Space, 1100), buttonDown(1, 1200), buttonUp(1, 1300), up(K, 2000)},
         "press command commandRelease"},
        {"the server's clock wraps: within the delay",
         {dn(K, 0xffffff00), buttonDown(1, 0x100), buttonUp(1, 0x180), up(K, 0x1000)}, "press chord"},
        {"the server's clock wraps: later", {dn(K, 0xffffff00), buttonDown(1, 0xa00), buttonUp(1, 0xa80), up(K, 0x1000)},
         "press release"},
        {"a click done before the press", {buttonDown(1, 500), buttonUp(1, 580), dn(K, 1000), up(K, 2000)},
         "press release"},
        {"a drag under way at the press, dropped within the delay",
         {buttonDown(1, 500), dn(K, 1000), buttonUp(1, 1300), up(K, 1600)}, "press chord"},
        {"a drag under way at the press, dropped late", {buttonDown(1, 500), dn(K, 1000), buttonUp(1, 3000), up(K, 3800)},
         "press chord"},
        {"a button let go that went down before anyone listened", {dn(K, 1000), buttonUp(1, 3000), up(K, 3800)},
         "press chord"},
        {"the next hold starts clean after a drag",
         {buttonDown(1, 500), dn(K, 1000), buttonUp(1, 1300), up(K, 1600), dn(K, 2000), buttonDown(1, 3000),
          buttonUp(1, 3100), up(K, 3500)},
         "press chord press release"},
    };
    // Right Alt comes as AltR here and as IsoLevel3Shift in the key table above; "option_r" has to
    // answer to both.
    const std::pair<const char *, quint32> hotkeys[] = {
        {"ctrl_l", ControlL}, {"option_r", AltR}, {"shift_l", ShiftL}, {"cmd_l", SuperL}};
    for (const auto &[hotkey, keysym] : hotkeys) {
        for (const auto &sequence : sequences) {
            HotkeyListener listener(QString::fromLatin1(hotkey));
            QStringList calls;
            record(listener, calls);
            // The rows are shared by all the hotkeys, so the placeholder is replaced in a copy. C,
            // Space and the button events keep their own values.
            std::vector<Key> keys = sequence.keys;
            for (Key &key : keys)
                if (key.keysym == K)
                    key.keysym = keysym;
            feed(listener, keys);
            EXPECT_EQ(calls.join(u' ').toStdString(), sequence.calls) << hotkey << ": " << sequence.name;
            EXPECT_FALSE(listener.pressed) << hotkey << ": " << sequence.name;
        }
    }
}

// Why a hold ended, or went on past a button, is in the log: one line for the buttons of a
// hold that are no chord, however many notches the wheel turns.
TEST(HotkeyListenerTest, ButtonsSayInTheLogWhatTheyDid)
{
    // No callbacks are recorded in this test, so the handlers also run with all of them unset.
    LogTail log;
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    // The first notch comes 3000 - 1000 = 2000 ms into the hold and writes the line. The second
    // notch at 2100 ms and the click at 2200 ms belong to the same hold and add nothing.
    feed(listener, {dn(ControlL, 1000), buttonDown(5, 3000), buttonUp(5, 3000), buttonDown(5, 3100),
                    buttonUp(5, 3100), buttonDown(1, 3200), buttonUp(1, 3300), up(ControlL, 4000)});
    // A click 200 ms into the hold is a chord. Its button is left down on purpose: the listener
    // remembers it for the next hold.
    feed(listener, {dn(ControlL, 5000), buttonDown(1, 5200), up(ControlL, 5400)});
    // Button 1 is still down from the hold before, so this press falls into a drag. The chord is
    // logged once, though both the press and the button's release point to it.
    feed(listener, {dn(ControlL, 6000), buttonUp(1, 6200), up(ControlL, 6400)});
    // The whole text is compared, so an extra line for a later notch or a second chord line would
    // fail.
    EXPECT_EQ(log.text().toStdString(),
              "[Murmo] Pointer button 5 2000 ms into the hold: no chord, the hold goes on\n"
              "[Murmo] Chord detected (hotkey + pointer button 1), cancelling recording\n"
              "[Murmo] Chord detected (hotkey pressed while pointer button 1 was down), cancelling recording\n");
}

// The old key's hold is dropped without a callback, and its late release must not end or disturb
// the new key's hold.
TEST(HotkeyListenerTest, RekeyingWhileHeldForgetsTheOldKey)
{
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    QStringList calls;
    record(listener, calls);
    listener.handleRawKey(ControlL, true);
    // What the delegate does when the hotkey setting changes.
    listener.keyName = QStringLiteral("shift_l");
    // The target is a value of its own beside the name, so both have to change together.
    listener.target = HotkeyListener::targetFor(listener.keyName);
    // Left true, the flag would make the next hotkey press look like autorepeat of a hold already
    // begun, which gives no "press".
    listener.pressed = false;
    listener.handleRawKey(ControlL, false);
    listener.handleRawKey(ShiftL, true);
    listener.handleRawKey(Space, true);
    listener.handleRawKey(ShiftL, false);
    // Two presses in a row and no "release" between them: Control's release came after the change
    // and counted for nothing.
    EXPECT_EQ(calls.join(u' '), QStringLiteral("press press command commandRelease"));
}

