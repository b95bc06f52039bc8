// The stored files a test runs against: a fresh folder on the disk, or the
// memory store, which fails as the page's localStorage does. The test puts
// files there and reads them back beside the game, whichever it is.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/disk_files.h"
#include "platform/file_store.h"
#include "platform/sim/memory_files.h"
#include "testing/test_directory.h"

namespace zubit {

enum class StoreKind { Memory, Disk };

inline std::ostream& operator<<(std::ostream& out, StoreKind kind) {
  return out << (kind == StoreKind::Disk ? "Disk" : "Memory");
}

// For INSTANTIATE_TEST_SUITE_P: every store, and the test's name ending in
// its store's.
inline auto EveryStore() {
  return ::testing::Values(StoreKind::Memory, StoreKind::Disk);
}
struct StoreKindName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param == StoreKind::Disk ? "Disk" : "Memory";
  }
};

class TestStore {
 public:
  explicit TestStore(StoreKind kind) : kind_(kind) {
    if (kind_ == StoreKind::Disk) {
      directory_.emplace();
      disk_.emplace(directory_->path());
    }
  }
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  StoreKind kind() const { return kind_; }
  FileStore& files() {
    if (disk_) return *disk_;
    return memory_;
  }
  // True where a name is found whatever its letter case ("zubit.fl1" and
  // "ZUBIT.FL1" one file): the disk on Windows.
  bool ignores_case() const {
    return kind_ == StoreKind::Disk && TestDirectory::kNamesIgnoreCase;
  }
  // The folder of the disk store; the memory store has none.
  const TestDirectory& directory() const { return *directory_; }
  // The memory store itself, to fill it or refuse it.
  MemoryFiles& memory() { return memory_; }

  void Write(const std::string& name, const std::string& contents) {
    if (directory_)
      directory_->Write(name, contents);
    else
      memory_.Put(name, contents);
  }
  std::string Read(const std::string& name) const {
    if (directory_) return directory_->Read(name);
    return memory_.Get(name).value_or("");
  }
  bool Exists(const std::string& name) const {
    if (directory_) return directory_->Exists(name);
    return memory_.Get(name).has_value();
  }
  void Remove(const std::string& name) {
    if (directory_) {
      std::error_code ignored;
      std::filesystem::remove(
          std::filesystem::path(directory_->PathOf(name)), ignored);
    } else {
      memory_.Remove(name);
    }
  }
  // Makes every later write of `name` fail, leaving what is there: a
  // folder in the way of its temporary file on the disk, a store in memory
  // with no room for any write.
  void BreakWritesOf(const std::string& name) {
    if (directory_)
      std::filesystem::create_directory(std::filesystem::path(
          directory_->PathOf(DiskFiles::TemporaryName(name))));
    else
      memory_.SetCapacity(0);
  }

 private:
  StoreKind kind_;
  std::optional<TestDirectory> directory_;
  std::optional<DiskFiles> disk_;
  MemoryFiles memory_;
};

}  // namespace zubit
