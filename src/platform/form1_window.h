// Form1 as the described program draws it: its caption, which the screen
// reader reads as the window's name, and its placement in twips (1440 to
// the inch). Every host that shows Form1 names and places it from here.
#pragma once

namespace zubit {

inline constexpr char kFormCaption[] = "Form1";

struct FormPlacement {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int kTwipsPerInch = 1440;
inline constexpr FormPlacement kFormTwips{1140, 1515, 6690, 4140};

}  // namespace zubit
