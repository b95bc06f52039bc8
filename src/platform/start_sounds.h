// The game's sounds got ready at the start in the order they are needed:
// the first (the opening sound) at once, before anything plays; the rest
// once the first has started, while it plays, so that the player hears the
// game as soon as the stream and the opening sound are ready, and no later
// sound pays for its reading when it first plays.
//
// Where the system allows it, the opening sound is read and converted on a
// thread of its own while the program goes on starting (creating Form1,
// the accessibility bridge's registration, the window manager's
// activation); the first call that needs the device waits for it.
#pragma once

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"

namespace zubit {

class StartSounds : public SoundDevice {
 public:
  // How the opening sound is got ready.
  enum class First {
    kNow,    // before the constructor returns
    kAside,  // on a thread of its own, which every later call waits for
  };

  // Wraps `device` and prepares `names[0]` on it, now or aside; the rest
  // wait for the first Play, or for an Open of any other sound, whichever
  // comes first (a missing opening sound holds nothing back). Aside, the
  // thread runs beside the caller's: nothing else may call `device` until
  // a call here has returned, and the program must not change its
  // environment meanwhile (setenv is not safe beside a thread that reads
  // it).
  StartSounds(SoundDevice& device, std::vector<std::string> names,
              First first = First::kNow);
  ~StartSounds() override;
  StartSounds(const StartSounds&) = delete;
  StartSounds& operator=(const StartSounds&) = delete;

  void Prepare(const std::string& name) override;
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override;
  std::optional<double> OutputDelay() override;

 private:
  // Waits until the opening sound is ready, if it is being got ready aside.
  void AwaitFirst();
  // Prepares the sounds after the first, once.
  void PrepareRest();

  SoundDevice& device_;
  std::vector<std::string> names_;
  bool rest_prepared_ = false;
  std::thread first_;
};

}  // namespace zubit
