// The input box: a modal dialog built from a template in memory, with the
// prompt, a one-line entry, OK (the default) and Cancel.
//
// The prompt's static text comes just before the entry in the tab order,
// which is how Windows screen readers find the entry's name. Enter is OK;
// Escape, Cancel and the close box give "". The prompt is shown whole,
// however many lines it has.
#pragma once

#include <string>

#include "platform/host.h"

namespace zubit {

class InputBox {
 public:
  // The most characters the entry takes.
  static constexpr int kMaxCharacters = Host::kMaxAnswerCharacters;
  // Control identifiers; OK and Cancel are IDOK and IDCANCEL.
  static constexpr int kPromptId = 100;
  static constexpr int kEntryId = 101;

  // Runs the dialog, owned by `owner` (an HWND), and returns what OK took,
  // or "" for Cancel.
  static std::wstring Run(void* owner, const std::wstring& prompt,
                          const std::wstring& title);
};

}  // namespace zubit
