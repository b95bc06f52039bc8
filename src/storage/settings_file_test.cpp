/*
 * Checks the bytes of the stored setting, then plants contents of its own and checks the number
 * read from them, on each store the fixture is given.
 */
#include "storage/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/sim_rig.h"

namespace zubit {
namespace {

// Each test runs against the memory store and against the disk.
class SettingsFileTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  SimRig rig{GetParam()};
  TestStore& store = rig.store;
  SettingsFile settings{rig.services};
};

INSTANTIATE_TEST_SUITE_P(Stores, SettingsFileTest, EveryStore(),
                         StoreKindName());

TEST_P(SettingsFileTest, IsOneNumberLine) {
  EXPECT_FALSE(settings.Exists());
  ASSERT_EQ(settings.Write(2), FileResult::Stored);
  EXPECT_EQ(store.Read("zubit.cfg"), " 2 \r\n");
  EXPECT_TRUE(settings.Exists());
  EXPECT_EQ(settings.Read(), 2);
  // Only the first line counts, so a 2 on the second reads as 0. The last number is 2^32 + 2,
  // which would come back as 2 if cut to 32 bits.
  struct Case {
    const char* contents;
    std::int64_t value;
  } cases[] = {{" 1 \r\n", 1},    {"2", 2}, {"   2   \r\n", 2},
               {"-1\r\n", -1},    {"", 0},  {"yes\r\n", 0},
               {"\r\n 2 \r\n", 0}, {" 4294967298 \r\n", INT64_C(4294967298)}};
  for (const Case& c : cases) {
    store.Write("zubit.cfg", c.contents);
    EXPECT_EQ(settings.Read(), c.value) << "'" << c.contents << "'";
  }
  // The lowercase file goes first, leaving the mixed-case name as the only one to find.
  store.Remove("zubit.cfg");
  store.Write("Zubit.CFG", " 1 \r\n");
  EXPECT_TRUE(settings.Exists());
  EXPECT_EQ(settings.Read(), 1);
}

}  // namespace
}  // namespace zubit
