# Two entry points for a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the client
#   make test  installs what is missing, builds and runs every test
#   make install  builds a Release client without test hooks in its own tree, puts it, its resources
#                 and its desktop file under PREFIX and makes it the handler of pellune: links
#                 (DESTDIR stages the files elsewhere and registers nothing)
BUILD    ?= build
CONFIG   ?= Debug
PREFIX   ?= /usr/local
SANITIZE ?= OFF
JOBS     ?= $(shell nproc)
# The client's end-to-end test driver and quit timer: in builds made for tests only.
TEST_HOOKS ?= ON
run: TEST_HOOKS = OFF
INSTALL_BUILD ?= build-release-install

.PHONY: all deps fuzz-deps bench-deps configure build test run install bench fuzz fuzz-replay clean

all: build

deps:
	scripts/install-deps.sh

fuzz-deps:
	scripts/install-deps.sh fuzz

bench-deps:
	scripts/install-deps.sh bench

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) -DPELLUNE_SANITIZE=$(SANITIZE) \
	  -DPELLUNE_TEST_HOOKS=$(TEST_HOOKS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Only what the run starts: the client (which brings its web-engine module) and the simulator, so
# the first window does not wait for every test program.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target pellune pellune_webengine pellune-relaysim
	scripts/run.sh $(BUILD)

install: deps
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLUNE_BUILD_TESTS=OFF \
	  -DPELLUNE_TEST_HOOKS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target pellune
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD)
	@if [ -z "$(DESTDIR)" ]; then \
	  if command -v update-desktop-database >/dev/null; then update-desktop-database $(PREFIX)/share/applications || true; fi; \
	  if command -v xdg-mime >/dev/null; then xdg-mime default pellune.desktop x-scheme-handler/pellune; \
	  else echo "xdg-mime not found: pellune: links are handled once the desktop reads $(PREFIX)/share/applications"; fi; \
	fi

bench: bench-deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLUNE_BUILD_BENCH=ON -DPELLUNE_BUILD_TESTS=OFF \
	  -DPELLUNE_TEST_HOOKS=ON
	cmake --build build-bench -j $(JOBS)
	@# Every program runs, then a table of every figure with its limit; a program that fails (a
	@# crash, a figure whose median misses its limit) fails the whole run. A figure line may
	@# follow the colour codes of the console report on its line: they are left out.
	@# The benchmarks on X draw on DISPLAY; without one, on an Xvfb of the run's own. Each starts
	@# once the files the one before wrote are on disk, so it does not wait for their writing.
	@rm -rf build-bench/results; mkdir -p build-bench/results; \
	xvfb=""; \
	if [ -z "$$DISPLAY" ]; then \
	  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>build-bench/results/display >/dev/null 2>&1 & xvfb=$$!; \
	  for _ in $$(seq 100); do [ -s build-bench/results/display ] && break; sleep 0.1; done; \
	  export DISPLAY=:$$(cat build-bench/results/display); \
	fi; \
	for b in build-bench/bench/bench_*; do \
	  name=$${b##*/}; echo "== $$b"; \
	  sync; \
	  { $$b 2>&1; echo $$? >build-bench/results/$$name.rc; } | tee build-bench/results/$$name.log; \
	done; \
	[ -z "$$xvfb" ] || kill $$xvfb; \
	printf '\n%-26s %-84s %10s %10s %s\n' program figure value limit result; \
	failed=""; \
	for log in build-bench/results/*.log; do \
	  name=$$(basename $$log .log); \
	  awk -F '\t' -v p=$$name '{ gsub(/\033\[[0-9;]*m/, "") } $$1 == "figure" { printf "%-26s %-84s %10s %10s %s\n", p, $$2, $$3, $$4, $$5 }' $$log; \
	  [ "$$(cat build-bench/results/$$name.rc)" = 0 ] || failed="$$failed $$name"; \
	done; \
	missed=$$(cat build-bench/results/*.log | sed 's/\x1b\[[0-9;]*m//g' | grep -c '^figure.*	MISSED$$' || true); \
	echo "$$missed figure(s) missed their limit"; \
	if [ -n "$$failed" ]; then echo "benchmarks failed:$$failed"; exit 1; fi

fuzz: fuzz-deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DPELLUNE_BUILD_FUZZ=ON -DPELLUNE_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

# Every input under fuzz/corpus/<target> once through its libFuzzer target (no fuzzing); a finding,
# a crash or a sanitizer report fails the run. Each target writes in a documents folder of its own.
fuzz-replay: fuzz
	@failed=""; for t in build-fuzz/fuzz/fuzz_*; do \
	  [ -f $$t ] && [ -x $$t ] || continue; \
	  name=$${t##*/fuzz_}; home=build-fuzz/replay-home/$$name; rm -rf $$home; mkdir -p $$home; \
	  echo "== $$name"; \
	  QT_QPA_PLATFORM=offscreen PELLUNE_DOCUMENTS_DIR=$$PWD/$$home ASAN_OPTIONS=$${ASAN_OPTIONS:-detect_leaks=0} \
	    $$t fuzz/corpus/$$name/* >$$home/replay.log 2>&1 \
	    && echo "replayed $$(grep -c '^Running: ' $$home/replay.log) inputs" \
	    || { cat $$home/replay.log; failed="$$failed $$name"; }; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz replay failed:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILD) build-bench build-fuzz $(INSTALL_BUILD)
