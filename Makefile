# Front door: make run, make test, make bench.
.PHONY: run build test test-sanitize bench deps clean

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j

run: build
	@./build/release/crlocus

test: build
	ctest --preset release

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j
	ctest --preset sanitize

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j
	./build/bench/bench/crlocus_bench

deps:
	@tools/deps.sh

clean:
	rm -rf build
