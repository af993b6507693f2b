# Two entry points for a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the client
#   make test  installs what is missing, builds and runs every test
#   make install  puts the client, its resources and its desktop file under PREFIX and makes it the
#                 handler of pellune: links (DESTDIR stages the files elsewhere and registers nothing)
BUILD    ?= build
PREFIX   ?= /usr/local
SANITIZE ?= OFF
JOBS     ?= $(shell nproc)

.PHONY: all deps fuzz-deps configure build test run install bench fuzz clean

all: build

deps:
	scripts/install-deps.sh

fuzz-deps:
	scripts/install-deps.sh fuzz

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLUNE_SANITIZE=$(SANITIZE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	scripts/run.sh $(BUILD)

install: build
	install -Dm755 $(BUILD)/pellune $(DESTDIR)$(PREFIX)/bin/pellune
	mkdir -p $(DESTDIR)$(PREFIX)/share/pellune/resources
	cp -R resources/. $(DESTDIR)$(PREFIX)/share/pellune/resources/
	install -Dm644 resources/big_zw@2x.png $(DESTDIR)$(PREFIX)/share/icons/hicolor/96x96/apps/pellune.png
	mkdir -p $(DESTDIR)$(PREFIX)/share/applications
	sed -e 's|^Exec=pellune |Exec=$(PREFIX)/bin/pellune |' -e 's|^TryExec=pellune$$|TryExec=$(PREFIX)/bin/pellune|' \
	  dist/pellune.desktop > $(DESTDIR)$(PREFIX)/share/applications/pellune.desktop
	chmod 644 $(DESTDIR)$(PREFIX)/share/applications/pellune.desktop
	@if [ -z "$(DESTDIR)" ]; then \
	  if command -v update-desktop-database >/dev/null; then update-desktop-database $(PREFIX)/share/applications || true; fi; \
	  if command -v xdg-mime >/dev/null; then xdg-mime default pellune.desktop x-scheme-handler/pellune; \
	  else echo "xdg-mime not found: pellune: links are handled once the desktop reads $(PREFIX)/share/applications"; fi; \
	fi

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLUNE_BUILD_BENCH=ON -DPELLUNE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@# Every program runs; one that fails (a crash, a non-zero exit) fails the whole run.
	@failed=""; for b in build-bench/bench/bench_*; do \
	  echo "== $$b"; $$b || failed="$$failed $$(basename $$b)"; \
	done; \
	if [ -n "$$failed" ]; then echo "benchmarks failed:$$failed"; exit 1; fi

fuzz: fuzz-deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DPELLUNE_BUILD_FUZZ=ON -DPELLUNE_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench build-fuzz
