// StartSounds getting the opening sound ready on a thread of its own (the
// browser, which has no threads, gets it ready at once).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/start_sounds.h"

namespace zubit {
namespace {

const std::vector<std::string> kNames = {"ts.wav", "space.wav", "miss.wav"};

// A device whose first Prepare is held until Release, and which notes each
// call, with the calls that came while that Prepare was still under way.
class HeldDevice : public SoundDevice {
 public:
  // Only a broken StartSounds waits this long: one that holds its caller
  // until the opening sound is ready would otherwise never return.
  static constexpr std::chrono::seconds kGiveUp{10};

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  void Prepare(const std::string& name) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty() &&
        !changed_.wait_for(lock, kGiveUp, [this] { return released_; }))
      log_.push_back("never released");
    threads_.emplace_back(name, std::this_thread::get_id());
    Note("prepare " + name);
  }
  bool Open(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("open " + name);
    return true;
  }
  void Play(bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("play");
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("close");
  }
  std::optional<double> OutputDelay() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("output delay");
    return 0.02;
  }

  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  // Each Prepare's sound and the thread it ran on, in order.
  std::vector<std::pair<std::string, std::thread::id>> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  // Called with the lock held.
  void Note(const std::string& what) {
    log_.push_back(threads_.empty() ? what + " (before the opening sound)"
                                    : what);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, std::thread::id>> threads_;
};

// The constructor returns while the opening sound is still being read, on
// a thread of its own; the rest are read on the caller's, once it plays.
TEST(StartSoundsAside, TheOpeningSoundIsReadOnAThreadOfItsOwn) {
  HeldDevice held;
  {
    StartSounds device(held, kNames, StartSounds::First::kAside);
    // Reached at once only if the constructor did not wait for the sound.
    held.Release();
    EXPECT_TRUE(device.Open("ts.wav"));
    device.Play(false);
  }
  EXPECT_EQ(held.log(),
            (std::vector<std::string>{"prepare ts.wav", "open ts.wav", "play",
                                      "prepare space.wav",
                                      "prepare miss.wav"}));
  const auto threads = held.threads();
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0].second, std::this_thread::get_id());
  EXPECT_EQ(threads[1].second, std::this_thread::get_id());
  EXPECT_EQ(threads[2].second, std::this_thread::get_id());
}

// Whatever comes first waits until the opening sound is ready: nothing
// reaches the device meanwhile, and StartSounds does not end before it.
TEST(StartSoundsAside, EveryCallWaitsForTheOpeningSound) {
  struct Case {
    const char* what;
    std::function<void(StartSounds&)> call;
    std::vector<std::string> log;
  } cases[] = {
      {"open", [](StartSounds& d) { d.Open("ts.wav"); },
       {"prepare ts.wav", "open ts.wav"}},
      {"play", [](StartSounds& d) { d.Play(false); },
       {"prepare ts.wav", "play", "prepare space.wav", "prepare miss.wav"}},
      {"close", [](StartSounds& d) { d.Close(); },
       {"prepare ts.wav", "close"}},
      {"output delay", [](StartSounds& d) { d.OutputDelay(); },
       {"prepare ts.wav", "output delay"}},
      {"prepare", [](StartSounds& d) { d.Prepare("one.wav"); },
       {"prepare ts.wav", "prepare one.wav"}},
      {"end", [](StartSounds&) {}, {"prepare ts.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldDevice held;
    {
      StartSounds device(held, kNames, StartSounds::First::kAside);
      // Released a while after the call has begun, so that a call that
      // did not wait reaches the device first.
      std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.Release();
      });
      c.call(device);
      release.join();
    }
    EXPECT_EQ(held.log(), c.log);
  }
}

}  // namespace
}  // namespace zubit
