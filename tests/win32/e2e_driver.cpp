// The end-to-end tests' hands and eyes on Windows: a console program that
// runs beside zubit.exe (under wine in the tests) and reads its windows
// through the Win32 API, as a screen reader finds them.
//
// It takes one command a line on stdin and answers each with one line of
// JSON on stdout:
//
//   dialog             waits for a dialog of Form1 that has the keyboard
//                      focus; its title, static texts, buttons, default
//                      button, focused control, and what the accessibility
//                      API names the focused control, and under wine the
//                      X window that shows the dialog on the display
//   gone HWND          waits until that dialog has closed
//   form1              waits until Form1 is the foreground window and has
//                      the keyboard focus itself
//   click HWND TEXT    clicks the dialog's button of that text (BM_CLICK)
//   settext HWND TEXT  puts TEXT (UTF-8) into the dialog's entry
//   close              closes Form1 as its close box does (SC_CLOSE)
//   state              the foreground window and the focus, without waiting
//   quit               ends the driver
//
// Every wait gives up after kWaitSeconds with {"error": ...}.
#include <windows.h>
// After <windows.h>, which it builds on.
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "tests/win32/window_reading.h"

namespace {

using zubit::ClassOf;
using zubit::IsDefaultButton;
using zubit::IsFocusedDialogOf;
using zubit::Narrow;
using zubit::ThreadFocus;
using zubit::Widen;

constexpr double kWaitSeconds = 30;
constexpr DWORD kPollMilliseconds = 20;
constexpr UINT kMessageTimeout = 2000;
constexpr wchar_t kForm1Class[] = L"ZubitForm1";

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Quote(const std::wstring& text) { return Quote(Narrow(text)); }

void Answer(const std::string& json) {
  std::fputs(json.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Fail(const std::string& why) { Answer("{\"error\": " + Quote(why) + "}"); }

// The window's text, asked of its own thread, so that an entry's contents
// come too.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                           kMessageTimeout, &length))
    return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1,
                      reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kMessageTimeout, &copied);
  text.resize(copied);
  return text;
}

// A button's label as a screen reader says it: without the & of its
// access key.
std::wstring LabelOf(HWND button) {
  std::wstring label;
  for (wchar_t c : TextOf(button)) {
    if (c != L'&') label += c;
  }
  return label;
}

bool IsButton(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
  return _wcsicmp(ClassOf(window).c_str(), L"Button") == 0 &&
         (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON);
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child)) children.push_back(child);
  }
  return children;
}

HWND Form1() { return FindWindowW(kForm1Class, L"Form1"); }

// The dialog of a Form1 that is in the foreground with the focus in it:
// the game's, or that of a second game started beside it.
HWND FocusedDialog() {
  HWND foreground = GetForegroundWindow();
  HWND owner = GetWindow(foreground, GW_OWNER);
  return ClassOf(owner) == kForm1Class && IsFocusedDialogOf(foreground, owner)
             ? foreground
             : nullptr;
}

template <typename Look>
bool Until(Look look) {
  const ULONGLONG give_up =
      GetTickCount64() + static_cast<ULONGLONG>(kWaitSeconds * 1000);
  while (!look()) {
    if (GetTickCount64() > give_up) return false;
    Sleep(kPollMilliseconds);
  }
  return true;
}

// The name and role the accessibility API gives `window`, as a screen
// reader asks for them; empty when nothing answers.
std::string Accessible(HWND window) {
  IAccessible* accessible = nullptr;
  if (FAILED(
          AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                     reinterpret_cast<void**>(&accessible))) ||
      accessible == nullptr)
    return "null";
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  std::string name = "null";
  BSTR text = nullptr;
  if (accessible->get_accName(self, &text) == S_OK && text != nullptr) {
    name = Quote(std::wstring(text, SysStringLen(text)));
    SysFreeString(text);
  }
  VARIANT role;
  VariantInit(&role);
  long role_number = 0;
  if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4)
    role_number = role.lVal;
  VariantClear(&role);
  accessible->Release();
  return "{\"name\": " + name + ", \"role\": " + std::to_string(role_number) +
         "}";
}

std::string Handle(HWND window) {
  return std::to_string(reinterpret_cast<uintptr_t>(window));
}

