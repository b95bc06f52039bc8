// The sound device's open path over any bytes in a WAV file: open, play
// and close on SDL's dummy driver, as the game's control drives it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/sdl/sdl_device.h"

namespace {

constexpr char kSoundFile[] = "fuzz.wav";
zubit::SdlDevice* device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The device opens files in the working directory, as the game's does.
  if (chdir(zubit::MakeFuzzFolder().c_str()) != 0) abort();
  device = new zubit::SdlDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(kSoundFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
  device->Open(kSoundFile);
  device->Play(false);
  device->Close();
  return 0;
}
