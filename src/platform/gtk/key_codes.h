// Turns the toolkit's key values into the Windows virtual-key codes that the
// game compares PressedKey with.
#pragma once

namespace zubit {

// The code that fills PressedKey for a key the table does not know. Never 0,
// 37, 39 or 40, so it can neither look like an empty slot nor answer a cue.
inline constexpr int kOtherKeyCode = 255;

// The virtual-key code of a GDK key value, or 0 when the table has none.
int VirtualKeyCodeOf(unsigned keyval);

// The code of a key press: the first of the key values with a code, tried in
// order (the value the press produced, then what the same key gives with no
// modifier, then on the first keyboard layout), else kOtherKeyCode.
int KeyDownCode(unsigned keyval, unsigned unmodified_keyval,
                unsigned first_layout_keyval);

}  // namespace zubit
