# Quill Nest Desktop: the two commands of the README and their set-up.
#   make run      install what the build needs, build, start the shell (ARGS="..." passes arguments)
#   make test     install what the tests need too, build, run every test (and the unit tests under ASan)
#   make install PREFIX=DIR [UPDATE_SIGNING_KEY_FILE=KEY.pem]
#   make demo     the installed shell against the platform stand-in, in the sandbox
#   make bench    the start-up, invoke and update benchmarks (bench/run NAME), each in its own sandbox
# Settings: BUILD (build dir), ASAN_BUILD, PREFIX, PANEL_HOST, SERVICE_HOST, PLATFORM_DOMAIN,
# UPDATE_SIGNING_KEY_FILE, JOBS, CMAKE_ARGS.

BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CMAKE_ARGS ?=
ARGS ?=
UPDATE_SIGNING_KEY_FILE ?=
STAGE := $(abspath $(BUILD))/stage
QN_EXE := $(BUILD)/src/lumvo-quillnest

BUILD_PACKAGES := build-essential cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
	libsecret-1-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libbrotli-dev brotli libidn2-dev libgtest-dev \
	googletest ca-certificates
TEST_PACKAGES := xvfb openbox x11-utils xdotool imagemagick dbus dbus-x11 gnome-keyring libsecret-tools \
	openssl iproute2 util-linux procps curl python3 nodejs clang libclang-rt-14-dev speech-dispatcher espeak-ng \
	pulseaudio weston

# The build settings reach CMake only when given, so a build dir keeps what it was configured with;
# the signing key is always passed, so it is installed exactly when given.
SETTINGS := $(foreach v,PANEL_HOST SERVICE_HOST PLATFORM_DOMAIN,$(if $($(v)),-D$(v)=$($(v)))) \
	-DUPDATE_SIGNING_KEY_FILE=$(if $(UPDATE_SIGNING_KEY_FILE),$(abspath $(UPDATE_SIGNING_KEY_FILE)))

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
export DEBIAN_FRONTEND := noninteractive

.PHONY: all run test install demo bench deps deps-test configure build stage test-main test-asan clean

all: build

# Installs only what dpkg does not already have; apt-get update runs only then.
define apt_install
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${db:Status-Status}\n' $$p 2>/dev/null | grep -qx installed || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -q && $(SUDO) apt-get install -y -q $$missing; \
	fi
endef

deps:
	$(call apt_install,$(BUILD_PACKAGES))

deps-test: deps
	$(call apt_install,$(TEST_PACKAGES))

configure:
	cmake -S . -B $(BUILD) -G Ninja $(SETTINGS) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

stage: build
	cmake --install $(BUILD) --prefix $(STAGE)

run: deps build
	$(QN_EXE) $(ARGS)

# Both suites always run; the target fails when either failed.
test: deps-test
	@status=0; \
	$(MAKE) --no-print-directory test-main || status=1; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	exit $$status

# Tests that open real windows find one display here (end-to-end tests make their own).
XVFB := xvfb-run -a -s '-screen 0 1280x800x24 -nolisten tcp'

test-main: stage
	NO_AT_BRIDGE=1 $(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DQN_SANITIZE=ON $(SETTINGS) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	NO_AT_BRIDGE=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt:print_suppressions=0 \
	  $(XVFB) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE '^(e2e|integration|bench)$$'

install: deps build
	cmake --install $(BUILD) --prefix $(abspath $(PREFIX))

# The installed shell against the stand-in: on your own X display when DISPLAY is set, else on Xvfb
# (a screenshot is saved as $(BUILD)/demo.png). It waits until the shell exits.
demo: deps-test stage
	QN_DEMO_SHOT=$(abspath $(BUILD))/demo.png \
	  tools/sandbox/run $(if $(DISPLAY),--host-display) -- tools/sandbox/demo $(STAGE)/bin/lumvo-quillnest $(ARGS)

bench: deps-test stage
	@set -e; for name in startup invoke update; do \
	  echo "== bench $$name"; \
	  QN_BIN=$(STAGE)/bin/lumvo-quillnest QN_BUILD=$(abspath $(BUILD)) tools/sandbox/run -- sh bench/run $$name; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
