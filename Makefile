# Flenmark: `make run` and `make test` work on a fresh machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
PREFIX     ?= /usr/local

.PHONY: all deps build test test-fast test-long asan fuzz run install deb deb-check format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The core tests under AddressSanitizer + UBSan, a short fuzzing run, then every test, the long
# real-encoder matrices included (under two minutes on two idle cores); the full run comes last
# so that its summary closes the output.
test: build
	@$(MAKE) --no-print-directory asan
	@$(MAKE) --no-print-directory fuzz
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The long real-encoder matrices alone (every format against many inputs).
test-long: build
	@ctest --test-dir $(BUILD) --output-on-failure -L long

# The fast tests only (no real encoder, fuzzing or sanitizer runs).
test-fast: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE 'slow|long'

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DFLENMARK_GUI=OFF \
	  -DFLENMARK_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE 'slow|long'

# A short run of the settings-file fuzzer (skipped when clang's fuzzer runtime is missing).
FUZZ_SECONDS ?= 20
fuzz: deps
	@bash scripts/fuzz-config.sh $(FUZZ_SECONDS)

run: build
	@bash scripts/run.sh $(BUILD)

# flenmark and flenmark-cli into PREFIX/bin, the desktop entry, the icons and the metainfo into
# PREFIX/share; DESTDIR=DIR stages the whole tree for a package. The build learns PREFIX, so
# that the installed program keeps its settings in the user's folder.
install: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

# The Debian package: a build of its own that installs under /usr (the build learns its
# prefix), then `cpack -G DEB`; the .deb lands in DEB_BUILD. `make deb-check` also runs
# lintian on it and runs its flenmark-cli from a scratch root (dpkg -x).
DEB_BUILD ?= build-deb
deb: deps
	@cmake -S . -B $(DEB_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr -DFLENMARK_TESTS=OFF >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@rm -f $(DEB_BUILD)/flenmark_*.deb
	@cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/flenmark_*.deb

deb-check: deb
	@bash scripts/check-deb.sh $(DEB_BUILD)

format:
	@bash scripts/format.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) build-fuzz
