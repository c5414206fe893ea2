# Front door: make run, make test, make bench.
.PHONY: run test test-sanitize bench clean

JOBS ?= $(shell nproc)

run:
	@tools/deps.sh build
	@cmake --preset program >/dev/null
	@cmake --build --preset program -j $(JOBS)
	@./build/program/crlocus

test:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	ctest --preset release

test-sanitize:
	@tools/deps.sh test
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

bench:
	@tools/deps.sh test
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/crlocus_bench
	./build/bench/bench/crlocus_bench_encoders

clean:
	rm -rf build
