#pragma once

#include <QString>

#include <cstdint>

// Where the hold-to-talk key sits and how it is drawn: label on the key cap, row and index in
// the drawn keyboard corner, which corner, and its modifier flag. Built from the stored
// hotkey name by one fixed table; any unknown name gives the control key.
struct HotkeyInfo {
    enum class Side { Left, Right };

    QString label;
    int row = 1;        // 1: the bottom row (fn, control, alt, super); 0: the row above (shift)
    int index = 1;      // position in the keys drawn for that row and side, from 0
    Side side = Side::Left;
    std::uint64_t flag = 0x40000;  // modifier mask: the key is held while every bit is set

    explicit HotkeyInfo(const QString &hotkey);
};
