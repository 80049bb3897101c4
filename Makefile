# dezadari - the everyday commands. Each one first installs the package sets
# it needs and that are missing (scripts/install-deps: build, test, windows,
# dev, deb), except install, which installs no package. make test needs the
# deb set too: the suite makes and checks the Debian packages.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
# The Python the module is built for and tested with: Debian's, whose numpy,
# pytest, pandas and matplotlib come from its packages.
PYTHON ?= $(if $(wildcard /usr/bin/python3),/usr/bin/python3,python3)
PYTHON_FLAGS = -DDEZADARI_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)

.PHONY: all deps build test test-sanitize windows test-windows demo bench clean install deb python

all: build

deps:
	@scripts/install-deps build test windows dev python deb

# The program alone, without the tests and the Python module: what a user
# who runs it needs.
build:
	@scripts/install-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDEZADARI_TESTS=OFF -DDEZADARI_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# The Python module dezadari (python/) in $(BUILD)/python/:
#   PYTHONPATH=build/python python3 -c "import dezadari"
# A build folder configured before keeps its settings (the tests too); a new
# one is made without the tests.
python:
	@scripts/install-deps build python
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DDEZADARI_TESTS=OFF) \
	  $(PYTHON_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target python

# The whole suite, the Python module's tests (pytest) among them.
test:
	@scripts/install-deps build test python deb
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDEZADARI_TESTS=ON $(WINDOWS_PROGRAM) $(PYTHON_FLAGS) $(CMAKE_FLAGS)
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
	@scripts/install-deps build test deb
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

# The Debian packages, in a build folder of their own (packaging/CMakeLists.txt):
# build-deb/dezadari_VERSION_amd64.deb (the program, its manual, the schema,
# the sample, the README) and build-deb/python3-dezadari_VERSION_amd64.deb
# (the module), made by CPack's DEB generator, stripped, owned by root, their
# Depends from dpkg-shlibdeps and the libraries opened at run time. Every
# library Debian ships is linked from its shared object, and the binaries
# are hardened as Debian builds its own (fortified calls, read-only
# relocations bound at start). tests/packaging/check-debs then unpacks and
# runs both, fails the target on a copy of a Debian library inside the
# program or on an error of lintian, and prints lintian's warnings.
DEB_BUILD ?= build-deb
DEB_VERSION = $(shell sed -n 's/^project.dezadari VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB_HARDENING = "-DCMAKE_C_FLAGS=-D_FORTIFY_SOURCE=2" "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,-z,relro,-z,now" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,relro,-z,now"
deb:
	@scripts/install-deps build python deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DDEZADARI_TESTS=OFF \
	  $(PYTHON_FLAGS) -DDEZADARI_SHARED_SYSTEM_LIBS=ON $(DEB_HARDENING) $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j$(JOBS)
	rm -f $(DEB_BUILD)/*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	tests/packaging/check-debs --debian-libs --reference $(DEB_BUILD)/dezadari $(DEB_BUILD) $(DEB_VERSION) \
	  dezadari python3-dezadari
	@echo "deb: $(DEB_BUILD)/dezadari_$(DEB_VERSION)_amd64.deb $(DEB_BUILD)/python3-dezadari_$(DEB_VERSION)_amd64.deb"

clean:
	rm -rf $(BUILD)

# The program, its manual page and its documentation under PREFIX (bin/,
# share/man/man1/, share/doc/dezadari/), the library: libdezadari with its
# header, CMake package and pkg-config file (lib/, include/), and the Python
# module in PREFIX/lib/python3.X/dist-packages/dezadari
# (PREFIX/lib/python3/dist-packages for PREFIX /usr), where Debian's python3
# finds it; DESTDIR stages the installation elsewhere, as packaging does. The
# module's files form the install component python (cmake --install BUILD
# --component python).
PREFIX ?= /usr/local
PYTHON_INSTALL_DIR = $(if $(filter /usr /usr/,$(PREFIX)),lib/python3/dist-packages,lib/python$(shell \
  $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')/dist-packages)
# No package is installed here: a library that is missing stops the
# configuration with its Debian package's name. A build folder configured
# before keeps its settings; a new one is made without the tests.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DDEZADARI_TESTS=OFF) \
	  $(PYTHON_FLAGS) -DDEZADARI_PYTHON_INSTALL_DIR=$(PYTHON_INSTALL_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target dezadari dezadari_shared python dezadari_docs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Benchmarks: a Release build of its own with Google Benchmark, then the
# whole-run comparison against the floor program.
bench: build
	@scripts/install-deps build dev python
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDEZADARI_BENCH=ON -DDEZADARI_TESTS=OFF $(PYTHON_FLAGS) \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j$(JOBS)
	$(BUILD)-bench/bench/bench_numeric --benchmark_enable_random_interleaving=true
	$(BUILD)-bench/bench/bench_library
	@if [ -x scripts/bench-run ]; then scripts/bench-run $(BUILD)-bench; fi
	@if [ -x scripts/bench-batch ]; then scripts/bench-batch $(BUILD)-bench; fi
	@if [ -x scripts/bench-python ]; then PYTHON=$(PYTHON) scripts/bench-python $(BUILD)-bench; fi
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
