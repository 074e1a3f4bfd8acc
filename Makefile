# The two commands of this project:
#   make demo   builds the derive and runs the example that shows what it generates
#   make test   runs every test: the C++ tests (CTest, which run the cargo build of
#               quarnel-expand), cargo test (incl. UI tests) and how the derive
#               builds (tests/build/check.sh); all but the slow test
#               (make slow-test), which CI runs
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)

.PHONY: setup demo test cpp-test slow-test rust-test build-test windows-test cmake sanitize tsan leakcheck clean

setup:
	@scripts/setup.sh

cmake: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@echo "building the C++ core, tests and tools (log: $(BUILD)/build.log)"
	+@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { tail -50 $(BUILD)/build.log; exit 1; }

demo: cmake
	+cargo run --quiet --example showcase
	@if [ -x $(BUILD)/tools/quarnel-expand ]; then \
	  echo; echo "== quarnel-expand examples/showcase.rs"; \
	  $(BUILD)/tools/quarnel-expand examples/showcase.rs; fi

cpp-test: cmake
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE slow

# The tests labelled `slow`: HugeExpansion, an expansion past 4 GiB of text
# (it needs more than 4 GiB of memory). CI runs it (.ci/run).
slow-test: cmake
	ctest --test-dir $(BUILD) --output-on-failure -L slow

# tests/nightly.rs is ignored by default (it needs a nightly toolchain): run
# here where rustup has one, and reported as skipped where not.
rust-test: setup
	+cargo test
	+@if rustup toolchain list 2>/dev/null | grep -q '^nightly'; then \
	  cargo test --test nightly -- --ignored; \
	else echo "rust-test: SKIPPED tests/nightly.rs: no nightly toolchain (rustup toolchain install nightly)"; fi

# How the derive builds for a user: no C++ runtime, libc++, no compiler,
# rebuilds, LTO/sanitizer/coverage flags, compiler paths and caches, faults
# of the environment and tools (a full disk, a killed compiler, bad archives),
# reproducible -g, MinGW-w64 and clang-cl, no function of the core that the
# entry points never reach (tests/build/check.sh).
build-test: setup
	tests/build/check.sh

test: cpp-test rust-test build-test

# The derive's Windows code as far as this machine proves it, which CI runs:
# build.rs type-checked for x86_64-pc-windows-gnu and run with MinGW-w64, the
# C++ tests built with MinGW-w64 and run under wine (tests/windows/check.sh).
windows-test: setup
	tests/windows/check.sh $(BUILD)-windows

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON >/dev/null
	+cmake --build $(BUILD)-asan -j $(JOBS) --target quarnel_tests
	@# LeakSanitizer must work here (it does not under some ptrace limits): a
	@# program that leaks has to be reported, or the run below proves nothing.
	@printf '#include <cstdlib>\nint main() { void* volatile p = std::malloc(7); p = nullptr; return 0; }\n' > $(BUILD)-asan/leak_canary.cc
	@$(CXX) -fsanitize=address $(BUILD)-asan/leak_canary.cc -o $(BUILD)-asan/leak_canary
	@if ASAN_OPTIONS=detect_leaks=1 $(BUILD)-asan/leak_canary 2>&1 | grep -q 'LeakSanitizer: detected memory leaks'; then \
	  echo "sanitize: LeakSanitizer detects leaks here"; \
	else echo "sanitize: LeakSanitizer does not work here; use make leakcheck (valgrind)" >&2; exit 1; fi
	@# HugeExpansion.* needs more than 4 GiB: not under a sanitizer.
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(BUILD)-asan/quarnel_tests --gtest_filter='-HugeExpansion.*'

# The threaded tests under ThreadSanitizer.
tsan: setup
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_TSAN=ON >/dev/null
	+cmake --build $(BUILD)-tsan -j $(JOBS) --target quarnel_tests
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)-tsan/quarnel_tests --gtest_filter='Reentrancy.*'

# Leaks under valgrind instead of LeakSanitizer: the threaded test, the fuzz
# regressions and the large expansion (needs valgrind; not run in CI).
leakcheck: cmake
	valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=99 -q \
	  $(BUILD)/quarnel_tests --gtest_filter='Scale.*:Reentrancy.*:FuzzRegression.*'

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-windows target
