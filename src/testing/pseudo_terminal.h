// What the tests of a terminal do with a pseudo-terminal's master side:
// write to it as a terminal writes what is typed, and read what the
// program on the slave side shows.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace zubit {

inline void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

inline void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(wrote, 0) << std::strerror(errno);
    done += static_cast<size_t>(wrote);
  }
}

// Everything the master side has to read within `seconds`, or until the
// text ends with `until`.
inline std::string ReadFrom(int fd, double seconds, const std::string& until = "") {
  std::string text;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    if (!until.empty() && text.size() >= until.size() &&
        text.compare(text.size() - until.size(), until.size(), until) == 0)
      return text;
  }
}

}  // namespace zubit
