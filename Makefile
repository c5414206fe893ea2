# Front door: make run, make test, make bench, make fuzz.
.PHONY: run test test-sanitize bench fuzz clean

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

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

# Each fuzz target for FUZZ_SECONDS (default 60).
fuzz:
	@tools/deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

clean:
	rm -rf build
