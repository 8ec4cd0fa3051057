// The program's 16-bit key codes: characters below 0x100, named keys from
// 0x100, Ctrl 0x2xx, Alt 0x4xx, F1-F12 0x801-0x80C, Ctrl-F 0xAxx, Alt-F 0xCxx,
// Shift-F 0xExx. 0 is "no key" (a key the program does not use, dropped).
#pragma once

#include <cstdint>

namespace tvor {

constexpr uint16_t KEY_NONE = 0;
constexpr uint16_t KEY_ESC = 0x100;
constexpr uint16_t KEY_ENTER = 0x101;
constexpr uint16_t KEY_BACKSPACE = 0x102;
constexpr uint16_t KEY_TAB = 0x103;
constexpr uint16_t KEY_PAD_STAR = 0x104;
constexpr uint16_t KEY_HOME = 0x105;
constexpr uint16_t KEY_UP = 0x106;
constexpr uint16_t KEY_PGUP = 0x107;
constexpr uint16_t KEY_PAD_MINUS = 0x108;
constexpr uint16_t KEY_LEFT = 0x109;
constexpr uint16_t KEY_RIGHT = 0x10A;
constexpr uint16_t KEY_PAD_PLUS = 0x10B;
constexpr uint16_t KEY_END = 0x10C;
constexpr uint16_t KEY_DOWN = 0x10D;
constexpr uint16_t KEY_PGDN = 0x10E;
constexpr uint16_t KEY_INS = 0x10F;
constexpr uint16_t KEY_DEL = 0x110;
constexpr uint16_t KEY_SHIFT_ESC = 0x111;
constexpr uint16_t KEY_SHIFT_ENTER = 0x112;
constexpr uint16_t KEY_SHIFT_BACKSPACE = 0x113;
constexpr uint16_t KEY_SHIFT_TAB = 0x114;
constexpr uint16_t KEY_SHIFT_PAD_MINUS = 0x115;
constexpr uint16_t KEY_SHIFT_PAD_PLUS = 0x116;
constexpr uint16_t KEY_CTRL_ESC = 0x117;
constexpr uint16_t KEY_CTRL_ENTER = 0x118;
constexpr uint16_t KEY_CTRL_BACKSPACE = 0x119;
constexpr uint16_t KEY_CTRL_PRTSC = 0x11A;
constexpr uint16_t KEY_CTRL_HOME = 0x11B;
constexpr uint16_t KEY_CTRL_PGUP = 0x11C;
constexpr uint16_t KEY_CTRL_LEFT = 0x11D;
constexpr uint16_t KEY_CTRL_RIGHT = 0x11E;
constexpr uint16_t KEY_CTRL_END = 0x11F;
constexpr uint16_t KEY_CTRL_PGDN = 0x120;
constexpr uint16_t KEY_SHIFT_SPACE = 0x121;
constexpr uint16_t KEY_CTRL_SPACE = 0x122;

// Ctrl with a letter ('A' to 'Z') or one of [ \ ] 2 6 -.
constexpr uint16_t key_ctrl(char c) { return static_cast<uint16_t>(0x200 + c); }
// Alt with a letter ('A' to 'Z'), a digit, '-' or '='.
constexpr uint16_t key_alt(char c) { return static_cast<uint16_t>(0x400 + c); }
constexpr uint16_t key_f(int n) { return static_cast<uint16_t>(0x800 + n); }
constexpr uint16_t key_ctrl_f(int n) { return static_cast<uint16_t>(0xA00 + n); }
constexpr uint16_t key_alt_f(int n) { return static_cast<uint16_t>(0xC00 + n); }
constexpr uint16_t key_shift_f(int n) { return static_cast<uint16_t>(0xE00 + n); }

constexpr uint16_t KEY_CTRL_Q = key_ctrl('Q');
constexpr uint16_t KEY_CTRL_S = key_ctrl('S');
constexpr uint16_t KEY_F1 = key_f(1);

}  // namespace tvor
