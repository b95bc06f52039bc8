// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace zubit {

class TestDirectory {
 public:
  // True where the file system finds a name whatever its letter case, so
  // that "zubit.fl1" and "ZUBIT.FL1" are one file (Windows).
#ifdef _WIN32
  static constexpr bool kNamesIgnoreCase = true;
#else
  static constexpr bool kNamesIgnoreCase = false;
#endif

  TestDirectory() : path_(MakeDirectory()) {}
  ~TestDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Path(path_), ignored);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // The directory's path in UTF-8, as the hosts take it.
  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const {
    return path_ + "/" + name;
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Path(PathOf(name)));
  }
  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(Path(PathOf(name)), std::ios::binary) << contents;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(PathOf(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

 private:
  static std::filesystem::path Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }

  static std::string MakeDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
    // No mkdtemp: a random name, taken only if nobody else has it.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("zubit-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        const std::u8string utf8 = candidate.u8string();
        return std::string(utf8.begin(), utf8.end());
      }
    }
    throw std::runtime_error("cannot make a test directory");
#else
    std::string pattern = (base / "zubit-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a test directory");
    return pattern;
#endif
  }

  std::string path_;
};

}  // namespace zubit
