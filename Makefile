# Two entry points for a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the client
#   make test  installs what is missing, builds and runs every test
BUILD    ?= build
SANITIZE ?= OFF
JOBS     ?= $(shell nproc)

.PHONY: all deps fuzz-deps configure build test run bench fuzz clean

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

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLUNE_BUILD_BENCH=ON -DPELLUNE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/bench_*; do $$b; done

fuzz: fuzz-deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DPELLUNE_BUILD_FUZZ=ON -DPELLUNE_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench build-fuzz
