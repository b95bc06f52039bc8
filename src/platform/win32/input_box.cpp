/*
 * Asks for a line of text in a modal Win32 dialog whose template is built in memory. Run lays out
 * the controls for a one-line prompt and hands the template to Windows, which calls DialogProc
 * until EndDialog. A Session in Run's frame carries the prompt in and the answer out. When the
 * dialog opens, FitPrompt measures the prompt in the real font and makes room for it.
 */
#include "platform/win32/input_box.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/boxes.h"
#include "platform/win32/text.h"

namespace zubit {

namespace {

// The layout in dialog units: margins, the prompt's width, the entry's and
// the buttons' sizes. The prompt's height is fitted to its text when the
// dialog opens.
constexpr short kMargin = 7;
constexpr short kSpacing = 4;
constexpr short kPromptWidth = 240;
// One text line: a vertical dialog unit is an eighth of the font's height.
constexpr short kLineHeight = 8;
constexpr short kEntryHeight = 14;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kDialogWidth = kPromptWidth + 2 * kMargin;

// System class ordinals, which an item can give in place of a class name.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// A DLGTEMPLATEEX and its items, written word by word.
class Template {
 public:
  void Header(DWORD style, WORD items, short width, short height,
              const std::wstring& title, WORD points, WORD weight,
              const std::wstring& face) {
    Word(1);       // dlgVer
    Word(0xFFFF);  // signature
    Dword(0);      // helpID
    Dword(0);      // exStyle
    Dword(style);
    // Must equal the number of Item calls that follow, since Windows reads that many items.
    Word(items);
    Short(0);
    Short(0);
    Short(width);
    Short(height);
    Word(0);  // no menu
    Word(0);  // the dialog class
    String(title);
    // Windows expects the font fields, from here to the face, only when the style has DS_SETFONT.
    Word(points);
    Word(weight);
    Word(DEFAULT_CHARSET << 8);  // italic 0, charset
    String(face);
  }

  // Appends one control; call it after Header. With a one-character title and the face "MS Shell
  // Dlg" the header takes 33 words, so the first item is preceded by one zero word.
  void Item(DWORD style, short x, short y, short width, short height, DWORD id,
            WORD window_class, const std::wstring& text) {
    while (words_.size() % 2 != 0) Word(0);  // DWORD alignment
    Dword(0);                                // helpID
    Dword(0);                                // exStyle
    Dword(style);
    Short(x);
    Short(y);
    Short(width);
    Short(height);
    Dword(id);
    // Says that an ordinal follows, not the text of a class name.
    Word(0xFFFF);
    Word(window_class);
    String(text);
    Word(0);  // no creation data
  }

