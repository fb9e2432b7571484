# The project's commands. Every target installs missing Debian packages first.
#   make demo    build, write a demo panorama, build its cube file, print a summary
#   make test    build and run every test, then again under ASan + UBSan (V=1: every test's line)
#   make test-tsan  the builds that run at once on two threads, under ThreadSanitizer
#   make test-release  build optimised with g++ and with clang, tests included, and run them
#   make format-check  fail when a source file is not formatted as .clang-format says
#   make tidy    run clang-tidy with .clang-tidy's checks over src/ (clang's compile commands)
#   make bench   build optimised and run the benchmarks, then whole builds against cat
#   make cluster-test  a batch built by a Slurm job array on a one-node cluster (as root)
#   make fuzz    build the libFuzzer targets with clang and run each for FUZZ_SECONDS
#   make screenshot  show the dialog and the viewer on the demo cube under Xvfb and save
#                    pictures of them as out/screenshot.png and out/viewer.png; write the
#                    demo's web page as out/tour.html and Chromium's view of it as out/web.png
#   make install     install under PREFIX (default /usr/local); make uninstall takes it away
#   make package     build the Debian package out/panomix_<version>_<arch>.deb
#   make package-test  build the package, unpack it into a scratch root and run it there
SHELL := /bin/bash
OUT ?= out
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
# The optimised and libFuzzer builds have folders of their own: $(OUT)/bench and $(OUT)/fuzz
# belong to the main build's bench and fuzz directories, and a second build there would
# overwrite their install scripts.
BENCH_OUT := $(OUT)/release
FUZZ_OUT := $(OUT)/libfuzzer
ASAN_CXX := $(shell command -v clang++ >/dev/null && echo clang++ || echo g++)
ASAN_CC := $(shell command -v clang >/dev/null && echo clang || echo gcc)

.PHONY: all deps build build-asan build-tsan test test-normal test-asan test-tsan demo bench \
  cluster-test fuzz screenshot format format-check test-release clean install uninstall package \
  package-test tidy

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(OUT) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(OUT) -j $(JOBS)

build-asan: deps
	@CC=$(ASAN_CC) CXX=$(ASAN_CXX) cmake -S . -B $(OUT)/asan -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DPANOMIX_SANITIZE=ON -DPANOMIX_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(OUT)/asan -j $(JOBS)

# Failures in full and a line per suite; V=1 shows a line per test as ctest writes it.
test-normal: build
	@QT_QPA_PLATFORM=offscreen scripts/run-tests $(OUT) -j $(JOBS)

test-asan: build-asan
	@QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/run-tests $(OUT)/asan -j $(JOBS)

# Builds at once on threads of one process, and builds whose tiles run on workers,
# watched by ThreadSanitizer.
build-tsan: deps
	@CC=$(ASAN_CC) CXX=$(ASAN_CXX) cmake -S . -B $(OUT)/tsan -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANOMIX_TSAN=ON -DPANOMIX_BUILD_GUI=OFF \
	  -DPANOMIX_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(OUT)/tsan -j $(JOBS) --target test_golden

test-tsan: build-tsan
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(OUT)/tsan/tests/golden/test_golden --gtest_filter='ConcurrentBuildTest.*'

test: test-normal test-asan

# Release builds of the tests, with both compilers: -O3 brings warnings (and -Werror failures)
# that the RelWithDebInfo and Debug builds above never see.
test-release: deps
	@for cc in gcc clang; do \
	  cxx=$$( [ $$cc = gcc ] && echo g++ || echo clang++ ); \
	  CC=$$cc CXX=$$cxx cmake -S . -B $(OUT)/release-$$cc -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DPANOMIX_BUILD_BENCH=OFF >/dev/null && \
	  cmake --build $(OUT)/release-$$cc -j $(JOBS) && \
	  QT_QPA_PLATFORM=offscreen scripts/run-tests $(OUT)/release-$$cc -j $(JOBS) || exit 1; \
	done

# Only the two programs: the demo needs none of the tests, benchmarks or fuzz replays.
demo: deps
	@cmake -S . -B $(OUT) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(OUT) -j $(JOBS) --target panomix \
	  $$(grep -q '^PANOMIX_BUILD_GUI:BOOL=ON' $(OUT)/CMakeCache.txt && echo panomix-gui)
	@scripts/demo $(OUT)

bench: deps
	@scripts/install-deps --bench
	@cmake -S . -B $(BENCH_OUT) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANOMIX_BUILD_TESTS=OFF \
	  -DPANOMIX_BUILD_GUI=OFF -DPANOMIX_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_OUT) -j $(JOBS)
	@for b in $(BENCH_OUT)/bench/bench_*; do echo "== $$b"; $$b; done
	@bench/projection-vs-tools.sh $(BENCH_OUT)
	@bench/picture-output.sh $(BENCH_OUT)
	@scripts/bench-builds $(BENCH_OUT)

cluster-test: build
	@scripts/cluster-test $(OUT)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_OUT) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPANOMIX_FUZZ=ON -DPANOMIX_SANITIZE=ON -DPANOMIX_BUILD_TESTS=OFF -DPANOMIX_BUILD_GUI=OFF \
	  -DPANOMIX_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_OUT) -j $(JOBS)
	@scripts/run-fuzzers $(FUZZ_OUT) $(FUZZ_SECONDS)

screenshot: build
	@xvfb-run -a -s "-screen 0 1024x768x24" $(OUT)/panomix-gui --screenshot $(OUT)/screenshot.png
	@echo "saved $(OUT)/screenshot.png"
	@test -f $(OUT)/demo/demo.cub || scripts/demo $(OUT) >/dev/null
	@xvfb-run -a -s "-screen 0 1024x768x24" $(OUT)/panomix-gui --view $(OUT)/demo/demo.cub \
	  --screenshot $(OUT)/viewer.png
	@echo "saved $(OUT)/viewer.png"
	@$(OUT)/panomix web $(OUT)/demo/demo.cub -o $(OUT)/tour.html
	@node tests/web/browser.js chromium "file://$(abspath $(OUT))/tour.html#ui=0" $(OUT)/web.png
	@echo "saved $(OUT)/web.png"

# CPack rewrites install_manifest.txt with the package's own paths, so the list of what
# `make install` put where is kept under a name of its own, for every prefix used.
install: build
	@cmake --install $(OUT) --prefix $(PREFIX)
	@touch $(OUT)/installed-files.txt
	@sort -u -o $(OUT)/installed-files.txt $(OUT)/installed-files.txt $(OUT)/install_manifest.txt

uninstall:
	@scripts/uninstall $(OUT)/installed-files.txt

package: build
	@cmake --build $(OUT) --target package

package-test: deps
	@scripts/package-test $(OUT)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# clang's own compile commands: clang-tidy reads g++'s warning flags badly.
TIDY_OUT := $(OUT)/tidy
tidy: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TIDY_OUT) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPANOMIX_BUILD_BENCH=OFF >/dev/null
	@run-clang-tidy -quiet -j $(JOBS) -p $(TIDY_OUT) -extra-arg=-Wno-unknown-warning-option \
	  "$$PWD/src/" >$(TIDY_OUT)/tidy.log 2>&1 || { grep -E 'error:|warning:' $(TIDY_OUT)/tidy.log \
	  | sort -u; echo "clang-tidy found the above (full log: $(TIDY_OUT)/tidy.log)"; exit 1; }
	@echo "clang-tidy: no findings"

clean:
	rm -rf $(OUT)
