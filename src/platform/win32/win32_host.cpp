#include "platform/win32/win32_host.h"

#include <windows.h>
// <windows.h> names one of its functions as the host's method is named;
// this file calls it by its wide name.
#undef MessageBox

#include <commctrl.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <string>

#include "platform/boxes.h"
#include "platform/virtual_keys.h"
#include "platform/win32/input_box.h"
#include "platform/win32/text.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace zubit {

namespace {

// What each message box result answers. A box with OK alone answers Yes.
struct ResultAnswer {
  int result;
  Answer answer;
};

constexpr ResultAnswer kResultAnswers[] = {
    {IDYES, Answer::Yes},
    {IDNO, Answer::No},
    {IDCANCEL, Answer::Cancel},
    {IDOK, Answer::Yes},
};

// The shift argument of a key-down.
int ShiftState() {
  return ((GetKeyState(VK_SHIFT) & 0x8000) ? kShiftHeld : 0) |
         ((GetKeyState(VK_CONTROL) & 0x8000) ? kCtrlHeld : 0) |
         ((GetKeyState(VK_MENU) & 0x8000) ? kAltHeld : 0);
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// Form1's placement is shown at the system's dots per inch.
int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, kTwipsPerInch); }

// Windows' own words for the error `error`, without the final full stop.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (iswspace(words.back()) || words.back() == L'.'))
    words.pop_back();
  if (words.empty()) return "error " + std::to_string(error);
  return Narrow(words);
}

}  // namespace

// Form1's window procedure.
struct Form1Window {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host =
        reinterpret_cast<Win32Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_KEYDOWN:
        if (host != nullptr) host->OnKeyDown(static_cast<int>(wparam));
        return 0;
      case WM_SYSKEYDOWN:
        // Alt and F10 reach the game too; Alt+F4 still closes the window.
        if (host != nullptr) host->OnKeyDown(static_cast<int>(wparam));
        break;
      case WM_SYSCHAR:
        // Alt with a letter would beep, over the game's sounds; Alt+Space
        // still opens the window's menu.
        if (wparam != L' ') return 0;
        break;
      case WM_SYSCOMMAND:
        // Alt alone or F10 would put Form1 in menu mode, where the arrows
        // that answer the cues move through the window's menu instead and
        // the pump waits for the menu to close.
        if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 0) return 0;
        break;
      case WM_CLOSE:
        // Closing Form1 ends the run at once, and nothing is stored.
        Win32Host::EndProcess();
      case WM_DESTROY:
        // Only the host's destructor, which lets go first, destroys Form1.
        if (host != nullptr) Win32Host::EndProcess();
        break;
      case WM_DPICHANGED: {
        // Moved to a screen of another density: the size Windows proposes.
        const auto* rect = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, rect->left, rect->top,
                     rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

std::unique_ptr<Win32Host> Win32Host::Open(std::string* why_not) {
  std::unique_ptr<Win32Host> host(new Win32Host());
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = Form1Window::Procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) {
    const DWORD error = GetLastError();
    // An earlier host of this process registered it: the same class. One
    // of that name with another procedure would never pass Form1 a key.
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (error != ERROR_CLASS_ALREADY_EXISTS ||
        !GetClassInfoExW(instance, kWindowClass, &existing) ||
        existing.lpfnWndProc != Form1Window::Procedure) {
      *why_not =
          "cannot register the window class of Form1: " + ErrorText(error);
      return nullptr;
    }
  }

  const int dpi = SystemDpi();
  host->window_ = CreateWindowExW(
      0, kWindowClass, Widen(kFormCaption).c_str(), WS_OVERLAPPEDWINDOW,
      Pixels(kFormTwips.left, dpi), Pixels(kFormTwips.top, dpi),
      Pixels(kFormTwips.width, dpi), Pixels(kFormTwips.height, dpi), nullptr,
      nullptr, instance, host.get());
  if (host->window_ == nullptr) {
    *why_not = "cannot create Form1: " + ErrorText(GetLastError());
    return nullptr;
  }
  return host;
}

Win32Host::Win32Host() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  counter_frequency_ = static_cast<double>(frequency.QuadPart);

  // A timer that wakes within a fraction of a millisecond where Windows has
  // one (Windows 10 1803 on); elsewhere the default timer, with the
  // system's tick at 1 ms instead of 15.6 ms for as long as the game runs.
  timer_ = CreateWaitableTimerExW(nullptr, nullptr,
                                  CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_ALL_ACCESS);
  high_resolution_ = timer_ != nullptr;
  if (!high_resolution_) {
    timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    timeBeginPeriod(1);
  }
}

Win32Host::~Win32Host() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(window_));
  }
  if (timer_ != nullptr) CloseHandle(timer_);
  if (!high_resolution_) timeEndPeriod(1);
}

