// The Win32 host for real: Form1, its keys, the waits and the dialogs, on a
// display of their own (under wine in the tests). A helper thread plays
// the player in each dialog, through the Win32 API.
#include "platform/win32/win32_host.h"

#include <gtest/gtest.h>
#include <windows.h>
// <windows.h> names a function as the host's method is named.
#undef MessageBox

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/input_box.h"
#include "platform/win32/text.h"
#include "testing/host_contract.h"
#include "tests/win32/window_reading.h"

namespace zubit {
namespace {

constexpr int kWaitMilliseconds = 10000;

// The window's text: within its own process GetWindowText asks the window,
// so an entry's contents come too.
std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

// What the player found in a dialog.
struct Seen {
  std::wstring title;
  std::vector<std::wstring> texts;  // the static texts, in order
  std::vector<int> buttons;         // the buttons' ids, in order
  int default_button = 0;           // by its BS_DEFPUSHBUTTON style
  int focus = 0;                    // the focused control's id
};

// The next dialog Form1 owns, once the focus is in it.
HWND FindDialog(HWND form1, HWND not_this = nullptr) {
  for (int waited = 0; waited < kWaitMilliseconds; waited += 10) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, kDialogClass, nullptr))) {
      if (dialog != not_this && IsFocusedDialogOf(dialog, form1)) return dialog;
    }
    Sleep(10);
  }
  return nullptr;
}

Seen Look(HWND dialog) {
  Seen seen;
  seen.title = TextOf(dialog);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring window_class = ClassOf(child);
    if (_wcsicmp(window_class.c_str(), L"Static") == 0 &&
        !TextOf(child).empty())
      seen.texts.push_back(TextOf(child));
    if (_wcsicmp(window_class.c_str(), L"Button") == 0) {
      const int id = GetDlgCtrlID(child);
      seen.buttons.push_back(id);
      if (IsDefaultButton(child)) seen.default_button = id;
    }
  }
  seen.focus = GetDlgCtrlID(ThreadFocus(dialog).hwndFocus);
  return seen;
}

// Plays the player in the dialogs a call opens, on a thread of its own:
// each step looks at the next dialog and answers it.
class Player {
 public:
  using Step = std::function<void(HWND dialog)>;

  Player(HWND form1, std::vector<Step> steps)
      : thread_([form1, steps = std::move(steps), this] {
          HWND last = nullptr;
          for (const Step& step : steps) {
            HWND dialog = FindDialog(form1, last);
            if (dialog == nullptr) {
              failed_ = true;
              return;
            }
            seen_.push_back(Look(dialog));
            step(dialog);
            last = dialog;
            // Wait for it to close, or to be replaced by the same question.
            for (int w = 0; w < kWaitMilliseconds && IsWindowVisible(dialog);
                 w += 10)
              Sleep(10);
          }
        }) {}
  ~Player() {
    if (thread_.joinable()) thread_.join();
  }

  // The dialogs seen, once the call they answered has returned.
  const std::vector<Seen>& seen() {
    thread_.join();
    return seen_;
  }
  bool failed() const { return failed_; }

