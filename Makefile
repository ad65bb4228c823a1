# Muralo32: the whole set-up in two commands, `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# A compiler cache, when there is one, keeps rebuilds of unchanged sources quick.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
PREFIX ?= /usr/local
# Warnings are errors in CI.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all deps build run test test-desktops bench install deb fuzz fuzz-whole sanitize format clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURALO_WERROR=$(WERROR) $(LAUNCHER) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/src/muralo32 $(BUILD)/tools/muralo32-demo

test: build
	@scripts/test.sh $(BUILD)

# The program against the real desktop shells (XFCE, Plasma, GNOME, MATE,
# LXQt, Cinnamon, sway), each started headless; installs the shells first
# (several GB). DESKTOPS picks cases, e.g. DESKTOPS="xfce sway".
test-desktops: build
	@scripts/install-desktops.sh
	@/usr/bin/python3 tests/desktops/desktop_suite.py $(BUILD) $(foreach d,$(DESKTOPS),--case $(d))

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURALO_BUILD_TESTS=OFF -DMURALO_BUILD_BENCH=ON $(LAUNCHER) >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/bench.sh $(BUILD)-bench

# Installs under PREFIX (default /usr/local); DESTDIR stages the files.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/packages.
deb: build
	@cd $(BUILD) && cpack -G DEB -B packages >/dev/null && ls -t "$$PWD"/packages/*.deb | head -n 1

# The fuzz targets, each for FUZZ_SECONDS (scripts/fuzz.sh; clang + libFuzzer).
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/fuzz.sh $(BUILD)-san $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The whole program fuzzed from outside (fuzz/whole-process.py): mutated
# pictures of every format, queue records, settings and registry files,
# each kind for FUZZ_SECONDS (or FUZZ_COUNT runs) through `muralo32 --change`; findings
# land in $(BUILD)/whole-process/findings. FUZZ_KINDS picks kinds, e.g. ico,queue.
fuzz-whole: build
	@python3 fuzz/make-corpus.py $(BUILD)/whole-process/seeds >/dev/null
	@nice python3 fuzz/whole-process.py fuzz $(BUILD)/src/muralo32 $(BUILD)/whole-process \
	  $(BUILD)/whole-process/seeds fuzz/regressions --seconds $(FUZZ_SECONDS) \
	  $(if $(FUZZ_COUNT),--count $(FUZZ_COUNT)) $(if $(FUZZ_KINDS),--kinds $(FUZZ_KINDS))

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets replayed over their corpus and fuzz/regressions.
sanitize: deps
	@scripts/sanitize.sh $(BUILD)-san

# Lays the sources out as .clang-format says; `make test` checks it.
format:
	@scripts/check-format.sh --fix

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-san
