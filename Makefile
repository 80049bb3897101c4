# dezadari - the everyday commands. Each one installs what is missing first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test test-sanitize demo bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of its own; the first report stops the run.
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZADARI_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j$(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)

# Benchmarks: a Release build of its own with Google Benchmark, then the
# whole-run comparison against the floor program.
bench: build
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDEZADARI_BENCH=ON -DDEZADARI_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j$(JOBS)
	$(BUILD)-bench/bench/bench_numeric
	@if [ -x scripts/bench-run ]; then scripts/bench-run $(BUILD)-bench; fi
