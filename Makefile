# A thin wrapper over the CMake presets: installs what is missing from
# Debian's packages, then builds and plays, tests or benchmarks.

# Building and the tests.
BUILD_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
  libgtk-3-dev libsdl2-dev
# The desktop tests: a display, a window manager, the accessibility bus and
# a way to press keys.
DESKTOP_TEST_PACKAGES := xvfb xauth openbox xdotool dbus dbus-x11 \
  at-spi2-core python3 python3-gi gir1.2-atspi-2.0
# The sound as a desktop plays it: a private PulseAudio daemon with a null
# sink, its monitor recorded.
SOUND_TEST_PACKAGES := pulseaudio pulseaudio-utils libpulse-dev
# The waits are measured on a display of their own, with keys sent through
# the XTest extension.
BENCH_PACKAGES := xvfb libxtst-dev

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The game folder: the game's working directory, with its sounds, its
# settings and the players' records. Outside the build tree, so that a clean
# build never takes the records with it.
GAME_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/zubit

.PHONY: play test bench deps-build deps-test deps-bench

# Installs the packages named in $(1) that are not installed yet.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" \
	    || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=600 update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=600 \
	    install -y -q $$missing; \
	fi
endef

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test: deps-build
	$(call install_missing,$(DESKTOP_TEST_PACKAGES))
	$(call install_missing,$(SOUND_TEST_PACKAGES))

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
	sed -e 's|@ZUBIT@|$(GAME_DIR)/zubit|' -e 's|@GAME_DIR@|$(GAME_DIR)|' \
	    zubit.desktop.in > "$(GAME_DIR)/zubit.desktop"
	cd "$(GAME_DIR)" && ./zubit

test: deps-test
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

bench: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	build/bench/bench/zubit_bench
