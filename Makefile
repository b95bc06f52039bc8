# A thin wrapper over the CMake presets: installs what is missing from
# Debian's packages, then builds and plays, tests or benchmarks.

# Building and the tests; libpulse for what the sound server says of the
# game's stream, and libpipewire for what PipeWire says of it when SDL
# plays to PipeWire directly (its PulseAudio service cannot tell).
BUILD_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
  libgtk-3-dev libsdl2-dev libpulse-dev libpipewire-0.3-dev
# The desktop tests: a display, a window manager, the accessibility bus and
# a way to press keys.
DESKTOP_TEST_PACKAGES := xvfb xauth openbox xdotool dbus dbus-x11 \
  at-spi2-core python3 python3-gi gir1.2-atspi-2.0
# Closing a window as its close button does (wmctrl, through the window
# manager).
DESKTOP_TEST_PACKAGES += wmctrl
# The same tests on Wayland: a headless sway (with Xwayland for programs
# that want an X display), swaymsg, and what the tests' virtual keyboard is
# built with (wayland-scanner and the client library, xkbcommon).
DESKTOP_TEST_PACKAGES += sway xwayland libwayland-dev libwayland-bin \
  libxkbcommon-dev
# The terminal tests: the game in a real terminal emulator.
DESKTOP_TEST_PACKAGES += tmux
# What Orca says of the game: Orca itself, speaking through
# speech-dispatcher and espeak-ng (to ALSA's null device, through the audio
# plugins), and pgrep, which Orca asks for other Orcas.
SCREEN_READER_TEST_PACKAGES := orca speech-dispatcher \
  speech-dispatcher-espeak-ng speech-dispatcher-audio-plugins procps
# What Fenrir, the console screen reader, says of the terminal game: Fenrir
# in its PTY mode (with its Python modules for the terminal and for
# speech-dispatcher), through the same speech-dispatcher.
SCREEN_READER_TEST_PACKAGES += fenrir python3-pyte python3-speechd
# The Debian package: dpkg-shlibdeps finds its dependencies (with file).
PACKAGE_PACKAGES := dpkg-dev file
# Checking the package: lintian, the desktop's own validators, man.
PACKAGE_TEST_PACKAGES := lintian desktop-file-utils appstream man-db
# The sound as a desktop plays it: a private PulseAudio daemon with a null
# sink, its monitor recorded; and PipeWire, its session manager and its
# PulseAudio server, as Debian's desktop plays sound, run privately on a
# D-Bus session bus of their own.
SOUND_TEST_PACKAGES := pulseaudio pulseaudio-utils libpulse-dev \
  pipewire pipewire-bin pipewire-pulse wireplumber dbus
# The waits are measured on a display of their own, with keys sent through
# the XTest extension.
BENCH_PACKAGES := xvfb libxtst-dev
# The fuzz targets: clang with libFuzzer and the sanitizers' run-time.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
# The Windows build: the cross compiler, and wine to run its tests (under
# the desktop test packages' display, with a private PulseAudio server for
# the sound).
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine wine64 pulseaudio \
  pulseaudio-utils
# The MCI figures: the Windows build, run under wine into a private
# PulseAudio server.
BENCH_PACKAGES += $(WINDOWS_PACKAGES)
# Whole games of the program through a sound server, played as the desktop
# tests play them.
BENCH_PACKAGES += $(DESKTOP_TEST_PACKAGES)
# Starts of the game under Orca.
BENCH_PACKAGES += $(SCREEN_READER_TEST_PACKAGES)
# The game as one web page: Debian's emscripten (with node for its tools).
WEB_PACKAGES := emscripten cmake make
# The web page's tests, in the three engines, their sound heard on a
# private PulseAudio server: headless Chromium driven by selenium (and its
# DevTools protocol), headless Firefox ESR over its own remote protocol,
# and WebKitGTK's MiniBrowser by WebKitWebDriver through selenium, on a
# display of its own (as the desktop tests have it), playing through
# GStreamer's PulseAudio sink.
WEB_TEST_PACKAGES := chromium chromium-driver python3-selenium pulseaudio \
  pulseaudio-utils firefox-esr webkit2gtk-driver gstreamer1.0-pulseaudio \
  $(DESKTOP_TEST_PACKAGES)
# The page heard through Orca: Chromium and Firefox ESR on the desktop
# tests' display, with the screen reader's packages.
WEB_TEST_PACKAGES += $(SCREEN_READER_TEST_PACKAGES)
BENCH_PACKAGES += $(WEB_PACKAGES) $(WEB_TEST_PACKAGES)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The game folder: the game's working directory, with its sounds, its
# settings and the players' records. Outside the build tree, so that a clean
# build never takes the records with it.
GAME_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/zubit

# How long `make fuzz` fuzzes each target, in seconds.
FUZZ_SECONDS ?= 60