HWND ParseHandle(std::istringstream& in) {
  unsigned long long value = 0;
  in >> value;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

std::string RestOf(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// The X window that wine's X11 driver shows `window` in (its own property
// on every window it puts on the display), or null off wine.
std::string X11WindowOf(HWND window) {
  const HANDLE x11 = GetPropW(window, L"__wine_x11_whole_window");
  if (x11 == nullptr) return "null";
  return std::to_string(reinterpret_cast<uintptr_t>(x11));
}

void DescribeDialog() {
  HWND dialog = nullptr;
  if (!Until([&] { return (dialog = FocusedDialog()) != nullptr; }))
    return Fail("no dialog of Form1 had the focus");
  // The controls settle as the dialog opens; read them once the focus is
  // in them.
  const HWND focus = ThreadFocus(dialog).hwndFocus;
  std::string texts, buttons, defaults, entry = "null";
  for (HWND child : ChildrenOf(dialog)) {
    const std::wstring window_class = ClassOf(child);
    if (_wcsicmp(window_class.c_str(), L"Static") == 0) {
      const std::wstring text = TextOf(child);
      if (!text.empty()) texts += (texts.empty() ? "" : ", ") + Quote(text);
    } else if (IsButton(child)) {
      buttons += (buttons.empty() ? "" : ", ") + Quote(LabelOf(child));
      if (IsDefaultButton(child))
        defaults += (defaults.empty() ? "" : ", ") + Quote(LabelOf(child));
    } else if (_wcsicmp(window_class.c_str(), L"Edit") == 0) {
      entry = "{\"hwnd\": " + Handle(child) +
              ", \"text\": " + Quote(TextOf(child)) + ", \"limit\": " +
              std::to_string(SendMessageW(child, EM_GETLIMITTEXT, 0, 0)) + "}";
    }
  }
  std::string focused = "null";
  if (focus != nullptr) {
    const std::wstring text = IsButton(focus) ? LabelOf(focus) : TextOf(focus);
    focused = "{\"class\": " + Quote(ClassOf(focus)) +
              ", \"text\": " + Quote(text) +
              ", \"accessible\": " + Accessible(focus) + "}";
  }
  Answer("{\"hwnd\": " + Handle(dialog) +
         ", \"title\": " + Quote(TextOf(dialog)) + ", \"texts\": [" + texts +
         "], \"buttons\": [" + buttons + "], \"default\": [" + defaults +
         "], \"entry\": " + entry + ", \"focus\": " + focused +
         ", \"accessible\": " + Accessible(dialog) +
         ", \"x11_window\": " + X11WindowOf(dialog) + "}");
}

void WaitGone(HWND dialog) {
  if (!Until([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }))
    return Fail("the dialog did not close");
  Answer("{\"gone\": true}");
}

void WaitForm1() {
  HWND form1 = nullptr;
  const bool focused = Until([&] {
    form1 = Form1();
    if (form1 == nullptr || !IsWindowVisible(form1) || !IsWindowEnabled(form1))
      return false;
    if (GetForegroundWindow() != form1) return false;
    return ThreadFocus(form1).hwndFocus == form1;
  });
  if (!focused) return Fail("Form1 never had the keyboard focus");
  RECT rect;
  GetWindowRect(form1, &rect);
  Answer("{\"hwnd\": " + Handle(form1) + ", \"left\": " +
         std::to_string(rect.left) + ", \"top\": " + std::to_string(rect.top) +
         ", \"width\": " + std::to_string(rect.right - rect.left) +
         ", \"height\": " + std::to_string(rect.bottom - rect.top) + "}");
}

void Click(HWND dialog, const std::string& label) {
  for (HWND child : ChildrenOf(dialog)) {
    if (IsButton(child) && Narrow(LabelOf(child)) == label) {
      PostMessageW(child, BM_CLICK, 0, 0);
      return Answer("{\"clicked\": " + Quote(label) + "}");
    }
  }
  Fail("no button " + label);
}

void SetText(HWND dialog, const std::string& text) {
  for (HWND child : ChildrenOf(dialog)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Edit") == 0) {
      const std::wstring wide = Widen(text);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(child, WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(wide.c_str()),
                          SMTO_ABORTIFHUNG, kMessageTimeout, &ignored);
      return Answer("{\"text\": " + Quote(TextOf(child)) + "}");
    }
  }
  Fail("the dialog has no entry");
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "dialog") {
      DescribeDialog();
    } else if (command == "gone") {
      WaitGone(ParseHandle(in));
    } else if (command == "form1") {
      WaitForm1();
    } else if (command == "click") {
      HWND dialog = ParseHandle(in);
      Click(dialog, RestOf(in));
    } else if (command == "settext") {
      HWND dialog = ParseHandle(in);
      SetText(dialog, RestOf(in));
    } else if (command == "close") {
      PostMessageW(Form1(), WM_SYSCOMMAND, SC_CLOSE, 0);
      Answer("{\"closed\": true}");
    } else if (command == "state") {
      HWND foreground = GetForegroundWindow();
      const GUITHREADINFO info = ThreadFocus(foreground);
      Answer("{\"foreground\": " + Quote(ClassOf(foreground)) +
             ", \"title\": " + Quote(TextOf(foreground)) + ", \"focus\": " +
             Quote(ClassOf(info.hwndFocus)) + ", \"form1_enabled\": " +
             (IsWindowEnabled(Form1()) ? "true" : "false") +
             ", \"menu_mode\": " +
             ((info.flags & GUI_INMENUMODE) != 0 ? "true" : "false") + "}");
    } else if (command == "quit") {
      break;
    } else {
      Fail("unknown command " + command);
    }
  }
  CoUninitialize();
  return 0;
}
