// The keys of a terminal's bytes, on a virtual clock: every key of the
// table, however the terminal split its bytes, and an escape left alone
// that counts as Escape once its time is up.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/terminal/terminal_key_cases.h"

namespace zubit {
namespace {

// The keys the decoder gives for the pieces, taken as the host takes them:
// before each piece arrives, and once the last is long past.
std::vector<Key> KeysOf(KeyDecoder& decoder, const std::vector<Piece>& pieces,
                        double* now) {
  std::vector<Key> keys;
  auto take = [&] {
    while (std::optional<TerminalKey> key = decoder.Next(*now))
      keys.push_back({key->code, key->shift});
  };
  for (const Piece& piece : pieces) {
    *now += piece.after;
    take();
    decoder.Feed(piece.bytes, *now);
    take();
  }
  *now += kGap;
  take();
  return keys;
}

TEST(KeyDecoder, BytesGiveTheKeysOfTheirKeys) {
  KeyDecoder decoder(/*utf8=*/true);
  double now = 100;
  for (const KeyCase& c : TerminalKeyCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeysOf(decoder, c.pieces, &now), c.keys);
  }
}

// A sequence begun waits kEscapeSeconds for its rest, and no longer: Ready
// and Expiry say when it counts as it stands.
TEST(KeyDecoder, AnEscapeWaitsForItsRestUntilItsTimeIsUp) {
  KeyDecoder decoder(/*utf8=*/true);
  EXPECT_EQ(decoder.Expiry(), std::numeric_limits<double>::infinity());
  decoder.Feed("\x1b[", 10);
  EXPECT_DOUBLE_EQ(decoder.Expiry(), 10 + KeyDecoder::kEscapeSeconds);
  EXPECT_FALSE(decoder.Ready(10 + KeyDecoder::kEscapeSeconds / 2));
  EXPECT_FALSE(decoder.Next(10 + KeyDecoder::kEscapeSeconds / 2));
  // Its rest in time: one arrow.
  decoder.Feed("C", 10 + KeyDecoder::kEscapeSeconds / 2);
  ASSERT_TRUE(decoder.Ready(10 + KeyDecoder::kEscapeSeconds / 2));
  EXPECT_EQ(decoder.Next(10 + KeyDecoder::kEscapeSeconds / 2),
            (TerminalKey{39, 0, ""}));
  EXPECT_EQ(decoder.Expiry(), std::numeric_limits<double>::infinity());
  // A lone escape, its time up.
  decoder.Feed("\x1b", 20);
  EXPECT_FALSE(decoder.Ready(20));
  EXPECT_TRUE(decoder.Ready(20 + KeyDecoder::kEscapeSeconds));
  EXPECT_EQ(decoder.Next(20 + KeyDecoder::kEscapeSeconds),
            (TerminalKey{27, 0, ""}));
  EXPECT_FALSE(decoder.Next(30));
}

// What was typed before a question goes, the half of a sequence among it.
TEST(KeyDecoder, DropKeysForgetsWhatWasTyped) {
  KeyDecoder decoder(/*utf8=*/true);
  decoder.Feed("ab\x1b[", 1);
  decoder.DropKeys();
  EXPECT_FALSE(decoder.Ready(2));
  EXPECT_EQ(decoder.Expiry(), std::numeric_limits<double>::infinity());
  decoder.Feed("C", 1.01);
  EXPECT_EQ(decoder.Next(1.01), (TerminalKey{67, 1, "C"}));
}

// Where the terminal's text is not UTF-8, every byte is a character of its
// own, and the character typed is kept as the terminal sent it.
TEST(KeyDecoder, OutsideUtf8EveryByteIsAKey) {
  KeyDecoder decoder(/*utf8=*/false);
  std::vector<TerminalKey> keys;
  decoder.Feed("\xc3\xa9" "a", 0);
  while (std::optional<TerminalKey> key = decoder.Next(1)) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<TerminalKey>{{255, 0, "\xc3"},
                                            {255, 0, "\xa9"},
                                            {65, 0, "a"}}));
}

}  // namespace
}  // namespace zubit
