#include "platform/boxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zubit {
namespace {

constexpr Buttons kAllButtons[] = {
    Buttons::Ok, Buttons::YesNo, Buttons::YesNoDefaultNo, Buttons::YesNoCancel};

// Every host draws its boxes from these: a default or an Escape answer that
// is not one of the box's buttons would answer what the player never saw.
TEST(BoxesTest, DefaultAndEscapeAreAmongTheButtons) {
  for (Buttons buttons : kAllButtons) {
    const Box& box = BoxOf(buttons);
    SCOPED_TRACE(static_cast<int>(buttons));
    EXPECT_EQ(box.buttons, buttons);
    ASSERT_GE(box.count, 1);
    ASSERT_LE(box.count, static_cast<int>(box.choices.size()));
    EXPECT_EQ(box.choices[box.DefaultPlace()].answer, box.default_answer);
    if (box.escape_answer) {
      EXPECT_NE(box.Find(*box.escape_answer), nullptr);
    }
    // Cancel is answered by Escape wherever the box has it.
    if (box.Find(Answer::Cancel)) {
      EXPECT_EQ(box.escape_answer, Answer::Cancel);
    }
  }
}

TEST(BoxesTest, EachBoxAsTheGameAsksIt) {
  struct Case {
    Buttons buttons;
    const char* words;  // the buttons' words, left to right
    int default_place;
    std::optional<Answer> escape;
  } cases[] = {
      {Buttons::Ok, "OK", 0, Answer::Yes},
      {Buttons::YesNo, "Yes No", 0, std::nullopt},
      {Buttons::YesNoDefaultNo, "Yes No", 1, std::nullopt},
      {Buttons::YesNoCancel, "Yes No Cancel", 0, Answer::Cancel},
  };
  for (const Case& c : cases) {
    const Box& box = BoxOf(c.buttons);
    std::string words;
    for (int place = 0; place < box.count; ++place) {
      if (place > 0) words += ' ';
      words += box.choices[place].name;
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(box.DefaultPlace(), c.default_place) << c.words;
    EXPECT_EQ(box.escape_answer, c.escape) << c.words;
  }
  // A value cast from elsewhere asks Yes or No.
  EXPECT_EQ(BoxOf(static_cast<Buttons>(1)).buttons, Buttons::YesNo);
}

}  // namespace
}  // namespace zubit
