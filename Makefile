# Newcomers: `make demo` and `make test`. See README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR     := $(if $(CI),-DTVOR_WERROR=ON,)

.PHONY: all setup build test tsan demo bench install fuzz clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(WERROR) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVOR_SANITIZE=ON $(WERROR) $(CMAKE_FLAGS)

# The tests run on the sanitizer build: a memory fault fails the suite.
test: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The threaded parts (key collection on a worker thread, key files written on
# two threads) under ThreadSanitizer, on small inputs: only the data file
# layers and their tests are built. .ci/run runs it after the tests.
$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVOR_TSAN=ON $(WERROR) $(CMAKE_FLAGS)

tsan: setup $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target datafile_tests
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN_BUILD)/tests/datafile_tests \
	  --gtest_filter='SideBySide*:KeyCollect.*:StreamWriterTest.*:KeyFileHandoff.*:BlockPipe.*:BlockWorker.*:BackgroundBlockWriterTest.*:CrashSafetyTest.*:KeyBuildFiles.*:KeySort*:SharedRange.*:RecordConvertTest.AHelperThreadChangesNoByte:RecordConvertTest.APlanSharedWithAHelperCountsTheSame-*KilledAtRandomMoments'

demo: setup build
	@bash scripts/demo $(BUILD)

bench: setup build
	@bash bench/run $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Runs every fuzz target for FUZZ_SECONDS (default 60) with libFuzzer.
FUZZ_SECONDS ?= 60
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVOR_FUZZ=ON -DTVOR_SANITIZE=ON -DTVOR_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$(cd $(FUZZ_BUILD) && ninja -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
	@bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
