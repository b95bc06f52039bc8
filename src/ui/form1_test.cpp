#include "ui/form1.h"

#include <gtest/gtest.h>

#include "testing/sim_rig.h"

namespace zubit {
namespace {

class KeyWaitTest : public ::testing::Test {
 protected:
  SimRig rig;
  SimHost& host = rig.host;
  Form1& form = rig.form;
};

TEST_F(KeyWaitTest, KeyEndsTheWaitWhenItArrives) {
  host.PressKey(0.25, kKeyRight);
  form.KeyWait(1.0);
  EXPECT_EQ(form.PressedKey, "39");
  EXPECT_DOUBLE_EQ(host.now(), 0.25);
}

TEST_F(KeyWaitTest, NoKeyEndsJustAfterTheDeadlineWithAnEmptySlot) {
  form.PressedKey = "40";
  form.KeyWait(0.5);
  EXPECT_EQ(form.PressedKey, "");
  EXPECT_GT(host.now(), 0.5);
  EXPECT_LT(host.now(), 0.5 + 1e-9);
}

TEST_F(KeyWaitTest, TwoQueuedKeysLeaveTheSecond) {
  // Both arrive while nothing pumps (say, during a pause) and are delivered
  // together at the first pump of the wait, in order.
  host.PressKey(0.0, kKeyLeft);
  host.PressKey(0.0, kKeyDown);
  form.KeyWait(1.0);
  EXPECT_EQ(form.PressedKey, "40");
  EXPECT_EQ(host.pumps(), 1);
}

TEST_F(KeyWaitTest, PastDeadlineEndsAtTheFirstPollBeforeAnyPump) {
  host.PressKey(0.0, kKeyRight);
  form.PressedKey = "37";
  form.KeyWait(-1.0);
  EXPECT_EQ(form.PressedKey, "");
  EXPECT_EQ(host.pumps(), 0);
  EXPECT_EQ(host.QueuedKeys(), 1u) << "the key stays queued for the next wait";
  form.KeyWait(1.0);
  EXPECT_EQ(form.PressedKey, "39");
}

// The key is tested before the clock at the poll that pumps it: one that
// arrives as the deadline passes still counts, one just after it stays
// queued for the next wait.
TEST_F(KeyWaitTest, AKeyCountsUpToTheDeadlineAndNotAfter) {
  struct Case {
    double at;
    const char* pressed;
    size_t queued;
  } cases[] = {{1.0, "39", 0}, {1.001, "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    SimRig rig;
    rig.host.PressKey(c.at, kKeyRight);
    rig.form.KeyWait(1.0);
    EXPECT_EQ(rig.form.PressedKey, c.pressed);
    EXPECT_EQ(rig.host.QueuedKeys(), c.queued);
  }
}

TEST_F(KeyWaitTest, EventsThatAreNotKeysDoNotEndTheWait) {
  host.WakeAt(0.1);
  host.WakeAt(0.2);
  host.PressKey(0.3, kKeyLetterA);
  form.KeyWait(1.0);
  EXPECT_EQ(form.PressedKey, "65");
  EXPECT_DOUBLE_EQ(host.now(), 0.3);
  EXPECT_EQ(host.pumps(), 3);
}

TEST_F(KeyWaitTest, CounterRunsOutAndStartsAgainWithoutEndingTheWait) {
  // Each wake costs one round of 1000 polls; more wakes than a counter
  // round holds carry the wait into a second round, which must go on until
  // the key.
  constexpr long kWakes = Form1::kPollsPerRound / Form1::kPollsPerPump + 5;
  for (long i = 1; i <= kWakes; ++i) host.WakeAt(i * 1e-6);
  host.PressKey(0.5, kKeyDown);
  form.KeyWait(10.0);
  EXPECT_EQ(form.PressedKey, "40");
  EXPECT_DOUBLE_EQ(host.now(), 0.5);
  EXPECT_GT(host.pumps(), Form1::kPollsPerRound / Form1::kPollsPerPump);
}

TEST_F(KeyWaitTest, PauseLastsItsTimeWhateverKeysComeAndTakesNone) {
  host.PressKey(0.0, kKeyRight);
  host.PressKey(0.2, kKeyDown);
  form.PressedKey = "";
  form.Pause(0.5);
  EXPECT_GT(host.now(), 0.5);
  EXPECT_EQ(form.PressedKey, "");
  EXPECT_EQ(host.pumps(), 0);
  EXPECT_EQ(host.QueuedKeys(), 2u);
  // They answer the next key wait, the last one deciding.
  form.KeyWait(host.now() + 1);
  EXPECT_EQ(form.PressedKey, "40");
}

}  // namespace
}  // namespace zubit
