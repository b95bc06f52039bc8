#include "runtime/runtime_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "platform/sim/sim_host.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

TEST(NumberTextTest, BlankBeforeNonNegativeMinusBeforeNegative) {
  EXPECT_EQ(RuntimeServices::NumberText(5), " 5");
  EXPECT_EQ(RuntimeServices::NumberText(0), " 0");
  EXPECT_EQ(RuntimeServices::NumberText(123), " 123");
  EXPECT_EQ(RuntimeServices::NumberText(-4), "-4");
  EXPECT_EQ("Your score is " + RuntimeServices::NumberText(5),
            "Your score is  5");
}

TEST(NumberValueTest, ReadsTheNumberAtTheStartAfterBlanks) {
  const std::string most = std::to_string(std::numeric_limits<long>::max());
  const std::string least = std::to_string(std::numeric_limits<long>::min());
  std::string past_most = most;
  ++past_most.back();  // one more than the largest long
  std::string past_least = least;
  ++past_least.back();
  struct Case {
    std::string text;
    long value;
  } cases[] = {
      {"", 0},
      {"39", 39},
      {"  2 ", 2},
      {" 17 \r", 17},
      {"x", 0},
      {"7x", 7},
      {"-1", -1},
      {"+3", 3},
      {"- 3", 0},
      {"\t5", 0},
      {"007", 7},
      // Too large to hold: as garbled as no number.
      {" 99999999999999999999 ", 0},
      {"-99999999999999999999", 0},
      {"99999999999999999999999 7", 0},
      {most, std::numeric_limits<long>::max()},
      {least, std::numeric_limits<long>::min()},
      {past_most, 0},
      {past_least, 0},
      {"-" + most, -std::numeric_limits<long>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RuntimeServices::NumberValue(c.text), c.value)
        << "'" << c.text << "'";
}

TEST(TodayTextTest, MonthDayYearWithLeadingZeros) {
  TestDirectory dir;
  SimHost host(dir.path());
  RuntimeServices services(host);
  host.SetToday({2027, 1, 5});
  EXPECT_EQ(services.TodayText(), "01-05-2027");
  host.SetToday({2026, 12, 31});
  EXPECT_EQ(services.TodayText(), "12-31-2026");
}

TEST(FileExistsTest, FindsAFileWhateverItsLetterCase) {
  TestDirectory dir;
  SimHost host(dir.path());
  RuntimeServices services(host);
  EXPECT_FALSE(services.FileExists("zubit.fl1"));
  dir.Write("ZUBIT.FL1", "x");
  EXPECT_TRUE(services.FileExists("zubit.fl1"));
  EXPECT_EQ(services.FindFile("zubit.fl1"), "ZUBIT.FL1");
  EXPECT_FALSE(services.FileExists("zubit.fl2"));
  dir.Write("zubit.fl1", "y");
  if (TestDirectory::kNamesIgnoreCase) {
    // One file, written through either name, keeps the name it has.
    EXPECT_EQ(services.FindFile("zubit.fl1"), "ZUBIT.FL1");
    EXPECT_EQ(dir.Read("ZUBIT.FL1"), "y");
  } else {
    // A file of the exact name wins over another case of it.
    EXPECT_EQ(services.FindFile("zubit.fl1"), "zubit.fl1");
  }
  // A directory of that name is not a file.
  std::filesystem::create_directory(dir.path() + "/zubit.fl3");
  EXPECT_FALSE(services.FileExists("zubit.fl3"));
}

}  // namespace
}  // namespace zubit
