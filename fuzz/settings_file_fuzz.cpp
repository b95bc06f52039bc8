// The settings reader over any bytes in "zubit.cfg".
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/disk_files.h"
#include "platform/sim/sim_host.h"
#include "runtime/runtime_services.h"
#include "storage/settings_file.h"

namespace {

// Puts each input in the settings file and checks that whatever number the reader makes of it
// survives being written and read again. The folder is made before the first input and kept for
// the whole process; the host, files and reader are new for each run.
std::string* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = new std::string(zubit::MakeFuzzFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(*folder + "/zubit.cfg", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
  zubit::SimHost host;
  zubit::DiskFiles disk(*folder);
  zubit::SimFiles files(disk, host);
  zubit::RuntimeServices services(host, files);
  zubit::SettingsFile settings(services);
  // An empty input still creates a file, of zero length, and that must count as existing too.
  FUZZ_CHECK(settings.Exists());
  const std::int64_t value = settings.Read();
  // Whatever it read is stored as it is and read back the same.
  FUZZ_CHECK(settings.Write(value) == zubit::FileResult::Stored);
  FUZZ_CHECK(settings.Read() == value);
  for (const zubit::SimRead& read : files.reads())
    FUZZ_CHECK(read.bytes <= read.max_bytes);
  return 0;
}
