# Front door: make run, make test, make bench.
.PHONY: run build test test-sanitize bench deps clean

JOBS ?= $(shell nproc)

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@./build/release/crlocus

test: build
	ctest --preset release

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/crlocus_bench

deps:
	@tools/deps.sh

clean:
	rm -rf build
