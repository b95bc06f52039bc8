/*
 * Translates GDK key values into Windows virtual-key codes by looking them up in one constant
 * table of ranges. VirtualKeyCodeOf scans the table for a single key value and reports 0 when no
 * row covers it. KeyDownCode builds on that 0: it runs up to three readings of the same key press
 * through the lookup and settles on the first that has a code. Nothing here keeps state between
 * calls, so the result depends on the arguments alone.
 */
#include "platform/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>

#include <initializer_list>

#include "platform/virtual_keys.h"

namespace zubit {

namespace {

// Key values first..last have the codes code, code + 1, ... in turn.
struct KeyRange {
  // Both ends are inclusive; a row for a single key has first equal to last.
  unsigned first;
  unsigned last;
  // Belongs to first; the keys after it count up from here, so a range fits only where both
  // numberings run in step.
  int code;
};

// The rows do not overlap, so their order does not affect the result. Several rows may share a
// code: both letter cases start at kKeyLetterA, and the keypad digits share the codes of the main
// row. Shifted punctuation such as the exclamation mark has no row and is left to KeyDownCode's
// fallback.
constexpr KeyRange kKeyTable[] = {
    {GDK_KEY_BackSpace, GDK_KEY_BackSpace, kKeyBackspace},
    {GDK_KEY_Tab, GDK_KEY_Tab, kKeyTab},
    {GDK_KEY_ISO_Left_Tab, GDK_KEY_ISO_Left_Tab, kKeyTab},
    {GDK_KEY_KP_Tab, GDK_KEY_KP_Tab, kKeyTab},
    {GDK_KEY_KP_Begin, GDK_KEY_KP_Begin, kKeyClear},
    {GDK_KEY_Clear, GDK_KEY_Clear, kKeyClear},
    {GDK_KEY_Return, GDK_KEY_Return, kKeyReturn},
    {GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, kKeyReturn},
    {GDK_KEY_ISO_Enter, GDK_KEY_ISO_Enter, kKeyReturn},
    {GDK_KEY_Shift_L, GDK_KEY_Shift_L, kKeyShift},
    {GDK_KEY_Shift_R, GDK_KEY_Shift_R, kKeyShift},
    {GDK_KEY_Control_L, GDK_KEY_Control_L, kKeyControl},
    {GDK_KEY_Control_R, GDK_KEY_Control_R, kKeyControl},
    {GDK_KEY_Alt_L, GDK_KEY_Alt_L, kKeyAlt},
    {GDK_KEY_Alt_R, GDK_KEY_Alt_R, kKeyAlt},
    {GDK_KEY_Meta_L, GDK_KEY_Meta_L, kKeyAlt},
    {GDK_KEY_Meta_R, GDK_KEY_Meta_R, kKeyAlt},
    {GDK_KEY_ISO_Level3_Shift, GDK_KEY_ISO_Level3_Shift, kKeyAlt},
    {GDK_KEY_Pause, GDK_KEY_Pause, kKeyPause},
    {GDK_KEY_Caps_Lock, GDK_KEY_Caps_Lock, kKeyCapsLock},
    {GDK_KEY_Escape, GDK_KEY_Escape, kKeyEscape},
    {GDK_KEY_space, GDK_KEY_space, kKeySpace},
    {GDK_KEY_KP_Space, GDK_KEY_KP_Space, kKeySpace},
    {GDK_KEY_Page_Up, GDK_KEY_Page_Up, kKeyPageUp},
    {GDK_KEY_Page_Down, GDK_KEY_Page_Down, kKeyPageDown},
    {GDK_KEY_End, GDK_KEY_End, kKeyEnd},
    {GDK_KEY_Home, GDK_KEY_Home, kKeyHome},
    // Left, Up, Right, Down follow one another in both blocks.
    {GDK_KEY_Left, GDK_KEY_Down, kKeyLeft},
    {GDK_KEY_KP_Left, GDK_KEY_KP_Down, kKeyLeft},
    {GDK_KEY_KP_Page_Up, GDK_KEY_KP_Page_Up, kKeyPageUp},
    {GDK_KEY_KP_Page_Down, GDK_KEY_KP_Page_Down, kKeyPageDown},
    {GDK_KEY_KP_End, GDK_KEY_KP_End, kKeyEnd},
    {GDK_KEY_KP_Home, GDK_KEY_KP_Home, kKeyHome},
    {GDK_KEY_Print, GDK_KEY_Print, kKeyPrintScreen},
    {GDK_KEY_Insert, GDK_KEY_Insert, kKeyInsert},
    {GDK_KEY_KP_Insert, GDK_KEY_KP_Insert, kKeyInsert},
    {GDK_KEY_Delete, GDK_KEY_Delete, kKeyDelete},
    {GDK_KEY_KP_Delete, GDK_KEY_KP_Delete, kKeyDelete},
    {GDK_KEY_0, GDK_KEY_9, kKeyDigit0},
    {GDK_KEY_KP_0, GDK_KEY_KP_9, kKeyDigit0},
    {GDK_KEY_A, GDK_KEY_Z, kKeyLetterA},
    {GDK_KEY_a, GDK_KEY_z, kKeyLetterA},
    {GDK_KEY_Super_L, GDK_KEY_Super_L, kKeyLeftMeta},
    {GDK_KEY_Super_R, GDK_KEY_Super_R, kKeyRightMeta},
    {GDK_KEY_Menu, GDK_KEY_Menu, kKeyContextMenu},
    {GDK_KEY_KP_Multiply, GDK_KEY_KP_Multiply, kKeyNumpadMultiply},
    {GDK_KEY_KP_Add, GDK_KEY_KP_Add, kKeyNumpadAdd},
    {GDK_KEY_KP_Separator, GDK_KEY_KP_Separator, kKeyNumpadSeparator},
    {GDK_KEY_KP_Subtract, GDK_KEY_KP_Subtract, kKeyNumpadSubtract},
    {GDK_KEY_KP_Decimal, GDK_KEY_KP_Decimal, kKeyNumpadDecimal},
    {GDK_KEY_KP_Divide, GDK_KEY_KP_Divide, kKeyNumpadDivide},
    {GDK_KEY_F1, GDK_KEY_F24, kKeyF1},
    {GDK_KEY_Num_Lock, GDK_KEY_Num_Lock, kKeyNumLock},
    {GDK_KEY_Scroll_Lock, GDK_KEY_Scroll_Lock, kKeyScrollLock},
    {GDK_KEY_semicolon, GDK_KEY_semicolon, kKeySemicolon},
    {GDK_KEY_equal, GDK_KEY_equal, kKeyEqual},
    {GDK_KEY_comma, GDK_KEY_comma, kKeyComma},
    {GDK_KEY_minus, GDK_KEY_minus, kKeyMinus},
    {GDK_KEY_period, GDK_KEY_period, kKeyPeriod},
    {GDK_KEY_slash, GDK_KEY_slash, kKeySlash},
    {GDK_KEY_grave, GDK_KEY_grave, kKeyBackquote},
    {GDK_KEY_bracketleft, GDK_KEY_bracketleft, kKeyBracketLeft},
    {GDK_KEY_backslash, GDK_KEY_backslash, kKeyBackslash},
    {GDK_KEY_bracketright, GDK_KEY_bracketright, kKeyBracketRight},
    {GDK_KEY_apostrophe, GDK_KEY_apostrophe, kKeyQuote},
};

}  // namespace

int VirtualKeyCodeOf(unsigned keyval) {
  for (const KeyRange& range : kKeyTable) {
    // The lower bound also keeps the unsigned subtraction below from wrapping. GDK_KEY_Right lies
    // 2 above GDK_KEY_Left, so it gives 37 + 2 = 39.
    if (keyval >= range.first && keyval <= range.last)
      return range.code + static_cast<int>(keyval - range.first);
  }
  // KeyDownCode takes 0 as "try the next value", so no row may yield it.
  return 0;
}

int KeyDownCode(unsigned keyval, unsigned unmodified_keyval,
                unsigned first_layout_keyval) {
  // The order matters: keypad 4 arrives as GDK_KEY_KP_4 and gives 52, though its unmodified value
  // GDK_KEY_KP_Left would give 37. Shift+1 arrives as GDK_KEY_exclam, which gives 0, so GDK_KEY_1
  // decides and gives 49.
  for (unsigned candidate : {keyval, unmodified_keyval, first_layout_keyval}) {
    if (const int code = VirtualKeyCodeOf(candidate); code != 0) return code;
  }
  return kKeyOther;
}

}  // namespace zubit
