# Front door: make run, make test, make bench, make install, make deb,
# make pictures.
.PHONY: run test test-sanitize bench install deb pictures clean

JOBS ?= $(shell nproc)
# Options of the whole-process benchmark, e.g. BENCH_ARGS="--wait 5 --runs 21".
BENCH_ARGS ?=
PREFIX ?= /usr/local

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
	./build/bench/bench/whole_process $(BENCH_ARGS)

install:
	@tools/deps.sh build
	@cmake --preset program >/dev/null
	@cmake --build --preset program -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/program --prefix "$(PREFIX)"

deb:
	@tools/deps.sh deb
	@cmake --preset deb >/dev/null
	@cmake --build --preset deb -j $(JOBS)
	cd build/deb && cpack
	lintian --fail-on error build/deb/*.deb

# The README's pictures, taken by the end-to-end harness.
pictures:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target readme_pictures
	@mkdir -p docs/pictures
	./build/release/tests/readme_pictures docs/pictures

clean:
	rm -rf build
