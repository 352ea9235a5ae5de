/*
 * Turns the raw key and button events of an XInputKeyListener into the press, release, command and
 * chord callbacks of one hotkey. The constructor routes four signals into handleRawKey and
 * handleButton; handleRawKey keeps the set of held modifiers and feeds handleFlagsChanged and
 * handleKeyDown. A hold opens and ends in handleFlagsChanged. In between, handleKeyDown or
 * handleButton may set commandMode or chordDetected, and that flag decides which callback, if any,
 * the release calls.
 */
#include "HotkeyListener.h"

#include "AppLog.h"
#include "HotkeyHold.h"
#include "SettingsTexts.h"
#include "XInputKeyListener.h"
#include "XInputKeys.h"

#include <QObject>

#include <atomic>
#include <bit>
#include <utility>

namespace {

struct KeyInfo
{
    const char *name;
    HotkeyListener::Target target;
};

// Right Option is Alt_R on most layouts and ISO_Level3_Shift (AltGr) on many European ones.
const KeyInfo kKeyMap[] = {
    {"ctrl_l", {HotkeyListener::kControlMask, XKeysym::ControlL, 0}},
    {"shift_l", {HotkeyListener::kShiftMask, XKeysym::ShiftL, 0}},
    {"cmd_l", {HotkeyListener::kCommandMask, XKeysym::SuperL, 0}},
    {"option_r", {HotkeyListener::kOptionMask, XKeysym::AltR, XKeysym::IsoLevel3Shift}},
    {"fn", {HotkeyListener::kControlMask, XKeysym::ControlL, 0}},
};

// The result points into the static table, so it stays valid for the life of the process; an
// unknown name gives null.
const KeyInfo *lookUp(const QString &name)
{
    for (const KeyInfo &info : kKeyMap)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

std::atomic<bool> gFnLogged{false};

} // namespace

std::optional<HotkeyListener::Target> HotkeyListener::targetFor(const QString &name)
{
    const KeyInfo *info = lookUp(name);
    if (!info)
        return std::nullopt;
    // The name is compared first, so other lookups leave the flag alone. exchange returns the old
    // value, so a single caller logs even when lookups race.
    if (name == QLatin1String("fn") && !gFnLogged.exchange(true))
        appLog(QStringLiteral("[Murmo] Hotkey fn: the Fn key is not visible to X11, using Left Control"));
    return info->target;
}

QString HotkeyListener::displayName(const QString &name)
{
    // The keys' names on this desktop, as the Trigger key picker shows them.
    return lookUp(name) ? SettingsTexts::hotkeyLabel(name) : name;
}

quint64 HotkeyListener::modifierMask(quint32 keysym)
{
    // A result of 0 sends the key to handleKeyDown, where it can become a chord. The lock keys
    // have flags of their own, so Caps Lock during a hold cancels nothing.
    switch (keysym) {
    case XKeysym::ShiftL:
    case XKeysym::ShiftR:
        return kShiftMask;
    case XKeysym::ControlL:
    case XKeysym::ControlR:
        return kControlMask;
    case XKeysym::AltL:
    case XKeysym::AltR:
    case XKeysym::MetaL:
    case XKeysym::MetaR:
    case XKeysym::IsoLevel3Shift:
    case XKeysym::IsoLevel5Shift:
    case XKeysym::ModeSwitch:
        return kOptionMask;
    case XKeysym::SuperL:
    case XKeysym::SuperR:
    case XKeysym::HyperL:
    case XKeysym::HyperR:
        return kCommandMask;
    case XKeysym::CapsLock:
    case XKeysym::ShiftLock:
        return kAlphaShiftMask;
    case XKeysym::NumLock:
        return kNumericPadMask;
    default:
        return 0;
    }
}

HotkeyListener::HotkeyListener(const QString &name)
    : keyName(name), target(targetFor(name)), input_(std::make_unique<XInputKeyListener>())
{
    // The input object is also the context of the connections, so they end with it. The lambdas
    // hold this, which ties them to the listener's address.
    QObject::connect(input_.get(), &XInputKeyListener::keyPressed, input_.get(),
                     [this](quint32 keysym, quint32 time) { handleRawKey(keysym, true, time); });
    QObject::connect(input_.get(), &XInputKeyListener::keyReleased, input_.get(),
                     [this](quint32 keysym, quint32 time) { handleRawKey(keysym, false, time); });
    QObject::connect(input_.get(), &XInputKeyListener::buttonPressed, input_.get(),
                     [this](int button, QPoint, quint32 time) { handleButton(button, true, time); });
    QObject::connect(input_.get(), &XInputKeyListener::buttonReleased, input_.get(),
                     [this](int button, quint32 time) { handleButton(button, false, time); });
}

// Defined here because the header only declares XInputKeyListener, and unique_ptr needs the
// complete type to delete it.
HotkeyListener::~HotkeyListener() = default;

void HotkeyListener::start()
{
    // Going on would empty heldModifiers_ while keys are really down.
    if (input_->isRunning())
        return;
    // Keys held while nobody listened may have come up unseen. The buttons are asked after the
    // raw events are selected: those read from now on follow the answer.
    heldModifiers_.clear();
    const bool running = input_->start();
    buttonsHeld_ = input_->buttonsHeld();
    const QString value = running ? QStringLiteral("true") : QStringLiteral("false");
    appLog(QStringLiteral("[Murmo] Hotkey monitors registered: global=%1, local=%1, eventTap=%1").arg(value));
}

void HotkeyListener::stop()
{
    input_->stop();
    heldModifiers_.clear();
    buttonsHeld_ = 0;
}

bool HotkeyListener::isRunning() const
{
    return input_->isRunning();
}

void HotkeyListener::handleRawKey(quint32 keysym, bool down, quint32 serverTime)
{
    const quint64 mask = modifierMask(keysym);
    if (mask == 0) {
        if (down)
            handleKeyDown(keysym);
        return;
    }
    if (down)
        heldModifiers_.insert(keysym);
    else
        heldModifiers_.remove(keysym);
    // The flags are rebuilt from the whole set, not toggled: with both Shift keys down, letting
    // one go still leaves 0x20000.
    quint64 flags = 0;
    for (const quint32 held : std::as_const(heldModifiers_))
        flags |= modifierMask(held);
    handleFlagsChanged({flags, keysym, serverTime});
}

void HotkeyListener::handleFlagsChanged(const FlagsEvent &event)
{
    if (!target)
        return;
    const bool down = event.flags & target->mask;
    if (down) {
        // The flag alone does not name the key: Right Control raises 0x40000 as Left Control does,
        // but must not open a hold for ctrl_l.
        const bool sameKey = event.keysym == target->keysym
            || (target->otherKeysym != 0 && event.keysym == target->otherKeysym);
        if (sameKey && !pressed) {
            // The state of the last hold is reset before onPress, which runs synchronously and so
            // finds a fresh hold.
            pressed = true;
            commandMode = false;
            chordDetected = false;
            pressTime_ = event.serverTime;
            buttonsPressedInHold_ = 0;
            lateButtonLogged_ = false;
            // The callback may change the state, so the flags are tested again after it. With
            // buttons 1 and 3 down buttonsHeld_ is 10 (binary 1010), and the log names the lowest,
            // 1.
            if (onPress)
                onPress();
            // Control pressed during a drag: the drop becomes a copy.
            if (pressed && !chordDetected && !commandMode && buttonsHeld_ != 0)
                chord(QStringLiteral("hotkey pressed while pointer button %1 was down").arg(std::countr_zero(buttonsHeld_)));
        }
        return;
    }
    if (!pressed)
        return;
    pressed = false;
    // onChordDetected has already reported the end of this hold, so the release calls nothing.
    if (chordDetected) {
        chordDetected = false;
    } else if (commandMode) {
        if (onCommandRelease)
            onCommandRelease();
    } else if (onRelease) {
        onRelease();
    }
    // Cleared last, so onCommandRelease still sees commandMode set.
    commandMode = false;
}

void HotkeyListener::handleKeyDown(quint32 keysym)
{
    if (!pressed || commandMode || chordDetected)
        return;
    if (keysym == XKeysym::Space) {
        commandMode = true;
        appLog(QStringLiteral("[Murmo] Command mode activated (Space pressed)"));
        if (onCommandActivated)
            onCommandActivated();
    } else {
        chord(QStringLiteral("hotkey + key"));
    }
}

void HotkeyListener::handleButton(int button, bool down, quint32 serverTime)
{
    // Keeps the shift below within 32 bits; bit 0 stays unused.
    if (button < 1 || button > 31)
        return;
    const quint32 bit = 1u << button;
    if (down)
        buttonsHeld_ |= bit;
    else
        buttonsHeld_ &= ~bit;
    // The held buttons are updated before this test, so a drag begun between holds is known at the
    // next press.
    if (!pressed || commandMode || chordDetected)
        return;
    if (!down) {
        // Down at the press, and the start did not know it (held since before the listener).
        if (!(buttonsPressedInHold_ & bit))
            chord(QStringLiteral("pointer button %1 let go, down since before the hotkey").arg(button));
        return;
    }
    // Recorded for late buttons too, or their release would be taken for the end of a drag older
    // than the hold.
    buttonsPressedInHold_ |= bit;
    // The server's clock wraps: the difference tells the spacing.
    const qint32 sincePress = qint32(serverTime - pressTime_);
    // With a press at 4294967290 and a click at 10, the unsigned difference is 16 ms despite the
    // wrap.
    if (sincePress < HotkeyHold::confirmationMs) {
        chord(QStringLiteral("hotkey + pointer button %1").arg(button));
    } else if (!std::exchange(lateButtonLogged_, true)) {
        appLog(QStringLiteral("[Murmo] Pointer button %1 %2 ms into the hold: no chord, the hold goes on")
                   .arg(button)
                   .arg(sincePress));
    }
}

void HotkeyListener::chord(const QString &why)
{
    // pressed stays true: the flag silences further keys and buttons until the hotkey comes up.
    chordDetected = true;
    appLog(QStringLiteral("[Murmo] Chord detected (%1), cancelling recording").arg(why));
    if (onChordDetected)
        onChordDetected();
}