  // Valid until the next write, which may move the words, and no longer than this object.
  const DLGTEMPLATE* data() const {
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  void Word(WORD value) { words_.push_back(value); }
  void Short(short value) { Word(static_cast<WORD>(value)); }
  // Low word first, as a DWORD lies in memory on Windows.
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void String(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }

  std::vector<WORD> words_;
};

struct Session {
  std::wstring prompt;
  std::wstring answer;
};

// Moves a control down by `pixels`, in the dialog's client coordinates.
void MoveDown(HWND dialog, int id, int pixels) {
  HWND control = GetDlgItem(dialog, id);
  RECT rect;
  GetWindowRect(control, &rect);
  // GetWindowRect gives screen coordinates, but a child is placed in its parent's client
  // coordinates. The two points are the rectangle's corners.
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  SetWindowPos(control, nullptr, rect.left, rect.top + pixels, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the prompt the height its text needs at the dialog's font and
// width, and moves what lies below it.
void FitPrompt(HWND dialog, const std::wstring& prompt) {
  HWND label = GetDlgItem(dialog, InputBox::kPromptId);
  RECT rect;
  GetWindowRect(label, &rect);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  RECT needed = {0, 0, rect.right - rect.left, 0};
  HDC dc = GetDC(label);
  // A fresh DC has the system font, so the label's own is selected to measure the lines as they
  // will be drawn.
  HGDIOBJ old_font = SelectObject(
      dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  // DT_CALCRECT draws nothing and sets the bottom to the wrapped text's height. DT_NOPREFIX
  // matches the label's SS_NOPREFIX, so an ampersand is measured as a character.
  DrawTextW(dc, prompt.c_str(), static_cast<int>(prompt.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old_font);
  ReleaseDC(label, dc);
  // In pixels: a label 16 high whose text needs 48 gives 32. The controls below move down 32, and
  // the dialog grows by 32 and rises by 16, which keeps its centre in place.
  const int extra = needed.bottom - (rect.bottom - rect.top);
  if (extra <= 0) return;
  SetWindowPos(label, nullptr, 0, 0, rect.right - rect.left, needed.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {InputBox::kEntryId, IDOK, IDCANCEL})
    MoveDown(dialog, id, extra);
  RECT frame;
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, frame.left, frame.top - extra / 2,
               frame.right - frame.left, frame.bottom - frame.top + extra,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* session = reinterpret_cast<Session*>(lparam);
      // Only WM_INITDIALOG brings the Session's address, so it is kept for IDOK.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SendDlgItemMessageW(dialog, InputBox::kEntryId, EM_SETLIMITTEXT,
                          InputBox::kMaxCharacters, 0);
      FitPrompt(dialog, session->prompt);
      // The focus goes to the first tab stop: the entry.
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK: {
          auto* session =
              reinterpret_cast<Session*>(GetWindowLongPtrW(dialog, DWLP_USER));
          // The entry's limit plus the closing zero.
          wchar_t text[InputBox::kMaxCharacters + 1] = {};
          GetDlgItemTextW(dialog, InputBox::kEntryId, text,
                          InputBox::kMaxCharacters + 1);
          session->answer = text;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        // Escape and the title bar's close button arrive here too; the answer stays empty.
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// The font message boxes use, so that both kinds of dialog look alike.
void MessageFont(std::wstring* face, WORD* points, WORD* weight) {
  NONCLIENTMETRICSW metrics = {};
  // Windows tells the structure's version by its size and fails the call without it.
  metrics.cbSize = sizeof(metrics);
  *face = L"MS Shell Dlg";
  *points = 9;
  *weight = FW_NORMAL;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                             0))
    return;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Negative for a character height, positive for a cell height, in pixels. At 96 dpi, -12 becomes
  // 12 * 72 / 96 = 9 points.
  const LONG height = metrics.lfMessageFont.lfHeight;
  if (height != 0 && dpi > 0)
    *points = static_cast<WORD>(
        std::max(1, MulDiv(height < 0 ? -height : height, 72, dpi)));
  *face = metrics.lfMessageFont.lfFaceName;
  if (metrics.lfMessageFont.lfWeight > 0)
    *weight = static_cast<WORD>(metrics.lfMessageFont.lfWeight);
}

}  // namespace

// Gives an empty string for Cancel, for OK on an empty entry and for a dialog that could not be
// created.
std::wstring InputBox::Run(void* owner, const std::wstring& prompt,
                           const std::wstring& title) {
  std::wstring face;
  WORD points = 0;
  WORD weight = 0;
  MessageFont(&face, &points, &weight);

  const short prompt_top = kMargin;
  // From the top: the entry at 7 + 8 + 4 = 19, the buttons at 40, the full height 61. Across, OK
  // starts at 143 and Cancel at 197, 4 units past OK's right edge.
  const short entry_top = prompt_top + kLineHeight + kSpacing;
  const short buttons_top = entry_top + kEntryHeight + kSpacing + 3;
  const short height = buttons_top + kButtonHeight + kMargin;
  const short ok_left = kDialogWidth - kMargin - 2 * kButtonWidth - kSpacing;
  const short cancel_left = kDialogWidth - kMargin - kButtonWidth;

  Template dialog;
  dialog.Header(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION |
                    WS_SYSMENU,
                4, kDialogWidth, height, title, points, weight, face);
  // The order is the tab order: the prompt right before the entry names it.
  dialog.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin,
              prompt_top, kPromptWidth, kLineHeight, kPromptId, kStaticClass,
              prompt);
  dialog.Item(
      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
      kMargin, entry_top, kPromptWidth, kEntryHeight, kEntryId, kEditClass,
      L"");
  dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, ok_left,
              buttons_top, kButtonWidth, kButtonHeight, IDOK, kButtonClass,
              Widen(std::string(kEntryOkName)));
  dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, cancel_left,
              buttons_top, kButtonWidth, kButtonHeight, IDCANCEL, kButtonClass,
              Widen(std::string(kEntryCancelName)));

  Session session{prompt, L""};
  // Returns only after EndDialog or a failure, so the template and the session outlive their use.
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), dialog.data(), static_cast<HWND>(owner),
      DialogProc, reinterpret_cast<LPARAM>(&session));
  return result == IDOK ? session.answer : std::wstring();
}

}  // namespace zubit
