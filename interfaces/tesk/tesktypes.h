// The value types shared by the UI core module (tesk2.so) and the toolkit: panel handles, serial
// handles, font, scheme, texture and cursor ids, key and mouse codes, and the colour type. Plain
// values; nothing here owns anything.
#pragma once

#include "corelib/color.h"
#include "morvane/morvane.h"

#include <cstdint>

// A panel of the UI core: a slot index with a generation count (see the store), 0 = none. It
// fits the int keys of KeyValues ("VPanel", "subFocus", "defaultPanel", panel-handle
// parameters), so it never uses the top bit.
using PanelHandle = uint32_t;
constexpr PanelHandle INVALID_PANEL = 0;

// A serial handle: ITesk::PanelToHandle gives it, ITesk::HandleToPanel turns it back into the
// panel, or 0 once that panel is gone. -1 = none.
using HPanel = int;
constexpr HPanel INVALID_HPANEL = -1;

// A loaded scheme (>= 1, 0 none) and a font of a scheme (>= 1, 0 none; font 0 draws and measures
// nothing).
using SchemeHandle = unsigned int;
using HFont = unsigned int;
constexpr SchemeHandle INVALID_SCHEME = 0;
constexpr HFont INVALID_FONT = 0;

// A texture of the surface: >= 1, -1 none. BindTexture(0) unbinds, so 0 is never a real id.
using textureid = int;
constexpr textureid INVALID_TEXTURE = -1;

// A cursor shape chosen by a panel: 0 none (the panel ignores the mouse), 2 arrow, 3 text beam,
// 8 NW-SE, 9 NE-SW, 10 W-E, 11 N-S, 12 move, 13 no drop, 14 hand.
using CursorCode = int;
using HCursor = CursorCode;
enum CursorShape : int {
    CURSOR_NONE = 0,
    CURSOR_ARROW = 2,
    CURSOR_IBEAM = 3,
    CURSOR_SIZENWSE = 8,
    CURSOR_SIZENESW = 9,
    CURSOR_SIZEWE = 10,
    CURSOR_SIZENS = 11,
    CURSOR_SIZEALL = 12,
    CURSOR_NO = 13,
    CURSOR_HAND = 14,
};

// Key and mouse codes, as the UI core delivers them in "code" of its messages and as
// ITeskInput::IsKeyDown takes them. Shift, Ctrl and Alt count as held when either side is down.
using KeyCode = int;
using MouseCode = int;
// clang-format off
enum ButtonCode : int
{
    KEY_NONE = 0,
    KEY_0 = 1, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
    KEY_A = 11, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L,
    KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y,
    KEY_Z = 36,
    KEY_PAD_0 = 37, KEY_PAD_1, KEY_PAD_2, KEY_PAD_3, KEY_PAD_4, KEY_PAD_5, KEY_PAD_6, KEY_PAD_7,
    KEY_PAD_8, KEY_PAD_9 = 46,
    KEY_PAD_DIVIDE = 47,
    KEY_PAD_MULTIPLY = 48,
    KEY_PAD_MINUS = 49,
    KEY_PAD_PLUS = 50,
    KEY_PAD_ENTER = 51,
    KEY_PAD_DECIMAL = 52,
    KEY_LBRACKET = 53,
    KEY_RBRACKET = 54,
    KEY_SEMICOLON = 55,
    KEY_APOSTROPHE = 56,
    KEY_BACKQUOTE = 57,
    KEY_COMMA = 58,
    KEY_PERIOD = 59,
    KEY_SLASH = 60,
    KEY_BACKSLASH = 61,
    KEY_MINUS = 62,
    KEY_EQUAL = 63,
    KEY_ENTER = 64,
    KEY_SPACE = 65,
    KEY_BACKSPACE = 66,
    KEY_TAB = 67,
    KEY_CAPSLOCK = 68,
    KEY_NUMLOCK = 69,
    KEY_ESCAPE = 70,
    KEY_SCROLLLOCK = 71,
    KEY_INSERT = 72,
    KEY_DELETE = 73,
    KEY_HOME = 74,
    KEY_END = 75,
    KEY_PAGEUP = 76,
    KEY_PAGEDOWN = 77,
    KEY_BREAK = 78,
    KEY_LSHIFT = 79,
    KEY_RSHIFT = 80,
    KEY_LALT = 81,
    KEY_RALT = 82,
    KEY_LCONTROL = 83,
    KEY_RCONTROL = 84,
    KEY_LWIN = 85,
    KEY_RWIN = 86,
    KEY_APP = 87,
    KEY_UP = 88,
    KEY_LEFT = 89,
    KEY_DOWN = 90,
    KEY_RIGHT = 91,
    KEY_F1 = 92, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_F11, KEY_F12 = 103,
    KEY_CAPSLOCKTOGGLE = 104,
    KEY_NUMLOCKTOGGLE = 105,
    KEY_SCROLLLOCKTOGGLE = 106,
    KEY_LAST = KEY_SCROLLLOCKTOGGLE,

    // Mouse buttons follow the keys; the joystick codes of the toolkit begin at 114.
    MOUSE_LEFT = 107,
    MOUSE_RIGHT = 108,
    MOUSE_MIDDLE = 109,
    MOUSE_4 = 110,
    MOUSE_5 = 111,
    MOUSE_WHEEL_UP = 112,   // state only: "MouseWheeled" carries the wheel
    MOUSE_WHEEL_DOWN = 113,
    MOUSE_FIRST = MOUSE_LEFT,
    MOUSE_LAST = MOUSE_WHEEL_DOWN,

    BUTTON_CODE_COUNT = 114, // key and mouse codes run below this
};
// clang-format on
