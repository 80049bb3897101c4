# dezadari - the everyday commands. Each one first installs the package sets
# it needs and that are missing (scripts/install-deps: build, test, windows,
# dev), except install, which installs no package.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test test-sanitize windows test-windows demo bench clean install

all: build

deps:
	@scripts/install-deps build test windows dev

# The program alone, without the tests: what a user who runs it needs.
build:
	@scripts/install-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDEZADARI_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test:
	@scripts/install-deps build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDEZADARI_TESTS=ON $(WINDOWS_PROGRAM) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Each test program of the suite run whole, twice over in one process: a test
# that keeps state from its first run fails its second.
.PHONY: test-repeat
test-repeat: test
	tests/scripts/repeat-each $(BUILD) $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of its own; the first report stops the run.
# tests/lsan.supp names the system libraries whose leaks are not ours. SDL
# presents the window through X11's own framebuffer here: its default, a GL
# renderer, loads Mesa's software driver, which leaks at unload, where no
# suppression can name it any more.
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
test-sanitize:
	@scripts/install-deps build test
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZADARI_SANITIZE=ON $(WINDOWS_PROGRAM) \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j$(JOBS)
	cd $(BUILD)-sanitize && $(SANITIZE_ENV) SDL_FRAMEBUFFER_ACCELERATION=0 \
	  ctest --output-on-failure -j$(JOBS)

# The Windows build: cross-compiled with mingw-w64 (cmake/mingw-w64.cmake),
# GoogleTest built from /usr/src/googletest, the tests run by ctest under Wine
# (scripts/wine-run). One wine server is kept running for the whole ctest run
# and shut down after it, whatever the outcome. It holds the libraries below
# the program (see CMakeLists.txt) with their tests; the program itself is
# tested under Wine from the Linux suite (tests/e2e/test_e2e_windows*.cpp),
# once make windows has built it.
WINDOWS_BUILD ?= build-windows
# The Linux suite's tests of the Windows program find it here (they skip,
# saying so, while it is not built).
WINDOWS_PROGRAM = -DDEZADARI_WINDOWS_PROGRAM=$(abspath $(WINDOWS_BUILD))/dezadari.exe
WINE_RUN = $(CURDIR)/scripts/wine-run --prefix $(CURDIR)/$(WINDOWS_BUILD)/wine
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
test-windows:
	@scripts/install-deps build test windows
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	$(WINE_RUN) --start
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j$(JOBS); status=$$?; \
	  $(WINE_RUN) --stop; exit $$status

# The program for Windows users: build-windows/dezadari.exe, and the zip they
# unpack: the program, their README (docs/README-windows.txt, with Windows
# line ends) and the sample. The program must import Windows' own libraries
# only; the zip is made afresh, so it holds nothing else.
WINDOWS_ZIP = $(WINDOWS_BUILD)/dezadari-windows-x86_64.zip
WINDOWS_DLLS = KERNEL32.dll msvcrt.dll GDI32.dll USER32.dll ADVAPI32.dll SHELL32.dll
windows:
	@scripts/install-deps build windows
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target dezadari
	@for dll in $$(x86_64-w64-mingw32-objdump -p $(WINDOWS_BUILD)/dezadari.exe | sed -n 's/.*DLL Name: //p'); do \
	  case " $(WINDOWS_DLLS) " in *" $$dll "*) ;; \
	  *) echo "windows: dezadari.exe imports $$dll, which is not Windows' own"; exit 1 ;; esac; done
	rm -rf $(WINDOWS_BUILD)/package $(WINDOWS_ZIP)
	mkdir -p $(WINDOWS_BUILD)/package/dezadari
	x86_64-w64-mingw32-strip -o $(WINDOWS_BUILD)/package/dezadari/dezadari.exe $(WINDOWS_BUILD)/dezadari.exe
	sed 's/$$/\r/' docs/README-windows.txt > $(WINDOWS_BUILD)/package/dezadari/README.txt
	cp samples/sample500.txt $(WINDOWS_BUILD)/package/dezadari/
	cd $(WINDOWS_BUILD)/package && zip -q -X -r ../dezadari-windows-x86_64.zip dezadari
	@echo "windows: $(WINDOWS_ZIP)"

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)

# The program and its manual page under PREFIX (bin/, share/man/man1/);
# DESTDIR stages the installation elsewhere, as packaging does.
PREFIX ?= /usr/local
# No package is installed here: a library that is missing stops the
# configuration with its Debian package's name. A build folder configured
# before keeps its settings; a new one is made without the tests.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DDEZADARI_TESTS=OFF) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target dezadari
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Benchmarks: a Release build of its own with Google Benchmark, then the
# whole-run comparison against the floor program.
bench: build
	@scripts/install-deps build dev
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDEZADARI_BENCH=ON -DDEZADARI_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j$(JOBS)
	$(BUILD)-bench/bench/bench_numeric --benchmark_enable_random_interleaving=true
	@if [ -x scripts/bench-run ]; then scripts/bench-run $(BUILD)-bench; fi
	@if [ -x scripts/bench-batch ]; then scripts/bench-batch $(BUILD)-bench; fi
	@if [ -x scripts/bench-workers ]; then scripts/bench-workers $(BUILD)-bench; fi

# Fuzzing: a clang build of its own with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (asserts left on), the libraries instrumented for
# coverage. Each target runs FUZZ_SECONDS over a working corpus in the build
# folder, seeded from tests/fuzz/corpus/<target>/. A crash, a sanitizer
# report, a leak or an input that runs longer than a second fails the run;
# the input is left in $(BUILD)-fuzz/artifacts/ and, once fixed, belongs in
# tests/fuzz/corpus/<target>/, where ctest replays it in every build.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := reader atfile font_options
FUZZ_BUILD_FLAGS := -O1 -g -fno-omit-frame-pointer

.PHONY: fuzz
fuzz:
	@scripts/install-deps build dev
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEZADARI_FUZZ=ON -DDEZADARI_SANITIZE=ON -DDEZADARI_TESTS=OFF \
	  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link" \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(FUZZ_BUILD_FLAGS)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(FUZZ_BUILD_FLAGS)" \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j$(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@mkdir -p $(BUILD)-fuzz/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(SANITIZE_ENV) $(BUILD)-fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=1 -close_fd_mask=3 \
	    -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/artifacts/$$t- \
	    $(BUILD)-fuzz/corpus/$$t tests/fuzz/corpus/$$t 2>&1 | tee $(BUILD)-fuzz/$$t.log | grep -E '^(#[0-9]+ +DONE|stat::|INFO: (seed|Loaded)|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true; \
	  if ! grep -q 'Done [0-9]* runs' $(BUILD)-fuzz/$$t.log; then echo "fuzz: $$t FAILED, see $(BUILD)-fuzz/$$t.log"; exit 1; fi; \
	done