 private:
  std::vector<Seen> seen_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

Player::Step Press(int id) {
  return [id](HWND dialog) {
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
  };
}

Player::Step Command(int id) {
  return [id](HWND dialog) { PostMessageW(dialog, WM_COMMAND, id, 0); };
}

Player::Step Type(const std::wstring& text, int then) {
  return [text, then](HWND dialog) {
    SendMessageW(GetDlgItem(dialog, InputBox::kEntryId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
    if (then == WM_CLOSE) {
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(GetDlgItem(dialog, then), BM_CLICK, 0, 0);
    }
  };
}

class Win32HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    host = Win32Host::Open(&why_not);
    ASSERT_NE(host, nullptr) << why_not;
    form1 = static_cast<HWND>(host->form1());
    host->SetKeyDownHandler([this](int code, int shift) {
      keys.push_back(code);
      shifts.push_back(shift);
    });
    host->ShowWindow();
    host->PumpEvents();
  }

  void ExpectFocusOnForm1() {
    EXPECT_EQ(GetForegroundWindow(), form1);
    EXPECT_EQ(GetFocus(), form1);
    EXPECT_TRUE(IsWindowEnabled(form1));
  }

  std::unique_ptr<Win32Host> host;
  HWND form1 = nullptr;
  std::vector<int> keys;
  std::vector<int> shifts;
};

TEST_F(Win32HostTest, Form1IsAWindowOfItsOwnPlacedInTwipsAtTheSystemDpi) {
  EXPECT_EQ(ClassOf(form1), Win32Host::kWindowClass);
  EXPECT_EQ(TextOf(form1), L"Form1");
  EXPECT_EQ(GetParent(form1), nullptr);
  EXPECT_TRUE(IsWindowVisible(form1));
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  RECT rect;
  GetWindowRect(form1, &rect);
  EXPECT_EQ(rect.left, MulDiv(1140, dpi, 1440));
  EXPECT_EQ(rect.top, MulDiv(1515, dpi, 1440));
  EXPECT_EQ(rect.right - rect.left, MulDiv(6690, dpi, 1440));
  EXPECT_EQ(rect.bottom - rect.top, MulDiv(4140, dpi, 1440));
  ExpectFocusOnForm1();
}

TEST_F(Win32HostTest, KeyDownsReachTheHandlerOnlyInsidePumpEvents) {
  // Right, a repeat of it (bit 30: the key was already down), Alt as a
  // system key, and a letter.
  PostMessageW(form1, WM_KEYDOWN, VK_RIGHT, 1);
  PostMessageW(form1, WM_KEYDOWN, VK_RIGHT, 1 | (1 << 30));
  PostMessageW(form1, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
  PostMessageW(form1, WM_KEYDOWN, 'A', 1);

  host->SleepUntil(host->ClockSeconds() + 0.02);
  host->WaitForEvent(host->ClockSeconds() + 5);
  EXPECT_TRUE(keys.empty()) << "the waits dispatch nothing";
  MSG pending;
  EXPECT_TRUE(
      PeekMessageW(&pending, form1, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));

  host->PumpEvents();
  EXPECT_EQ(keys, (std::vector<int>{VK_RIGHT, VK_RIGHT, VK_MENU, 'A'}));
  EXPECT_EQ(shifts, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Win32HostTest, AltAloneLeavesTheArrowsToTheGame) {
  // Alt pressed and let go, then F10: each reaches the game as a key and
  // puts Form1 in no menu mode, so the pump returns and the arrow after
  // them reaches the game too. (Wine enters no menu mode for a window
  // without a menu bar in any case; Windows does, unless the host stops
  // it.)
  PostMessageW(form1, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
  PostMessageW(form1, WM_SYSKEYUP, VK_MENU, 1 | (3u << 30));
  PostMessageW(form1, WM_SYSKEYDOWN, VK_F10, 1);
  PostMessageW(form1, WM_SYSKEYUP, VK_F10, 1 | (3u << 30));
  PostMessageW(form1, WM_KEYDOWN, VK_RIGHT, 1);
  host->PumpEvents();
  EXPECT_EQ(keys, (std::vector<int>{VK_MENU, VK_F10, VK_RIGHT}));
  GUITHREADINFO info = ThreadFocus(form1);
  EXPECT_FALSE(info.flags & GUI_INMENUMODE);
  ExpectFocusOnForm1();
}

TEST_F(Win32HostTest, ClockAndDateComeFromTheSystem) {
  const double first = host->ClockSeconds();
  Sleep(20);
  const double second = host->ClockSeconds();
  EXPECT_GT(second, first + 0.015);
  SYSTEMTIME now;
  GetLocalTime(&now);
  const CivilDate today = host->Today();
  EXPECT_EQ(today.year, now.wYear);
  EXPECT_EQ(today.month, now.wMonth);
  EXPECT_EQ(today.day, now.wDay);
}

TEST_F(Win32HostTest, MessageBoxesHaveTheirButtonsDefaultsAndAnswers) {
  struct Case {
    Buttons buttons;
    std::vector<int> shown;
    int default_button;
    int press;
    Answer answer;
  } cases[] = {
      {Buttons::YesNo, {IDYES, IDNO}, IDYES, IDNO, Answer::No},
      {Buttons::YesNo, {IDYES, IDNO}, IDYES, IDYES, Answer::Yes},
      {Buttons::YesNoDefaultNo, {IDYES, IDNO}, IDNO, IDYES, Answer::Yes},
      {Buttons::YesNoCancel,
       {IDYES, IDNO, IDCANCEL},
       IDYES,
       IDCANCEL,
       Answer::Cancel},
      // A notice with OK alone (MB_OK): OK answers Yes.
      {static_cast<Buttons>(0), {IDOK}, IDOK, IDOK, Answer::Yes},
  };
  for (const Case& c : cases) {
    PostMessageW(form1, WM_KEYDOWN, VK_LEFT, 1);  // swallowed by the box
    Player player(form1, {Press(c.press)});
    const Answer answer =
        host->MessageBox("First line\nsecond line, ë", c.buttons, " ");
    const std::vector<Seen>& seen = player.seen();
    ASSERT_FALSE(player.failed());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen[0].title, L" ");
    EXPECT_EQ(seen[0].texts,
              std::vector<std::wstring>{L"First line\r\nsecond line, \u00eb"});
    EXPECT_EQ(seen[0].buttons, c.shown);
    EXPECT_EQ(seen[0].default_button, c.default_button);
    EXPECT_EQ(seen[0].focus, c.default_button);
    ExpectFocusOnForm1();
    host->PumpEvents();
    EXPECT_TRUE(keys.empty()) << "a key queued for Form1 as a box opened";
  }
}

TEST_F(Win32HostTest, ABoxWithoutCancelIsNotCancelled) {
  // Windows ignores Escape on a Yes/No box; wine ends it as Cancel, and the
  // host asks again. Either way the answer is one of the box's.
  Player player(form1, {Command(IDCANCEL), Press(IDNO)});
  EXPECT_EQ(host->MessageBox("Ready?", Buttons::YesNo, " "), Answer::No);
  ASSERT_FALSE(player.failed());
}

TEST(Win32HostOpenTest, AWindowClassOfForm1sNameButNotItsOwnIsRefusedSayingWhy) {
  // Form1's class left by no host of this process, then taken by another
  // window procedure: Form1 would be made, and never take a key.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  UnregisterClassW(Win32Host::kWindowClass, instance);
  WNDCLASSEXW other = {};
  other.cbSize = sizeof(other);
  other.lpfnWndProc = DefWindowProcW;
  other.hInstance = instance;
  other.lpszClassName = Win32Host::kWindowClass;
  ASSERT_NE(RegisterClassExW(&other), 0);
  std::string why_not;
  std::unique_ptr<Win32Host> host = Win32Host::Open(&why_not);
  EXPECT_EQ(host, nullptr);
  EXPECT_TRUE(why_not.starts_with("cannot register the window class of "
                                  "Form1: "))
      << why_not;
  // Windows' own words follow, not a number alone.
  EXPECT_GT(why_not.size(), 50u) << why_not;
  ASSERT_TRUE(UnregisterClassW(Win32Host::kWindowClass, instance));
  // Its own class, left by an earlier host, is taken again.
  host = Win32Host::Open(&why_not);
  EXPECT_NE(host, nullptr) << why_not;
}

TEST_F(Win32HostTest, InputBoxNamesItsEntryAndGivesWhatOkTook) {
  const std::string prompt =
      "Your score of  3 is the new record for the regular level\nPlease "
      "enter your name\n";
  struct Case {
    Player::Step step;
    std::string answer;
  } cases[] = {
      {Type(L"Zo\u00eb \"Q\"", IDOK), "Zo\xc3\xab \"Q\""},
      {Type(L"typed", IDCANCEL), ""},
      {Type(L"typed", WM_CLOSE), ""},
  };
  for (const Case& c : cases) {
    Player player(form1, {c.step});
    EXPECT_EQ(host->AskText(prompt, " "), c.answer);
    const std::vector<Seen>& seen = player.seen();
    ASSERT_FALSE(player.failed());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, L" ");
    EXPECT_EQ(seen[0].texts,
              std::vector<std::wstring>{Widen(WithCrLf(prompt))});
    EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(seen[0].default_button, IDOK);
    ExpectFocusOnForm1();
  }
}

TEST_F(Win32HostTest, InputBoxLayout) {
  // Looked at while it is open: the entry has the focus, the prompt comes
  // right before it in the tab order and is tall enough for every line.
  const std::string prompt = "one\ntwo\nthree\nfour\nfive";
  bool looked = false;
  Player player(form1, {[&](HWND dialog) {
                  HWND entry = GetDlgItem(dialog, InputBox::kEntryId);
                  HWND label = GetDlgItem(dialog, InputBox::kPromptId);
                  EXPECT_EQ(GetWindow(entry, GW_HWNDPREV), label);
                  EXPECT_EQ(ClassOf(label), L"Static");
                  const LONG style = GetWindowLongW(entry, GWL_STYLE);
                  EXPECT_TRUE(style & ES_AUTOHSCROLL);
                  EXPECT_TRUE(style & WS_TABSTOP);
                  EXPECT_EQ(SendMessageW(entry, EM_GETLIMITTEXT, 0, 0),
                            InputBox::kMaxCharacters);
                  EXPECT_EQ(ThreadFocus(dialog).hwndFocus, entry);
                  // Five lines at the dialog's font fit in the prompt.
                  HDC dc = GetDC(label);
                  SelectObject(dc, reinterpret_cast<HFONT>(
                                       SendMessageW(label, WM_GETFONT, 0, 0)));
                  TEXTMETRICW metrics;
                  GetTextMetricsW(dc, &metrics);
                  ReleaseDC(label, dc);
                  RECT rect;
                  GetClientRect(label, &rect);
                  EXPECT_GE(rect.bottom, 5 * metrics.tmHeight);
                  // And the entry lies below it, inside the dialog.
                  RECT label_rect, entry_rect, dialog_rect;
                  GetWindowRect(label, &label_rect);
                  GetWindowRect(entry, &entry_rect);
                  GetClientRect(dialog, &dialog_rect);
                  MapWindowPoints(dialog, HWND_DESKTOP,
                                  reinterpret_cast<POINT*>(&dialog_rect), 2);
                  EXPECT_GE(entry_rect.top, label_rect.bottom);
                  EXPECT_LE(entry_rect.bottom, dialog_rect.bottom);
                  looked = true;
                  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                }});
  EXPECT_EQ(host->AskText(prompt, " "), "");
  player.seen();
  EXPECT_TRUE(looked);
}

// Closing Form1 ends the process at once with status 0, in a wait, in a
// pause or in a dialog.
void CloseDuring(const std::function<void(Win32Host&)>& wait, UINT message,
                 WPARAM wparam) {
  std::string why_not;
  std::unique_ptr<Win32Host> host = Win32Host::Open(&why_not);
  host->ShowWindow();
  host->PumpEvents();
  PostMessageW(static_cast<HWND>(host->form1()), message, wparam, 0);
  wait(*host);
  std::exit(3);
}

TEST(Win32HostDeathTest, ClosingForm1EndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto pause = [](Win32Host& host) {
    host.SleepUntil(host.ClockSeconds() + 30);
  };
  const auto wait = [](Win32Host& host) {
    const double deadline = host.ClockSeconds() + 30;
    while (host.ClockSeconds() < deadline) {
      host.WaitForEvent(deadline);
      host.PumpEvents();
    }
  };
  EXPECT_EXIT(CloseDuring(pause, WM_SYSCOMMAND, SC_CLOSE),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CloseDuring(pause, WM_CLOSE, 0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CloseDuring(wait, WM_SYSCOMMAND, SC_CLOSE),
              testing::ExitedWithCode(0), "");
  // A close sent while a dialog is open, as another program sends it.
  EXPECT_EXIT(
      {
        std::string why_not;
        std::unique_ptr<Win32Host> host = Win32Host::Open(&why_not);
        host->ShowWindow();
        HWND form1 = static_cast<HWND>(host->form1());
        std::thread closer([form1] {
          if (FindDialog(form1) != nullptr) SendMessageW(form1, WM_CLOSE, 0, 0);
        });
        closer.detach();
        host->MessageBox("Ready?", Buttons::YesNo, " ");
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

// What OutputDebugString writes while no debugger is attached, read from
// the shared buffer as a debug viewer reads it.
class DebugChannel {
 public:
  static constexpr DWORD kBufferBytes = 4096;

  DebugChannel()
      : buffer_ready_(
            CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY")),
        data_ready_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
        buffer_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                   PAGE_READWRITE, 0, kBufferBytes,
                                   L"DBWIN_BUFFER")),
        view_(buffer_ != nullptr
                  ? MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, kBufferBytes)
                  : nullptr) {}
  ~DebugChannel() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    for (HANDLE handle : {buffer_, data_ready_, buffer_ready_})
      if (handle != nullptr) CloseHandle(handle);
  }
  DebugChannel(const DebugChannel&) = delete;
  DebugChannel& operator=(const DebugChannel&) = delete;

  // The next text written, after the writer's process id; "" when none
  // comes within the wait.
  std::string Next() {
    if (view_ == nullptr ||
        WaitForSingleObject(data_ready_, kWaitMilliseconds) != WAIT_OBJECT_0)
      return "";
    const char* text = static_cast<const char*>(view_) + sizeof(DWORD);
    std::string written(text, strnlen(text, kBufferBytes - sizeof(DWORD)));
    SetEvent(buffer_ready_);
    return written;
  }

 private:
  HANDLE buffer_ready_;
  HANDLE data_ready_;
  HANDLE buffer_;
  void* view_;
};

// A message box that cannot be shown ends the game with one line on stderr
// and on the debug channel, instead of answering Cancel to a question asked
// again after Cancel.
TEST(Win32HostDeathTest, ABoxThatCannotBeShownEndsTheGameSayingWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DebugChannel debug;
  EXPECT_EXIT(
      {
        std::string why_not;
        std::unique_ptr<Win32Host> host = Win32Host::Open(&why_not);
        host->ShowWindow();
        // Form1 gone behind the host's back: no box it owns can be shown.
        HWND form1 = static_cast<HWND>(host->form1());
        SetWindowLongPtrW(form1, GWLP_USERDATA, 0);
        DestroyWindow(form1);
        // As the report asks again after Cancel.
        for (int asked = 0; asked < 3; ++asked)
          host->MessageBox("Would you like to play again",
                           Buttons::YesNoCancel, " ");
        std::exit(3);
      },
      testing::ExitedWithCode(1), "^zubit: cannot show a message box: .+\n$");
  const std::string said = debug.Next();
  EXPECT_TRUE(said.starts_with("zubit: cannot show a message box: ") &&
              said.find('\n') == said.size() - 1)
      << "the debug channel had: " << said;
}

}  // namespace

// The host's contract (testing/host_contract.h) on Form1 under wine: each
// key a WM_KEYDOWN posted to Form1, as the system posts a key press.
class Win32Rig {
 public:
  static constexpr double kLateSlack = 0.05;

  Win32Rig() {
    std::string why_not;
    host_ = Win32Host::Open(&why_not);
    EXPECT_NE(host_, nullptr) << why_not;
    form1_ = static_cast<HWND>(host_->form1());
    host_->SetKeyDownHandler([this](int code, int) { keys_.push_back(code); });
    host_->ShowWindow();
    host_->PumpEvents();
  }
  ~Win32Rig() {
    for (std::thread& presser : pressers_) presser.join();
  }

  Host& host() { return *host_; }
  const std::vector<int>& keys() const { return keys_; }
  void Press(int code) { PostMessageW(form1_, WM_KEYDOWN, code, 1); }
  void PressAfter(double seconds, int code) {
    pressers_.emplace_back([this, seconds, code] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      PostMessageW(form1_, WM_KEYDOWN, code, 1);
    });
  }
  // A posted message is in Form1's queue when PostMessageW returns.
  void Settle() {}

 private:
  std::unique_ptr<Win32Host> host_;
  HWND form1_ = nullptr;
  std::vector<int> keys_;
  std::vector<std::thread> pressers_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, HostContract, Win32Rig);

}  // namespace zubit
