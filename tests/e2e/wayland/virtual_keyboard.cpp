// A keyboard for a Wayland session's tests: one virtual keyboard on the
// compositor's seat, with one fixed keymap (US layout) for its whole life,
// pressing real key codes with real times, as a keyboard plugged in would.
//
// It reads commands from standard input, one a line, and answers each on
// standard output once the compositor has taken it ("ok", or "error ..."):
//
//   key CHORD...   presses each chord in turn: "Return", "shift+Tab",
//                  "alt+F4"; key names are X keysym names, as xdotool's
//   type TEXT      types the text, each character on its key, with Shift
//                  where the layout needs it
//
// "ready" comes first, once the seat has the keyboard. It ends at the end
// of its input, with status 1 if a command failed.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

// How long a key stays down, and the pause after it, in milliseconds.
constexpr int kHoldMilliseconds = 8;
constexpr int kDelayMilliseconds = 30;
// The evdev key codes are the keymap's less this.
constexpr xkb_keycode_t kEvdevOffset = 8;
constexpr uint32_t kKeymapFormatXkbV1 = 1;
constexpr uint32_t kReleased = 0;
constexpr uint32_t kPressed = 1;

struct Modifier {
  const char* word;
  const char* key;
};
constexpr Modifier kModifiers[] = {
    {"shift", "Shift_L"}, {"ctrl", "Control_L"}, {"control", "Control_L"},
    {"alt", "Alt_L"},     {"super", "Super_L"},
};

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name,
              const char* interface, uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 &&
      globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface,
                         zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name,
                         &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void SleepMilliseconds(int milliseconds) {
  timespec span{0, milliseconds * 1'000'000L};
  nanosleep(&span, nullptr);
}

uint32_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

// A key of the keymap and the shift level that gives the wanted symbol.
struct KeyPlace {
  xkb_keycode_t code;
  bool shifted;
};

class Keyboard {
 public:
  Keyboard(wl_display* display, zwp_virtual_keyboard_v1* keyboard,
           xkb_keymap* keymap)
      : display_(display),
        keyboard_(keyboard),
        keymap_(keymap),
        state_(xkb_state_new(keymap)) {}
  ~Keyboard() { xkb_state_unref(state_); }

  // The key that gives `symbol` on the first layout, unshifted if it can.
  std::optional<KeyPlace> Find(xkb_keysym_t symbol) const {
    for (xkb_level_index_t level = 0; level < 2; ++level) {
      for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
           code <= xkb_keymap_max_keycode(keymap_); ++code) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0,
                                                           level, &symbols);
        for (int i = 0; i < count; ++i)
          if (symbols[i] == symbol) return KeyPlace{code, level == 1};
      }
    }
    return std::nullopt;
  }

  std::optional<KeyPlace> FindNamed(const std::string& name) const {
    xkb_keysym_t symbol = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (symbol == XKB_KEY_NoSymbol)
      symbol = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (symbol == XKB_KEY_NoSymbol) return std::nullopt;
    return Find(symbol);
  }

  // Holds `held` down, presses and releases `key`, lets go of `held`.
  void Chord(const std::vector<xkb_keycode_t>& held, KeyPlace key) {
    std::vector<xkb_keycode_t> down = held;
    if (key.shifted) down.push_back(shift_);
    for (xkb_keycode_t code : down) Send(code, kPressed);
    Send(key.code, kPressed);
    SleepMilliseconds(kHoldMilliseconds);
    Send(key.code, kReleased);
    for (auto code = down.rbegin(); code != down.rend(); ++code)
      Send(*code, kReleased);
    SleepMilliseconds(kDelayMilliseconds);
  }

  bool Done() { return wl_display_roundtrip(display_) >= 0; }

  void set_shift(xkb_keycode_t code) { shift_ = code; }

 private:
  // A key's change, then the modifiers it leaves, as a keyboard's driver
  // in the compositor would report them.
  void Send(xkb_keycode_t code, uint32_t state) {
    zwp_virtual_keyboard_v1_key(keyboard_, NowMilliseconds(),
                                code - kEvdevOffset, state);
    xkb_state_update_key(state_, code,
                         state == kPressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_flush(display_);
  }

  wl_display* display_;
  zwp_virtual_keyboard_v1* keyboard_;
  xkb_keymap* keymap_;
  xkb_state* state_;
  xkb_keycode_t shift_ = 0;
};

// "alt+F4": the modifiers' keys and the key; an error message otherwise.
std::string PressChord(Keyboard& keyboard, const std::string& chord) {
  std::vector<std::string> parts;
  std::stringstream split(chord);
  for (std::string part; std::getline(split, part, '+');) parts.push_back(part);
  if (parts.empty() || parts.back().empty()) return "no key in " + chord;
  std::vector<xkb_keycode_t> held;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string key_name;
    for (const Modifier& modifier : kModifiers)
      if (strcasecmp(parts[i].c_str(), modifier.word) == 0)
        key_name = modifier.key;
    std::optional<KeyPlace> place =
        keyboard.FindNamed(key_name.empty() ? parts[i] : key_name);
    if (!place) return "no key " + parts[i];
    held.push_back(place->code);
  }
  std::optional<KeyPlace> key = keyboard.FindNamed(parts.back());
  if (!key) return "no key " + parts.back();
  keyboard.Chord(held, *key);
  return "";
}

std::string TypeText(Keyboard& keyboard, const std::string& text) {
  // Characters of the US layout alone: the tests type ASCII.
  for (unsigned char c : text) {
    std::optional<KeyPlace> key = keyboard.Find(xkb_utf32_to_keysym(c));
    if (!key) return std::string("no key types ") + static_cast<char>(c);
    keyboard.Chord({}, *key);
  }
  return "";
}

int Fail(const char* what) {
  std::fprintf(stderr, "virtual_keyboard: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot connect to the compositor");
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.seat == nullptr || globals.manager == nullptr)
    return Fail("the compositor has no seat or no virtual keyboards");

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  xkb_context_include_path_append_default(context);
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap =
      xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return Fail("cannot compile the keymap");
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
    return Fail("cannot hand over the keymap");
  std::free(text);

  zwp_virtual_keyboard_v1* virtual_keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager,
                                                              globals.seat);
  zwp_virtual_keyboard_v1_keymap(virtual_keyboard, kKeymapFormatXkbV1, fd,
                                 static_cast<uint32_t>(size));
  close(fd);
  Keyboard keyboard(display, virtual_keyboard, keymap);
  std::optional<KeyPlace> shift = keyboard.FindNamed("Shift_L");
  if (!shift) return Fail("the keymap has no Shift");
  keyboard.set_shift(shift->code);
  if (!keyboard.Done()) return Fail("the compositor refused the keyboard");
  std::cout << "ready" << std::endl;

  bool failed = false;
  for (std::string line; std::getline(std::cin, line);) {
    std::string error;
    if (line.rfind("key ", 0) == 0) {
      std::stringstream chords(line.substr(4));
      for (std::string chord; error.empty() && chords >> chord;)
        error = PressChord(keyboard, chord);
    } else if (line.rfind("type ", 0) == 0) {
      error = TypeText(keyboard, line.substr(5));
    } else {
      error = "unknown command: " + line;
    }
    if (!keyboard.Done()) return Fail("the compositor went away");
    std::cout << (error.empty() ? "ok" : "error " + error) << std::endl;
    failed = failed || !error.empty();
  }
  zwp_virtual_keyboard_v1_destroy(virtual_keyboard);
  zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
  wl_seat_destroy(globals.seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return failed ? 1 : 0;
}
