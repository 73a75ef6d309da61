# Top-level commands. `make demo` builds everything and runs the demo program;
# `make test` builds the optimised and the sanitizer builds and runs every test in both.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all demo test test-release test-asan bench clean

all: $(BUILD)/release/build.ninja
	cmake --build $(BUILD)/release -j $(JOBS)

$(BUILD)/release/build.ninja:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOK_SANITIZE=ON

demo: all
	@if [ -x $(BUILD)/release/vok ]; then \
	  cd $(BUILD)/release && ./vok ../../examples/hello.prg && VOK_CONSOLE=headless ./vokrun -q hello; \
	else \
	  $(BUILD)/release/vokrun; \
	fi

test: test-release test-asan

test-release: all
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

test-asan: $(BUILD)/asan/build.ninja
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

bench: all
	@if [ -x bench/run ]; then bench/run $(BUILD)/release; else echo "no benchmarks yet"; fi

clean:
	rm -rf $(BUILD)
