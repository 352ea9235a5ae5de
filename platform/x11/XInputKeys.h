#pragma once

#include <QtGlobal>

// X keysyms (the values of <X11/keysymdef.h>) that code outside platform/ compares key events
// with. Raw key events carry the keysym of the key's first level in the first group: the
// letter keys report lower-case letters, and Space reports `space` whatever the modifiers.
namespace XKeysym {

constexpr quint32 Space = 0x0020;
constexpr quint32 A = 0x0061;
constexpr quint32 C = 0x0063;
constexpr quint32 V = 0x0076;
constexpr quint32 Z = 0x007a;
constexpr quint32 BackSpace = 0xff08;
constexpr quint32 Left = 0xff51;
constexpr quint32 Right = 0xff53;
constexpr quint32 Insert = 0xff63;
constexpr quint32 ModeSwitch = 0xff7e;
constexpr quint32 NumLock = 0xff7f;
constexpr quint32 ShiftL = 0xffe1;
constexpr quint32 ShiftR = 0xffe2;
constexpr quint32 ControlL = 0xffe3;
constexpr quint32 ControlR = 0xffe4;
constexpr quint32 CapsLock = 0xffe5;
constexpr quint32 ShiftLock = 0xffe6;
constexpr quint32 MetaL = 0xffe7;
constexpr quint32 MetaR = 0xffe8;
constexpr quint32 AltL = 0xffe9;
constexpr quint32 AltR = 0xffea;
constexpr quint32 SuperL = 0xffeb;
constexpr quint32 SuperR = 0xffec;
constexpr quint32 HyperL = 0xffed;
constexpr quint32 HyperR = 0xffee;
constexpr quint32 IsoLevel3Shift = 0xfe03;
constexpr quint32 IsoLevel5Shift = 0xfe11;

} // namespace XKeysym
