#pragma once

#include "HotkeyInfo.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// The hold-to-talk key as the practice and voice-profile steps watch it: on the key events of
// our own window only (the program's global listener is paused meanwhile), never swallowing
// them. A key event of a modifier key becomes a change of the modifier flags, and the hotkey is
// down while every bit of its flag is set, so the matching key on the other side of the
// keyboard counts too and other modifiers change nothing.
//
// "fn" is invisible to X11 on most keyboards; like the global listener, these steps treat it
// as Left Control (label, place on the drawn keyboard and flag), so the key the texts name is
// the key that works. Main thread only.
class StepHotkeyWatch
{
public:
    explicit StepHotkeyWatch(const QString &hotkeyName);

    const HotkeyInfo &info() const { return info_; }

    // One key event of the window (Qt::Key, the native scan code, pressed or released, auto
    // repeat). For a change of the modifier keys held (a "flags-changed" event), whether the
    // hotkey is down after it; nothing for any other key and for auto-repeats.
    std::optional<bool> keyEvent(int qtKey, quint32 nativeScanCode, bool pressed, bool autoRepeat);
    // The flags of the modifier keys held now.
    std::uint64_t flags() const;
    // Forgets the keys held (the window lost the keyboard).
    void reset();

    // The device-independent flag a Qt modifier key raises; 0 for any other key.
    static std::uint64_t modifierFlag(int qtKey);

private:
    HotkeyInfo info_;
    QHash<quint64, std::uint64_t> held_; // key identity → its flag
};
