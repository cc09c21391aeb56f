// toolkit/key_codes.h: the one-byte key codes of the PC keyboard and the relative mouse, the
// names of the codes the dialogs act on, and the text cell a click was made on. Only definitions,
// for the key reader and the units below it (the decoder, the mouse).
#pragma once

#include <bitset>
#include <cstdint>

using KeyCode = uint8_t;
using KeySet = std::bitset<256>;

constexpr KeyCode kKeyBackspace = 8;
constexpr KeyCode kKeyTab = 9;
constexpr KeyCode kKeyEnter = 13;
constexpr KeyCode kKeyEsc = 27;
constexpr KeyCode kKeySpace = 32;
constexpr KeyCode kMouseUp = 128;
constexpr KeyCode kMouseDown = 129;
constexpr KeyCode kMouseLeft = 130;
constexpr KeyCode kMouseRight = 131;
constexpr KeyCode kMouseRightButton = 132;
constexpr KeyCode kMouseLeftButton = 133;
constexpr KeyCode kKeyShiftTab = 143;
constexpr KeyCode kKeyAltE = 146;
constexpr KeyCode kKeyAltT = 148;
constexpr KeyCode kKeyAltO = 152;
constexpr KeyCode kKeyAltS = 159;
constexpr KeyCode kKeyAltD = 160;
constexpr KeyCode kKeyAltZ = 172;
constexpr KeyCode kKeyAltC = 174;
constexpr KeyCode kKeyAltB = 176;
constexpr KeyCode kKeyAltN = 177;
constexpr KeyCode kKeyF1 = 187;
constexpr KeyCode kKeyHome = 199;
constexpr KeyCode kKeyUp = 200;
constexpr KeyCode kKeyPgUp = 201;
constexpr KeyCode kKeyLeft = 203;
constexpr KeyCode kKeyRight = 205;
constexpr KeyCode kKeyEnd = 207;
constexpr KeyCode kKeyDown = 208;
constexpr KeyCode kKeyPgDn = 209;
constexpr KeyCode kKeyIns = 210;
constexpr KeyCode kKeyDel = 211;
constexpr KeyCode kKeyCtrlEnd = 245;
constexpr KeyCode kKeyCtrlHome = 247;

// A text cell (1-based; 0, 0: none).
struct ClickCell {
  int Column = 0;
  int Row = 0;
};
