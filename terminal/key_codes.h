// Key codes as the procedures and the screen engine see them: characters
// 0x20-0xFF as themselves, special keys from 0x100, Ctrl with a letter 0x200
// plus the capital letter, Alt 0x400 plus the key, function keys from 0x801.
#pragma once

#include <cstdint>

namespace tq::key {

inline constexpr int kNone = 0;

inline constexpr int kEsc = 0x100;
inline constexpr int kEnter = 0x101;
inline constexpr int kBackspace = 0x102;
inline constexpr int kTab = 0x103;
inline constexpr int kPadStar = 0x104;
inline constexpr int kHome = 0x105;
inline constexpr int kUp = 0x106;
inline constexpr int kPgUp = 0x107;
inline constexpr int kPadMinus = 0x108;
inline constexpr int kLeft = 0x109;
inline constexpr int kRight = 0x10A;
inline constexpr int kPadPlus = 0x10B;
inline constexpr int kEnd = 0x10C;
inline constexpr int kDown = 0x10D;
inline constexpr int kPgDn = 0x10E;
inline constexpr int kIns = 0x10F;
inline constexpr int kDel = 0x110;
inline constexpr int kShiftEsc = 0x111;
inline constexpr int kShiftEnter = 0x112;
inline constexpr int kShiftBackspace = 0x113;
inline constexpr int kShiftTab = 0x114;
inline constexpr int kShiftPadMinus = 0x115;
inline constexpr int kShiftPadPlus = 0x116;
inline constexpr int kCtrlEsc = 0x117;
inline constexpr int kCtrlEnter = 0x118;
inline constexpr int kCtrlBackspace = 0x119;
inline constexpr int kCtrlPrtSc = 0x11A;
inline constexpr int kCtrlHome = 0x11B;
inline constexpr int kCtrlPgUp = 0x11C;
inline constexpr int kCtrlLeft = 0x11D;
inline constexpr int kCtrlRight = 0x11E;
inline constexpr int kCtrlEnd = 0x11F;
inline constexpr int kCtrlPgDn = 0x120;
inline constexpr int kShiftSpace = 0x121;
inline constexpr int kCtrlSpace = 0x122;

// Ctrl with a letter: Ctrl('A') == 0x241. Also Ctrl('[') 0x25B, Ctrl('\\')
// 0x25C, Ctrl(']') 0x25D, Ctrl('2') 0x232, Ctrl('6') 0x236, Ctrl('-') 0x22D.
constexpr int Ctrl(char c) { return 0x200 + static_cast<unsigned char>(c); }
// Alt with a letter or digit (capital letters): Alt('A') == 0x441.
constexpr int Alt(char c) { return 0x400 + static_cast<unsigned char>(c); }
// Function keys 1-12, plain and with one modifier.
constexpr int F(int n) { return 0x800 + n; }
constexpr int ShiftF(int n) { return 0xE00 + n; }
constexpr int CtrlF(int n) { return 0xA00 + n; }
constexpr int AltF(int n) { return 0xC00 + n; }

inline constexpr int kF1 = 0x801;

// Not keys: mouse reports, read in the order of the keys around them, with
// what happened and the cell folded into the code (console.h MouseCode).
inline constexpr int kMouseFirst = 0x100000;
inline constexpr int kMouseLast = 0x1FFFFF;
constexpr bool IsMouse(int code) { return code >= kMouseFirst && code <= kMouseLast; }

}  // namespace tq::key
