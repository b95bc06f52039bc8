// What each message box is, for every host: its buttons left to right with
// their answers, the default, and what Escape answers. A host draws a box
// from this and keeps only its own labels; the page is handed it whole.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/host.h"

namespace zubit {

struct BoxButton {
  Answer answer;
  // The button's word, as Windows labels it: "OK", "Yes", "No", "Cancel".
  std::string_view name;
};

struct Box {
  Buttons buttons;
  std::array<BoxButton, 3> choices;  // left to right; `count` of them
  int count;
  Answer default_answer;
  // What Escape (and a window's close box) answers; nothing on a box that
  // must be answered by one of its buttons.
  std::optional<Answer> escape_answer;

  // The place of the default among the choices.
  int DefaultPlace() const;
  // The choice whose answer is `answer`, or null.
  const BoxButton* Find(Answer answer) const;
};

// The box of `buttons`. A value cast from elsewhere asks Yes or No, as the
// game's commonest box does.
const Box& BoxOf(Buttons buttons);

// A text entry's two buttons, left to right: OK gives the text typed;
// Cancel, and Escape, give "".
inline constexpr std::string_view kEntryOkName = "OK";
inline constexpr std::string_view kEntryCancelName = "Cancel";

// An answer's word: "Yes", "No" or "Cancel".
std::string_view AnswerName(Answer answer);

}  // namespace zubit
