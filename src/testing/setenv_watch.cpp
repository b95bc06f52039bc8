// Preloaded into the game by a test (LD_PRELOAD): every setenv, unsetenv
// and putenv the process makes is written to the file named by
// ZUBIT_SETENV_WATCH, one line each, "<name> <threads>", with the number of
// threads the process had at that moment, and so is the opening of the
// window system's display (X11's or Wayland's), as "display <threads>". setenv beside
// other threads may race with their getenv; a line with more than one
// thread, or after the display, shows that the window system could have
// started them.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int Threads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// Appends the line with one write, so that lines of threads do not mix.
void Note(const char* name, size_t length) {
  const char* path = getenv("ZUBIT_SETENV_WATCH");
  if (path == nullptr) return;
  char line[512];
  const int made = std::snprintf(line, sizeof line, "%.*s %d\n",
                                 static_cast<int>(length), name, Threads());
  if (made <= 0) return;
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return;
  const ssize_t ignored = write(file, line, static_cast<size_t>(made));
  (void)ignored;
  close(file);
}

template <typename Function>
Function Next(const char* symbol) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  static const auto next = Next<int (*)(const char*, const char*, int)>("setenv");
  Note(name, strlen(name));
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  static const auto next = Next<int (*)(const char*)>("unsetenv");
  Note(name, strlen(name));
  return next(name);
}

int putenv(char* line) {
  static const auto next = Next<int (*)(char*)>("putenv");
  Note(line, strcspn(line, "="));
  return next(line);
}

// libX11's and libwayland-client's, as GDK calls them; the display's
// type does not matter here.
void* XOpenDisplay(const char* name) {
  static const auto next = Next<void* (*)(const char*)>("XOpenDisplay");
  Note("display", std::strlen("display"));
  return next(name);
}

void* wl_display_connect(const char* name) {
  static const auto next = Next<void* (*)(const char*)>("wl_display_connect");
  Note("display", std::strlen("display"));
  return next(name);
}

}  // extern "C"
