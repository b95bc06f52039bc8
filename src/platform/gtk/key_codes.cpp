#include "platform/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>

#include <initializer_list>

namespace zubit {

namespace {

// Key values first..last have the codes code, code + 1, ... in turn.
struct KeyRange {
  unsigned first;
  unsigned last;
  int code;
};

constexpr KeyRange kKeyTable[] = {
    {GDK_KEY_BackSpace, GDK_KEY_BackSpace, 8},
    {GDK_KEY_Tab, GDK_KEY_Tab, 9},
    {GDK_KEY_ISO_Left_Tab, GDK_KEY_ISO_Left_Tab, 9},
    {GDK_KEY_KP_Tab, GDK_KEY_KP_Tab, 9},
    {GDK_KEY_KP_Begin, GDK_KEY_KP_Begin, 12},
    {GDK_KEY_Clear, GDK_KEY_Clear, 12},
    {GDK_KEY_Return, GDK_KEY_Return, 13},
    {GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, 13},
    {GDK_KEY_ISO_Enter, GDK_KEY_ISO_Enter, 13},
    {GDK_KEY_Shift_L, GDK_KEY_Shift_L, 16},
    {GDK_KEY_Shift_R, GDK_KEY_Shift_R, 16},
    {GDK_KEY_Control_L, GDK_KEY_Control_L, 17},
    {GDK_KEY_Control_R, GDK_KEY_Control_R, 17},
    {GDK_KEY_Alt_L, GDK_KEY_Alt_L, 18},
    {GDK_KEY_Alt_R, GDK_KEY_Alt_R, 18},
    {GDK_KEY_Meta_L, GDK_KEY_Meta_L, 18},
    {GDK_KEY_Meta_R, GDK_KEY_Meta_R, 18},
    {GDK_KEY_ISO_Level3_Shift, GDK_KEY_ISO_Level3_Shift, 18},
    {GDK_KEY_Pause, GDK_KEY_Pause, 19},
    {GDK_KEY_Caps_Lock, GDK_KEY_Caps_Lock, 20},
    {GDK_KEY_Escape, GDK_KEY_Escape, 27},
    {GDK_KEY_space, GDK_KEY_space, 32},
    {GDK_KEY_KP_Space, GDK_KEY_KP_Space, 32},
    {GDK_KEY_Page_Up, GDK_KEY_Page_Up, 33},
    {GDK_KEY_Page_Down, GDK_KEY_Page_Down, 34},
    {GDK_KEY_End, GDK_KEY_End, 35},
    {GDK_KEY_Home, GDK_KEY_Home, 36},
    // Left, Up, Right, Down follow one another in both blocks.
    {GDK_KEY_Left, GDK_KEY_Down, 37},
    {GDK_KEY_KP_Left, GDK_KEY_KP_Down, 37},
    {GDK_KEY_KP_Page_Up, GDK_KEY_KP_Page_Up, 33},
    {GDK_KEY_KP_Page_Down, GDK_KEY_KP_Page_Down, 34},
    {GDK_KEY_KP_End, GDK_KEY_KP_End, 35},
    {GDK_KEY_KP_Home, GDK_KEY_KP_Home, 36},
    {GDK_KEY_Print, GDK_KEY_Print, 44},
    {GDK_KEY_Insert, GDK_KEY_Insert, 45},
    {GDK_KEY_KP_Insert, GDK_KEY_KP_Insert, 45},
    {GDK_KEY_Delete, GDK_KEY_Delete, 46},
    {GDK_KEY_KP_Delete, GDK_KEY_KP_Delete, 46},
    {GDK_KEY_0, GDK_KEY_9, 48},
    {GDK_KEY_KP_0, GDK_KEY_KP_9, 48},
    {GDK_KEY_A, GDK_KEY_Z, 65},
    {GDK_KEY_a, GDK_KEY_z, 65},
    {GDK_KEY_Super_L, GDK_KEY_Super_L, 91},
    {GDK_KEY_Super_R, GDK_KEY_Super_R, 92},
    {GDK_KEY_Menu, GDK_KEY_Menu, 93},
    {GDK_KEY_KP_Multiply, GDK_KEY_KP_Multiply, 106},
    {GDK_KEY_KP_Add, GDK_KEY_KP_Add, 107},
    {GDK_KEY_KP_Separator, GDK_KEY_KP_Separator, 108},
    {GDK_KEY_KP_Subtract, GDK_KEY_KP_Subtract, 109},
    {GDK_KEY_KP_Decimal, GDK_KEY_KP_Decimal, 110},
    {GDK_KEY_KP_Divide, GDK_KEY_KP_Divide, 111},
    {GDK_KEY_F1, GDK_KEY_F24, 112},
    {GDK_KEY_Num_Lock, GDK_KEY_Num_Lock, 144},
    {GDK_KEY_Scroll_Lock, GDK_KEY_Scroll_Lock, 145},
    {GDK_KEY_semicolon, GDK_KEY_semicolon, 186},
    {GDK_KEY_equal, GDK_KEY_equal, 187},
    {GDK_KEY_comma, GDK_KEY_comma, 188},
    {GDK_KEY_minus, GDK_KEY_minus, 189},
    {GDK_KEY_period, GDK_KEY_period, 190},
    {GDK_KEY_slash, GDK_KEY_slash, 191},
    {GDK_KEY_grave, GDK_KEY_grave, 192},
    {GDK_KEY_bracketleft, GDK_KEY_bracketleft, 219},
    {GDK_KEY_backslash, GDK_KEY_backslash, 220},
    {GDK_KEY_bracketright, GDK_KEY_bracketright, 221},
    {GDK_KEY_apostrophe, GDK_KEY_apostrophe, 222},
};

static_assert(kOtherKeyCode != 0 && (kOtherKeyCode < 37 || kOtherKeyCode > 40));

}  // namespace

int VirtualKeyCodeOf(unsigned keyval) {
  for (const KeyRange& range : kKeyTable) {
    if (keyval >= range.first && keyval <= range.last)
      return range.code + static_cast<int>(keyval - range.first);
  }
  return 0;
}

int KeyDownCode(unsigned keyval, unsigned unmodified_keyval,
                unsigned first_layout_keyval) {
  for (unsigned candidate : {keyval, unmodified_keyval, first_layout_keyval}) {
    if (const int code = VirtualKeyCodeOf(candidate); code != 0) return code;
  }
  return kOtherKeyCode;
}

}  // namespace zubit
