/*
 * Turns modifier key events into an answer to one question: is the hotkey down now? keyEvent()
 * keeps a table of held keys, flags() merges their bits, and the result is compared with the
 * hotkey's own flag.
 */
#include "StepHotkeyWatch.h"

#include <Qt>

namespace {

QString watchedName(const QString &hotkeyName)
{
    return hotkeyName == QStringLiteral("fn") ? QStringLiteral("ctrl_l") : hotkeyName;
}

} // namespace

StepHotkeyWatch::StepHotkeyWatch(const QString &hotkeyName) : info_(watchedName(hotkeyName)) {}

std::uint64_t StepHotkeyWatch::modifierFlag(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
        return 0x20000;
    case Qt::Key_Control:
        return 0x40000;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 0x80000;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return 0x100000;
    default:
        return 0;
    }
}

std::optional<bool> StepHotkeyWatch::keyEvent(int qtKey, quint32 nativeScanCode, bool pressed, bool autoRepeat)
{
    const std::uint64_t flag = modifierFlag(qtKey);
    if (flag == 0 || autoRepeat)
        return std::nullopt;
    // Left and right keys share a Qt key but not a scan code; without one (synthetic events)
    // the Qt key alone identifies it.
    const quint64 identity = (quint64(nativeScanCode) << 32) | quint32(qtKey);
    // Pressing Shift and then Control gives 0x20000 | 0x40000 = 0x60000, so a hotkey flag of
    // 0x40000 still counts as down. Releasing one of two held Control keys leaves the other's
    // entry, and the bit stays set.
    if (pressed)
        held_.insert(identity, flag);
    else
        held_.remove(identity);
    return (flags() & info_.flag) == info_.flag;
}

std::uint64_t StepHotkeyWatch::flags() const
{
    std::uint64_t all = 0;
    for (std::uint64_t flag : held_)
        all |= flag;
    return all;
}

void StepHotkeyWatch::reset()
{
    held_.clear();
}
