#include "HotkeyInfo.h"

namespace {

struct Row {
    const char16_t *name;
    const char16_t *label;
    int row;
    int index;
    HotkeyInfo::Side side;
    std::uint64_t flag;
};

// Compared exactly and case-sensitively, top to bottom; there is no row for a left Alt key.
// The stored names keep their historical spelling: "cmd_l"/"cmd_r" are the Super keys
// (Super_L/Super_R) and "option_r" is the right Alt key; the labels name the keys a PC keyboard has.
constexpr Row rows[] = {
    {u"fn", u"fn", 1, 0, HotkeyInfo::Side::Left, 0x800000},
    {u"shift_l", u"shift", 0, 0, HotkeyInfo::Side::Left, 0x20000},
    {u"cmd_l", u"super", 1, 3, HotkeyInfo::Side::Left, 0x100000},
    {u"cmd_r", u"super", 1, 1, HotkeyInfo::Side::Right, 0x100000},
    {u"option_r", u"alt", 1, 2, HotkeyInfo::Side::Right, 0x80000},
};
constexpr Row controlRow = {u"ctrl_l", u"control", 1, 1, HotkeyInfo::Side::Left, 0x40000};

} // namespace

HotkeyInfo::HotkeyInfo(const QString &hotkey)
{
    const Row *match = &controlRow;
    for (const Row &r : rows) {
        if (hotkey == QStringView(r.name)) {
            match = &r;
            break;
        }
    }
    label = QString::fromUtf16(match->label);
    row = match->row;
    index = match->index;
    side = match->side;
    flag = match->flag;
}
