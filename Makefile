# The two commands of this project:
#   make demo   builds the derive and runs the example that shows what it generates
#   make test   runs every test: the C++ tests (CTest) and cargo test (incl. UI tests)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup demo test cpp-test rust-test cmake sanitize clean

setup:
	@scripts/setup.sh

cmake: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: cmake
	cargo run --quiet --example showcase
	@if [ -x $(BUILD)/tools/quarnel-expand ]; then \
	  echo; echo "== quarnel-expand examples/showcase.rs"; \
	  $(BUILD)/tools/quarnel-expand examples/showcase.rs; fi

cpp-test: cmake
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

rust-test: setup
	cargo test

test: cpp-test rust-test

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS) --target quarnel_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(BUILD)-asan/quarnel_tests

clean:
	rm -rf $(BUILD) $(BUILD)-asan target
