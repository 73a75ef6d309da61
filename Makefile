# Top-level commands. `make demo` builds the two programs and the companion module and runs
# the demo program; `make test` builds the optimised and the sanitizer builds, runs every
# test in both and ends with one line, "N passed, M failed, K skipped", for both.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
RELEASE := $(BUILD)/release
ASAN := $(BUILD)/asan

.PHONY: all programs demo test test-release test-asan bench bench-compare clean

all: $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)

$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOK_SANITIZE=ON

# vok, vokrun and the companion module, without the tests.
programs: $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS) --target vok vokrun companion

# Compiles examples/hello.prg in a directory of its own and runs it.
demo: programs
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/hello.prg $(BUILD)/demo/
	cd $(BUILD)/demo && ../release/vok hello.prg && ../release/vokrun -q hello

# Both builds run their tests (the second also when the first fails); the logs are kept in
# $(BUILD) and added up in the last line.
test:
	@mkdir -p $(BUILD) && rm -f $(BUILD)/release.log $(BUILD)/asan.log
	-@$(MAKE) --no-print-directory test-release 2>&1 | tee $(BUILD)/release.log
	-@$(MAKE) --no-print-directory test-asan 2>&1 | tee $(BUILD)/asan.log
	@tests/summary.sh $(BUILD)/release.log $(BUILD)/asan.log

test-release: all
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

# Leaks are not checked: the runtime ends through _Exit with its arena still held, as it
# does in production.
test-asan: $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: all
	@if [ -x bench/run ]; then bench/run $(RELEASE); else echo "no benchmarks yet"; fi

# The end-to-end programs of bench/programs on BASE (a commit or a build directory) and on
# this tree's release build, side by side: `make bench-compare BASE=3c11610 [RUNS=5]`.
bench-compare: all
	@test -n "$(BASE)" || { echo "usage: make bench-compare BASE=<commit or build dir> [RUNS=5]"; exit 2; }
	BUILD=$(BUILD) JOBS=$(JOBS) bench/compare $(BASE) $(RELEASE) $(or $(RUNS),5)

clean:
	rm -rf $(BUILD)