void Win32Host::OnKeyDown(int key_code) {
  if (pumping_) DeliverKeyDown(key_code, ShiftState());
}

void Win32Host::ShowWindow() {
  HWND window = static_cast<HWND>(window_);
  ::ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetFocus(window);
  UpdateWindow(window);
}

void Win32Host::ClearWindow() {
  InvalidateRect(static_cast<HWND>(window_), nullptr, TRUE);
}

void Win32Host::PumpEvents() {
  pumping_ = true;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  pumping_ = false;
}

void Win32Host::SleepFor(double seconds, bool return_if_pending) {
  // Relative due times are negative, in 100 ns units, rounded up so that
  // the timer never fires early.
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(std::ceil(seconds * 1e7));
  if (due.QuadPart == 0) due.QuadPart = -1;
  HANDLE timer = timer_;
  if (timer == nullptr ||
      !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    MsgWaitForMultipleObjectsEx(
        0, nullptr, static_cast<DWORD>(std::ceil(seconds * 1000)), QS_ALLINPUT,
        return_if_pending ? MWMO_INPUTAVAILABLE : 0);
    return;
  }
  MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT,
                              return_if_pending ? MWMO_INPUTAVAILABLE : 0);
}

void Win32Host::WaitForEvent(double deadline) {
  const double left = deadline - kSleepMargin - ClockSeconds();
  if (left <= 0) return;
  // Returns at once when anything is queued, seen before or not; what came
  // stays queued for the next PumpEvents.
  SleepFor(left, true);
}

void Win32Host::SleepUntil(double deadline) {
  // Wakes for each new message, so that a close of Form1 ends the program
  // at once even during a pause; key presses stay queued, and what is
  // already queued does not wake it again.
  for (;;) {
    // What is queued now counts as seen, so that only what comes after the
    // look for a close wakes the sleep.
    GetQueueStatus(QS_ALLINPUT);
    EndIfCloseRequested();
    const double left = deadline - kSleepMargin - ClockSeconds();
    if (left <= 0) return;
    SleepFor(left, false);
  }
}

void Win32Host::EndIfCloseRequested() {
  // Peeking runs the messages other threads send, a close among them.
  HWND window = static_cast<HWND>(window_);
  MSG message;
  while (
      PeekMessageW(&message, window, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
    if ((message.wParam & 0xFFF0) == SC_CLOSE) EndProcess();
    DispatchMessageW(&message);
  }
  if (PeekMessageW(&message, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
    EndProcess();
}

void Win32Host::ReturnFocus() {
  HWND window = static_cast<HWND>(window_);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  SetFocus(window);
}

Answer Win32Host::MessageBox(const std::string& prompt, Buttons buttons,
                             const std::string& title) {
  const Box& box = BoxOf(buttons);
  // The button codes are the message box's own: MB_OK, MB_YESNOCANCEL,
  // MB_YESNO, and MB_YESNO | MB_DEFBUTTON2.
  const UINT code = static_cast<UINT>(box.buttons);
  int result = 0;
  for (;;) {
    result =
        MessageBoxW(static_cast<HWND>(window_), Widen(WithCrLf(prompt)).c_str(),
                    Widen(title).c_str(), code);
    // Escape on a box without Cancel: Windows ignores it, but on OK alone;
    // wine gives IDCANCEL. It answers what the box's Escape answers, and a
    // box that takes no Escape stays until it is answered.
    if (result != IDCANCEL || box.Find(Answer::Cancel) != nullptr) break;
    if (box.escape_answer) {
      ReturnFocus();
      return *box.escape_answer;
    }
  }
  // A box that could not be shown at all (0 on Windows, -1 under wine)
  // cannot be answered: taken as Cancel, the questions that ask again
  // after one would ask for ever, unseen and unheard.
  const DWORD error = GetLastError();
  ReturnFocus();
  for (const ResultAnswer& entry : kResultAnswers) {
    if (entry.result == result) return entry.answer;
  }
  EndWithError("zubit: cannot show a message box: " + ErrorText(error) + "\n");
}

std::string Win32Host::AskText(const std::string& prompt,
                               const std::string& title) {
  const std::wstring answer =
      InputBox::Run(window_, Widen(WithCrLf(prompt)), Widen(title));
  ReturnFocus();
  return Narrow(answer);
}

double Win32Host::ClockSeconds() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / counter_frequency_;
}

CivilDate Win32Host::Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

void Win32Host::EndProgram() { EndProcess(); }

void Win32Host::EndProcess() {
  std::fflush(nullptr);
  ExitProcess(0);
}

void Win32Host::EndWithError(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  OutputDebugStringW(Widen(line).c_str());
  std::fflush(nullptr);
  ExitProcess(1);
}

}  // namespace zubit
