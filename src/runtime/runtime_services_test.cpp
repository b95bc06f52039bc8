#include "runtime/runtime_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/sim/memory_files.h"
#include "platform/sim/sim_host.h"
#include "testing/sim_rig.h"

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

// The same table on every build (64-bit Linux, Windows and the browser,
// where long has 32 bits): a file means the same number on each.
TEST(NumberValueTest, ReadsTheNumberAtTheStartAfterBlanks) {
  struct Case {
    std::string text;
    std::int64_t value;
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
      // Past 32 bits: a record a 64-bit build wrote.
      {" 2147483648 ", INT64_C(2147483648)},
      {" 3000000000 ", INT64_C(3000000000)},
      {" 4294967298 ", INT64_C(4294967298)},
      {"-3000000000", INT64_C(-3000000000)},
      // The ends of 64 bits, and one past each.
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"-9223372036854775807", -INT64_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RuntimeServices::NumberValue(c.text), c.value)
        << "'" << c.text << "'";
}

TEST(TodayTextTest, MonthDayYearWithLeadingZeros) {
  MemoryFiles files;
  SimHost host;
  RuntimeServices services(host, files);
  host.SetToday({2027, 1, 5});
  EXPECT_EQ(services.TodayText(), "01-05-2027");
  host.SetToday({2026, 12, 31});
  EXPECT_EQ(services.TodayText(), "12-31-2026");
}

class FileExistsTest : public EveryStoreTest {};

INSTANTIATE_TEST_SUITE_P(Stores, FileExistsTest,
                         EveryStore(), StoreKindName());

TEST_P(FileExistsTest, FindsAFileWhateverItsLetterCase) {
  EXPECT_FALSE(services.FileExists("zubit.fl1"));
  store.Write("ZUBIT.FL1", "x");
  EXPECT_TRUE(services.FileExists("zubit.fl1"));
  EXPECT_EQ(services.FindFile("zubit.fl1"), "ZUBIT.FL1");
  EXPECT_FALSE(services.FileExists("zubit.fl2"));
  store.Write("zubit.fl1", "y");
  if (store.ignores_case()) {
    // One file, written through either name, keeps the name it has.
    EXPECT_EQ(services.FindFile("zubit.fl1"), "ZUBIT.FL1");
    EXPECT_EQ(store.Read("ZUBIT.FL1"), "y");
  } else {
    // A file of the exact name wins over another case of it.
    EXPECT_EQ(services.FindFile("zubit.fl1"), "zubit.fl1");
  }
  if (GetParam() == StoreKind::Disk) {
    // A directory of that name is not a file.
    std::filesystem::create_directory(store.directory().PathOf("zubit.fl3"));
    EXPECT_FALSE(services.FileExists("zubit.fl3"));
  }
}

}  // namespace
}  // namespace zubit
