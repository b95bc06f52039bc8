// Turns the toolkit's key values into the Windows virtual-key codes that the
// game compares PressedKey with.
#pragma once

namespace zubit {

// The virtual-key code of a GDK key value, or 0 when the table has none.
int VirtualKeyCodeOf(unsigned keyval);

// The code of a key press: the first of the key values with a code, tried in
// order (the value the press produced, then what the same key gives with no
// modifier, then on the first keyboard layout), else kKeyOther
// (platform/virtual_keys.h).
int KeyDownCode(unsigned keyval, unsigned unmodified_keyval,
                unsigned first_layout_keyval);

}  // namespace zubit
