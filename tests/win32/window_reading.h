// Reading the game's windows from outside, through the Win32 API, as a
// screen reader finds them: for the tests and the end-to-end driver.
#pragma once

#include <windows.h>

#include <string>

namespace zubit {

// The class every dialog box has.
inline constexpr wchar_t kDialogClass[] = L"#32770";

// The window's class name (empty for none), to tell its kind of control.
inline std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The focus and menu mode of `window`'s thread, as a screen reader sees it.
inline GUITHREADINFO ThreadFocus(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
    return GUITHREADINFO{};
  return info;
}

// A shown dialog of `owner` with the focus in it; until then it is opening.
inline bool IsFocusedDialogOf(HWND dialog, HWND owner) {
  if (dialog == nullptr || owner == nullptr) return false;
  if (ClassOf(dialog) != kDialogClass || !IsWindowVisible(dialog) ||
      GetWindow(dialog, GW_OWNER) != owner)
    return false;
  const HWND focus = ThreadFocus(dialog).hwndFocus;
  return focus != nullptr && IsChild(dialog, focus);
}

// The default button, by its style: wine's DM_GETDEFID always names OK.
inline bool IsDefaultButton(HWND button) {
  return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

}  // namespace zubit
