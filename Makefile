# The two commands of the README, and the rest of the developer's set.
#   make run     build and open the sales sample
#   make test    build and run every test (normal and sanitizer builds)
#   make fuzz    run the table fuzzer (FUZZ_SECONDS, default 300)
#   make bench   build and run the benchmarks
#   make install PREFIX=/usr/local
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 300
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all bootstrap build run test test-build test-asan format-check fuzz bench install clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j$(JOBS)

run: build
	build/bin/tabl samples/sales

test: bootstrap format-check test-build test-asan

test-build:
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABL_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-test -j$(JOBS)
	cd build-test && ctest --output-on-failure -j$(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTABL_WERROR=ON -DTABL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

format-check:
	@scripts/format-check

fuzz:
	@scripts/bootstrap --fuzz
	@scripts/fuzz $(FUZZ_SECONDS)

bench:
	@scripts/bootstrap --bench
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTABL_BENCH=ON >/dev/null
	@cmake --build build-bench -j$(JOBS)
	@scripts/bench

install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-test build-asan build-bench build-fuzz
