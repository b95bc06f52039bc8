#include "platform/boxes.h"

namespace zubit {

namespace {

// As Windows has them. An OK box answers Yes, which means nothing, and
// Escape takes it as OK, as Windows does for a box with OK alone; a Yes/No
// box must be answered by a button; Escape on a Yes/No/Cancel box is
// Cancel.
constexpr Box kBoxes[] = {
    {Buttons::Ok, {{{Answer::Yes, "OK"}}}, 1, Answer::Yes, Answer::Yes},
    {Buttons::YesNo,
     {{{Answer::Yes, "Yes"}, {Answer::No, "No"}}},
     2,
     Answer::Yes,
     std::nullopt},
    {Buttons::YesNoDefaultNo,
     {{{Answer::Yes, "Yes"}, {Answer::No, "No"}}},
     2,
     Answer::No,
     std::nullopt},
    {Buttons::YesNoCancel,
     {{{Answer::Yes, "Yes"}, {Answer::No, "No"}, {Answer::Cancel, "Cancel"}}},
     3,
     Answer::Yes,
     Answer::Cancel},
};

}  // namespace

int Box::DefaultPlace() const {
  for (int place = 0; place < count; ++place) {
    if (choices[place].answer == default_answer) return place;
  }
  return 0;
}

const BoxButton* Box::Find(Answer answer) const {
  for (int place = 0; place < count; ++place) {
    if (choices[place].answer == answer) return &choices[place];
  }
  return nullptr;
}

const Box& BoxOf(Buttons buttons) {
  for (const Box& box : kBoxes) {
    if (box.buttons == buttons) return box;
  }
  return BoxOf(Buttons::YesNo);
}

std::string_view AnswerName(Answer answer) {
  switch (answer) {
    case Answer::Yes:
      return "Yes";
    case Answer::No:
      return "No";
    case Answer::Cancel:
      return "Cancel";
  }
  return "";
}

}  // namespace zubit
