// The sound control's open path over any bytes in a WAV file: open, play
// and close through the control's own interface, on SDL's dummy driver.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/sdl/sdl_control.h"

namespace {

constexpr char kSoundFile[] = "fuzz.wav";
zubit::MMControl* control = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The control opens files in the working directory, as the game's does.
  if (chdir(zubit::MakeFuzzFolder().c_str()) != 0) abort();
  control = new zubit::SdlControl();
  control->SetDeviceType("waveaudio");
  control->SetFileName(kSoundFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(kSoundFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
  control->SetCommand("open");
  control->SetCommand("play");
  control->SetCommand("close");
  return 0;
}