.PHONY: play test bench package fuzz windows web deps-build deps-test \
  deps-bench deps-package deps-fuzz deps-windows deps-web

# Installs the packages named in $(1) that are not installed yet.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" \
	    || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(APT_UPDATE) && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get \
	    -o DPkg::Lock::Timeout=600 install -y -q $$missing; \
	fi
endef

# Brings the package lists up to date. apt-get waits for dpkg's lock
# (DPkg::Lock::Timeout) but not for the lists' own, which another
# apt-get update holds: it fails at once then. It is asked again every 5 s
# while that lock is what stops it, for up to 600 s; any other failure
# fails at once.
APT_UPDATE = updated=no; for waited in $$(seq 0 5 600); do \
	    if out=$$($(SUDO) env LC_ALL=C apt-get update -q 2>&1); then \
	      echo "$$out"; updated=yes; break; \
	    fi; \
	    case "$$out" in \
	      *"Could not get lock"*) \
	        [ $$waited = 0 ] && echo "Waiting for the package lists' lock"; \
	        sleep 5;; \
	      *) break;; \
	    esac; \
	  done; [ $$updated = yes ] || { echo "$$out" >&2; false; }

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test: deps-build deps-fuzz deps-windows deps-web
	$(call install_missing,$(DESKTOP_TEST_PACKAGES) $(SOUND_TEST_PACKAGES) \
	  $(SCREEN_READER_TEST_PACKAGES) $(PACKAGE_PACKAGES) \
	  $(PACKAGE_TEST_PACKAGES) $(WEB_TEST_PACKAGES))

deps-package: deps-build
	$(call install_missing,$(PACKAGE_PACKAGES))

deps-fuzz: deps-build
	$(call install_missing,$(FUZZ_PACKAGES))

deps-windows:
	$(call install_missing,$(WINDOWS_PACKAGES))

deps-web:
	$(call install_missing,$(WEB_PACKAGES))

deps-bench: deps-build
	$(call install_missing,$(BENCH_PACKAGES))
	$(call install_missing,$(SOUND_TEST_PACKAGES))

# Builds the game, prepares the game folder (the sounds and a desktop
# launcher) and plays there: the game keeps its setting and records in the
# folder it runs in.
play: deps-build
	cmake --preset play
	cmake --build --preset play -j $(JOBS)
	mkdir -p "$(GAME_DIR)"
	install -m 755 build/play/zubit "$(GAME_DIR)/zubit"
	@for sound in sounds/*.wav; do \
	  if [ -e "$$sound" ]; then cp -p "$$sound" "$(GAME_DIR)/"; fi; \
	done
	cmake -DZUBIT_DESKTOP_IN="$(CURDIR)/packaging/zubit.desktop.in" \
	    -DZUBIT_DESKTOP="$(GAME_DIR)/zubit.desktop" \
	    -DZUBIT_PROGRAM_PATH="$(GAME_DIR)/zubit" -DZUBIT_GAME_DIR="$(GAME_DIR)" \
	    -P "$(CURDIR)/packaging/desktop_entry.cmake"
	cd "$(GAME_DIR)" && ./zubit

test: deps-test
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)
	cmake --preset fuzz -DZUBIT_FUZZ_SECONDS=5
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)
	cmake --preset web-test
	cmake --build --preset web-test -j $(JOBS)
	ctest --preset web-test -j $(JOBS)
	cmake --preset web
	cmake --build --preset web -j $(JOBS)
	ctest --preset web -j $(JOBS)

# The game as one web page, build/web/zubit.html: open it in a browser, or
# put it on any web host as it is.
web: deps-web
	cmake --preset web
	cmake --build --preset web --target zubit_page -j $(JOBS)
	@ls -l build/web/zubit.html

# The Windows release: build/windows/zubit-<version>-windows.zip, the game
# folder to unpack anywhere.
windows: deps-build deps-windows
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target windows_zip
	@ls build/windows/zubit-*-windows.zip

# Fuzzes each target for FUZZ_SECONDS from its seeds in fuzz/corpus/; what
# it finds lands in build/fuzz/corpus/ and build/fuzz/artifacts/.
fuzz: deps-fuzz
	cmake --preset fuzz -DZUBIT_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -V

# The Debian package, build/package/zubit_<version>_<arch>.deb; install it
# with `sudo apt install ./build/package/zubit_..._amd64.deb`.
package: deps-package
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cpack --preset package

# Each bench by its own build entry: the desktop's waits and sound stream,
# the built game driven whole, the real MCI under wine, the page in the
# browsers (bench/README.md has what they measured).
bench: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	cmake --build --preset bench --target bench_desktop
	cmake --build --preset bench --target bench_game
	cmake --preset windows
	cmake --build --preset windows --target bench_mci -j $(JOBS)
	cmake --preset web
	cmake --build --preset web --target bench_web -j $(JOBS)
