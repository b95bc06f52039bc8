// Where the page plays: the browser's store for the page, held for this
// tab (a Web Lock) as the desktop holds its folder, so that a second tab of
// the same page says so and stores nothing over this one's records.
#include "platform/game_folder.h"
#include "platform/web/web_calls.h"

namespace zubit {

namespace {

constexpr char kStoreName[] = "a tab or window of this browser";

}  // namespace

GameFolder EnterGameFolder() {
  GameFolder folder;
  if (!zubit_page_hold_store()) folder.error = AnotherGameRuns(kStoreName);
  return folder;
}

}  // namespace zubit
