# Front door: make run, make test, make bench, make install, make deb,
# make pictures, make fuzz, make web.
.PHONY: run test test-sanitize test-soft test-extended test-aarch64 bench install deb pictures fuzz clean
.PHONY: web serve-web test-web pictures-web bench-web

JOBS ?= $(shell nproc)
# Options of the whole-process benchmark, e.g. BENCH_ARGS="--wait 5 --runs 21".
BENCH_ARGS ?=
PREFIX ?= /usr/local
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

# Every test on the build with the software extended type.
test-soft:
	@tools/deps.sh test
	cmake --preset soft >/dev/null
	cmake --build --preset soft -j $(JOBS)
	ctest --preset soft

# The software extended type against the x87 unit on about 10^8 operations,
# and crlocus-table of the x87 and the software build printing the same.
EXTENDED_RANDOM_OPS ?= 9000000
test-extended:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target test_soft_extended crlocus-table
	cmake --preset soft >/dev/null
	cmake --build --preset soft -j $(JOBS) --target crlocus-table
	CRLOCUS_EXTENDED_RANDOM_OPS=$(EXTENDED_RANDOM_OPS) ./build/release/tests/test_soft_extended
	tools/compare-tables.sh 500 build/release/crlocus-table build/soft/crlocus-table

# The cross build for aarch64, its tests under QEMU.
test-aarch64:
	@tools/deps.sh aarch64
	cmake --preset aarch64 >/dev/null
	cmake --build --preset aarch64 -j $(JOBS)
	ctest --preset aarch64

bench:
	@tools/deps.sh test
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/crlocus_bench
	./build/bench/bench/crlocus_bench_encoders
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


# Each fuzz target for FUZZ_SECONDS (default 60).
fuzz:
	@tools/deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

# The web page (build/web/index.html) and crlocus-table for node. Debian's
# Emscripten runs its tools with the system node, which finds their modules
# in /usr/share/nodejs.
WEB_ENV = NODE_PATH=/usr/share/nodejs
WEB_PORT ?= 8022
# Generated ranges the node table is compared over, beside the fixed ones.
WEB_TABLE_RANGES ?= 170
web:
	@tools/deps.sh web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	$(WEB_ENV) cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

serve-web: web
	node web/serve.js build/web $(WEB_PORT)

# The page in headless Chromium against the native program, and the node
# table against the native table.
test-web: web
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target crlocus crlocus-table
	cd web && node --test test/page.test.js test/node.test.js
	tools/compare-tables.sh $(WEB_TABLE_RANGES) build/release/crlocus-table "node build/web/crlocus-table.js"

# The page's load to prompt, Enter to picture and bytes loaded, in headless
# Chromium.
bench-web: web
	node bench/web_page.js --runs 11

# The README's picture of the page, taken in headless Chromium.
pictures-web: web
	@mkdir -p docs/pictures
	node web/test/screenshot.js docs/pictures/web.png

clean:
	rm -rf build
