// The record reader over any bytes in "zubit.fl1".
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/disk_files.h"
#include "platform/sim/sim_host.h"
#include "runtime/runtime_services.h"
#include "runtime/stored_text.h"
#include "storage/record_file.h"

namespace {

// Writes each input out as the record file, reads record 1 from it, stores that holder as record 2
// and reads it back. The folder is made once and shared by the runs, so each run truncates the
// file, while the host and reader are built anew. A property that fails traps, which ends the run
// as a crash.
std::string* folder = nullptr;

// Stored text as the game shows it: UTF-8, one line, no longer than a name.
bool Shows(const std::string& text) {
  if (!zubit::StoredText::IsUtf8(text)) return false;
  if (text.find('\n') != std::string::npos) return false;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes: C3 A9 adds one.
  size_t characters = 0;
  for (char c : text)
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters <= zubit::StoredText::kMaxLineCharacters;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = new std::string(zubit::MakeFuzzFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(*folder + "/zubit.fl1", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
  zubit::SimHost host;
  zubit::DiskFiles disk(*folder);
  zubit::SimFiles files(disk, host);
  zubit::RuntimeServices services(host, files);
  zubit::RecordFile records(services);
  const zubit::RecordEntry entry = records.Read("1");
  FUZZ_CHECK(Shows(entry.Name));
  FUZZ_CHECK(Shows(entry.Date));
  // The holder stored again reads back as stored.
  FUZZ_CHECK(records.Write("2", entry.Name, entry.Score) ==
             zubit::FileResult::Stored);
  const zubit::RecordEntry again = records.Read("2");
  FUZZ_CHECK(again.Name == zubit::RecordFile::OneLine(entry.Name));
  FUZZ_CHECK(again.Score == entry.Score);
  // Write is given no date, so the one read back must be today's, whatever date the input held.
  FUZZ_CHECK(again.Date == services.TodayText());
  for (const zubit::SimRead& read : files.reads())
    FUZZ_CHECK(read.bytes <= read.max_bytes);
  return 0;
}
