#include "platform/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/virtual_keys.h"

namespace zubit {
namespace {

struct KeyCase {
  unsigned keyval;
  int code;
};

TEST(KeyCodesTest, KeysHaveTheirWindowsCodes) {
  const KeyCase cases[] = {
      {GDK_KEY_Left, 37},      {GDK_KEY_Up, 38},
      {GDK_KEY_Right, 39},     {GDK_KEY_Down, 40},
      {GDK_KEY_KP_Left, 37},   {GDK_KEY_KP_Up, 38},
      {GDK_KEY_KP_Right, 39},  {GDK_KEY_KP_Down, 40},
      {GDK_KEY_a, 65},         {GDK_KEY_A, 65},
      {GDK_KEY_z, 90},         {GDK_KEY_Z, 90},
      {GDK_KEY_m, 77},         {GDK_KEY_0, 48},
      {GDK_KEY_9, 57},         {GDK_KEY_KP_0, 48},
      {GDK_KEY_KP_7, 55},      {GDK_KEY_KP_9, 57},
      {GDK_KEY_Return, 13},    {GDK_KEY_KP_Enter, 13},
      {GDK_KEY_Escape, 27},    {GDK_KEY_space, 32},
      {GDK_KEY_Tab, 9},        {GDK_KEY_ISO_Left_Tab, 9},
      {GDK_KEY_BackSpace, 8},  {GDK_KEY_Shift_L, 16},
      {GDK_KEY_Shift_R, 16},   {GDK_KEY_Control_L, 17},
      {GDK_KEY_Control_R, 17}, {GDK_KEY_Alt_L, 18},
      {GDK_KEY_Alt_R, 18},     {GDK_KEY_F1, 112},
      {GDK_KEY_F4, 115},       {GDK_KEY_F12, 123},
      {GDK_KEY_Home, 36},      {GDK_KEY_Delete, 46},
      {GDK_KEY_comma, 188},    {GDK_KEY_apostrophe, 222},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(VirtualKeyCodeOf(c.keyval), c.code)
        << "key value " << std::hex << c.keyval;
    EXPECT_EQ(KeyDownCode(c.keyval, 0, 0), c.code);
  }
}

// A shifted digit gives punctuation, another layout gives other letters; the
// key keeps its code as it does on Windows.
TEST(KeyCodesTest, UnknownValuesFallBackToTheUnmodifiedKey) {
  EXPECT_EQ(KeyDownCode(GDK_KEY_exclam, GDK_KEY_1, GDK_KEY_1), 49);
  EXPECT_EQ(KeyDownCode(GDK_KEY_Cyrillic_ef, GDK_KEY_Cyrillic_ef, GDK_KEY_a),
            65);
  // The value the press produced wins over the unmodified one.
  EXPECT_EQ(KeyDownCode(GDK_KEY_KP_4, GDK_KEY_KP_Left, GDK_KEY_KP_Left), 52);
}

TEST(KeyCodesTest, KeysWithoutACodeNeverLookEmptyOrLikeAnAnswer) {
  const unsigned unknown[] = {GDK_KEY_VoidSymbol, GDK_KEY_eacute,
                              GDK_KEY_AudioPlay, GDK_KEY_Cyrillic_ef, 0};
  for (unsigned keyval : unknown) {
    EXPECT_EQ(VirtualKeyCodeOf(keyval), 0);
    EXPECT_EQ(KeyDownCode(keyval, keyval, keyval), kKeyOther);
  }
}

// Only the arrows may answer a cue: no other key of the table shares their
// codes, and every code the table gives is a valid virtual-key code.
TEST(KeyCodesTest, OnlyArrowsHaveArrowCodes) {
  const std::set<unsigned> arrows = {
      GDK_KEY_Left,    GDK_KEY_Up,    GDK_KEY_Right,    GDK_KEY_Down,
      GDK_KEY_KP_Left, GDK_KEY_KP_Up, GDK_KEY_KP_Right, GDK_KEY_KP_Down};
  for (unsigned keyval = 0; keyval <= 0xffff; ++keyval) {
    const int code = VirtualKeyCodeOf(keyval);
    EXPECT_TRUE(code >= 0 && code <= 254) << std::hex << keyval;
    if (code >= 37 && code <= 40) {
      EXPECT_TRUE(arrows.count(keyval)) << "key value " << std::hex << keyval;
    }
  }
}

}  // namespace
}  // namespace zubit
